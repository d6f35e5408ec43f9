#!/usr/bin/env bash
# The effects' frame rates in the editor view at 1280x720: with llvmpipe limited to two threads
# (every figure) and with its default threads (the all-on to all-off ratio). The thread count is
# read when EGL starts, so each setting runs in a process of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
for threads in 2 default; do
  if [ "$threads" = 2 ]; then envs=(LP_NUM_THREADS=2); else envs=(-u LP_NUM_THREADS); fi
  env "${envs[@]}" EGL_PLATFORM=surfaceless "$build/bench/vantrel_bench" --benchmark_filter="^BM_EffectsFrames" \
    --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
  python3 "$root/bench/figures.py" "$json"
done
