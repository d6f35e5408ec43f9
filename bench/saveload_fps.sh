#!/usr/bin/env bash
# The editor drawn with the save/load panel open on twenty rows, at 1280x720 with llvmpipe limited
# to two threads (read when EGL starts, so in a process of its own).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
LP_NUM_THREADS=2 EGL_PLATFORM=surfaceless "$build/bench/vantrel_bench" --benchmark_filter="^BM_SaveLoadPanelFrames/" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 "$root/bench/figures.py" "$json"
