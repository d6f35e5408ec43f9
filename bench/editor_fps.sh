#!/usr/bin/env bash
# The editor scene dragged, still and plain at 1280x720 with llvmpipe limited to two threads, and
# dragged at 1080x1920 with the default threads. The thread count is read when EGL starts, so each
# setting runs in a process of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
LP_NUM_THREADS=2 EGL_PLATFORM=surfaceless "$build/bench/vantrel_bench" --benchmark_filter="^BM_EditorFrames/1280/" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 "$root/bench/figures.py" "$json"
env -u LP_NUM_THREADS EGL_PLATFORM=surfaceless "$build/bench/vantrel_bench" --benchmark_filter="^BM_EditorFrames/1080/" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 "$root/bench/figures.py" "$json"
