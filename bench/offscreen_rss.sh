#!/usr/bin/env bash
# Peak resident memory of the app drawing 600 editor frames offscreen with llvmpipe on two
# threads: nothing like a window's swap holds the CPU back there, so this shows whether frames
# pile up in the driver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
LP_NUM_THREADS=2 EGL_PLATFORM=surfaceless VANTREL_DATA_DIR="$data" python3 - "$build/vantrel" <<'PY'
import os, subprocess, sys
p = subprocess.Popen([sys.argv[1], "--offscreen", "--character", "Tilbo", "--frames", "600"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(p.pid, 0)
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("offscreen_rss: the app failed")
print(f"figure offscreen_peak_rss_mb {usage.ru_maxrss / 1024:.1f} MB")
PY
