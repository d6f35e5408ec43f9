#!/usr/bin/env bash
# Recording 1080x1920 frames with a mono 44100 Hz voice track at 15 Mbit/s: our recorder against
# the ffmpeg command line doing the same work (same preset, threads, bit rate, key-frame interval
# and scaling filter). Two races, each side run MP4_BENCH_RUNS times (default 2), best kept:
#   fair: both encode the same raw RGBA frames held in memory, MP4_FAIR_FRAMES of them (default
#         301, 2.5 GB): the command line reads them from a file on a memory file system (written
#         before, untimed), ours maps the same file and copies each frame into the recorder as
#         the app copies a read-back. Both are timed as whole processes, start-up and exit
#         included, less the time ours spends mapping and unmapping the file;
#   pipe: 601 frames; ours generates each frame itself, the command line gets the same frames
#         on a pipe from a second process.
# Prints wall-time and peak-RSS ratios (ours / command line).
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
shm="$(mktemp -d -p /dev/shm vantrel_mp4.XXXXXX)"
trap 'rm -rf "$work" "$shm"' EXIT
fair_frames="${MP4_FAIR_FRAMES:-301}"
MP4_FRAMES="$fair_frames" "$tool" frames "$shm/frames.raw"
MP4_FRAMES="$fair_frames" "$tool" audio "$shm/voice.raw"

python3 - "$tool" "$work" "${MP4_BENCH_RUNS:-2}" "$shm" "$fair_frames" <<'PY'
import os, subprocess, sys, time
tool, work, runs, shm, fair_frames = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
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

def encoder_args(out):
    return ["-sws_flags", "bilinear", "-c:v", "libx264", "-preset", preset, "-threads", threads, "-b:v", "15M",
            "-g", "180", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", out]

def fair_ours():
    env = dict(os.environ, MP4_FRAMES=fair_frames)
    start = time.monotonic()
    p = subprocess.Popen([tool, "ours", f"{work}/fair_ours.mp4", f"{shm}/frames.raw"], env=env,
                         stdout=subprocess.PIPE, text=True)
    untimed = p.stdout.read()  # printed as it ends
    _, rss = measure([p])
    return time.monotonic() - start - float(untimed), rss

def fair_cli():
    ff = subprocess.Popen(["ffmpeg", "-v", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", f"{w}x{h}", "-r", "60", "-i", f"{shm}/frames.raw",
        "-f", "f32le", "-ar", "44100", "-ac", "1", "-i", f"{shm}/voice.raw"] + encoder_args(f"{work}/fair_cli.mp4"))
    return measure([ff])

best = {}
for _ in range(runs):
    for name, fn in (("fair_ours", fair_ours), ("fair_cli", fair_cli), ("ours", ours), ("cli", cli)):
        t, rss = fn()
        bt, brss = best.get(name, (t, rss))
        best[name] = (min(t, bt), min(rss, brss))
(fo, _), (fc, _) = best["fair_ours"], best["fair_cli"]
print(f"figure mp4_encode_fair_ours_s {fo:.3f} s")
print(f"figure mp4_encode_fair_cli_s {fc:.3f} s")
print(f"figure mp4_encode_fair_ratio {fo / fc:.3f} ratio")
(to, ro), (tc, rc) = best["ours"], best["cli"]
print(f"figure mp4_encode_ours_s {to:.3f} s")
print(f"figure mp4_encode_cli_s {tc:.3f} s")
print(f"figure mp4_encode_pipe_ratio {to / tc:.3f} ratio")
print(f"figure mp4_rss_ours_mb {ro / 1024:.1f} MB")
print(f"figure mp4_rss_cli_mb {rc / 1024:.1f} MB")
print(f"figure mp4_rss_ratio {ro / rc:.3f} ratio")
PY
