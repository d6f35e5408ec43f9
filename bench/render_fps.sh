#!/usr/bin/env bash
# The editor-view frame rate with llvmpipe limited to two threads. The thread count is read when
# EGL starts, so it needs a process of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
LP_NUM_THREADS=2 EGL_PLATFORM=surfaceless "$build/bench/vantrel_bench" --benchmark_filter="^BM_RenderEditorView" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 - "$json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1])).get("benchmarks", []):
    v = b.get("render_fps_2threads|fps")
    if isinstance(v, (int, float)):
        print(f"figure render_fps_2threads {v:.6g} fps")
PY
