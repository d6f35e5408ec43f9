#!/usr/bin/env bash
# CPU time the editor spends in a window while nobody touches it and nothing plays: 10 seconds
# after it has settled, in percent of one core (default llvmpipe threads).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
# A returning user: the first launch would open the tutorial movie.
printf 'firstTime=yes\n' >"$data/preferences.txt"
VANTREL_DATA_DIR="$data" xvfb-run -a -s '-screen 0 1280x720x24' python3 - "$build/vantrel" <<'PY'
import os, subprocess, sys, time
p = subprocess.Popen([sys.argv[1], "--character", "Tilbo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
tick = os.sysconf("SC_CLK_TCK")
def cpu():
    with open(f"/proc/{p.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick  # utime + stime
time.sleep(8)  # start-up, first framing and the opening transitions
if p.poll() is not None:
    sys.exit("idle_cpu: the app ended early")
c0, t0 = cpu(), time.monotonic()
time.sleep(10)
c1, t1 = cpu(), time.monotonic()
p.terminate()
try:
    p.wait(timeout=10)
except subprocess.TimeoutExpired:  # the editor may ask before it quits
    p.kill()
    p.wait()
print(f"figure idle_cpu_pct {100 * (c1 - c0) / (t1 - t0):.1f} %")
PY
