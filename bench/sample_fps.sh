#!/usr/bin/env bash
# The framework's sample scene (an editor-like view) with llvmpipe limited to two threads. The
# thread count is read when EGL starts, so it needs a process of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
LP_NUM_THREADS=2 EGL_PLATFORM=surfaceless "$build/bench/vantrel_bench" --benchmark_filter="^BM_SampleScene" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 "$root/bench/figures.py" "$json" sample_fps
