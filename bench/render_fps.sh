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
    for key, value in b.items():
        if key.startswith("render_fps") and "|" in key and isinstance(value, (int, float)):
            name, unit = key.split("|", 1)
            print(f"figure {name} {value:.6g} {unit}")
PY
