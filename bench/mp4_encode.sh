#!/usr/bin/env bash
# Recording 601 frames of 1080x1920 with a ten-second mono 44100 Hz track at 15 Mbit/s: our
# recorder against the ffmpeg command line doing the same work (same generated frames, raw
# RGBA on a pipe; same preset, threads and key-frame interval). Prints wall-time and peak-RSS
# ratios (ours / command line); each side runs MP4_BENCH_RUNS times (default 2), best kept.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
tool="$build/bench/mp4_encode_tool"
if [ ! -x "$tool" ]; then
  cmake --build "$build" --target mp4_encode_tool >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MP4_WIDTH="${MP4_WIDTH:-1080}" MP4_HEIGHT="${MP4_HEIGHT:-1920}" MP4_FRAMES="${MP4_FRAMES:-601}"
export MP4_PRESET="${MP4_PRESET:-veryfast}" MP4_THREADS="${MP4_THREADS:-0}"
"$tool" audio "$work/voice.raw"

python3 - "$tool" "$work" "${MP4_BENCH_RUNS:-2}" <<'PY'
import os, subprocess, sys, time
tool, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
w, h, preset, threads = os.environ["MP4_WIDTH"], os.environ["MP4_HEIGHT"], os.environ["MP4_PRESET"], os.environ["MP4_THREADS"]

def measure(procs):
    """Waits for every process; returns (wall seconds, sum of their peak RSS in KiB)."""
    rss, start = 0, time.monotonic()
    pending = {p.pid: p for p in procs}
    while pending:
        pid, status, usage = os.wait4(-1, 0)
        if pid in pending:
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"mp4_encode: {pending[pid].args[0]} failed")
            rss += usage.ru_maxrss
            del pending[pid]
    return time.monotonic() - start, rss

def ours():
    p = subprocess.Popen([tool, "ours", f"{work}/ours.mp4"])
    return measure([p])

def cli():
    gen = subprocess.Popen([tool, "frames"], stdout=subprocess.PIPE)
    ff = subprocess.Popen(["ffmpeg", "-v", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", f"{w}x{h}", "-r", "60", "-i", "-",
        "-f", "f32le", "-ar", "44100", "-ac", "1", "-i", f"{work}/voice.raw",
        "-c:v", "libx264", "-preset", preset, "-threads", threads, "-b:v", "15M", "-g", "180",
        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", f"{work}/cli.mp4"],
        stdin=gen.stdout)
    gen.stdout.close()
    return measure([gen, ff])

best = {}
for _ in range(runs):
    for name, fn in (("ours", ours), ("cli", cli)):
        t, rss = fn()
        bt, brss = best.get(name, (t, rss))
        best[name] = (min(t, bt), min(rss, brss))
(to, ro), (tc, rc) = best["ours"], best["cli"]
print(f"figure mp4_encode_ours_s {to:.3f} s")
print(f"figure mp4_encode_cli_s {tc:.3f} s")
print(f"figure mp4_encode_ratio {to / tc:.3f} ratio")
print(f"figure mp4_rss_ours_mb {ro / 1024:.1f} MB")
print(f"figure mp4_rss_cli_mb {rc / 1024:.1f} MB")
print(f"figure mp4_rss_ratio {ro / rc:.3f} ratio")
PY
