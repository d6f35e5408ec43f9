#!/usr/bin/env bash
# Whole-process race of video rendering: `vantrel render` of an animation with moving keys, 601
# frames at 1080x1920 with a ten-second mono 44100 Hz take, against the ffmpeg command line
# encoding the same raw RGBA frames and samples with the same settings (preset, threads, bit
# rate, key-frame interval, scaling filter). The command line reads the frames from a raw file
# on a memory file system, written beforehand and untimed (our own video, decoded); its time
# and peak memory are the ffmpeg process's alone. Ours draws every frame and encodes it.
# RENDER_BENCH_RUNS (default 1) runs of each side, best kept. Prints:
#   render_ratio (our wall time / the command line's), render_rss_ratio (peak RSS, ours / its),
#   render_frame_ms (our wall time per frame).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
app="$build/vantrel"
work="$(mktemp -d)"
shm="$(mktemp -d -p /dev/shm vantrel_render.XXXXXX)"
trap 'rm -rf "$work" "$shm"' EXIT
export EGL_PLATFORM=surfaceless

# An animation saved at rest by the editor itself, then given moving keys.
mkdir -p "$work/rest"
printf 'wait 30\npress InfoClose\nwait 30\npress More\nwait 20\npress SaveLoad\nwait 20\npress SaveNew\nwait 20\ntype rest\npress SaveNameConfirm\nwait 5\n' >"$work/save.txt"
VANTREL_DATA_DIR="$work/rest" "$app" --character Tilbo --headless --script "$work/save.txt" >/dev/null 2>&1
python3 "$root/bench/tools/moving_animation.py" "$work/rest/rest.vtm" "$work/moving.vtm"
sox -n -r 44100 -c 1 -b 16 "$work/take.wav" synth 10 sine 220 vol 0.3

python3 - "$app" "$work" "$shm" "${RENDER_BENCH_RUNS:-1}" <<'PY'
import os, subprocess, sys, time
app, work, shm, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def measure(args):
    start = time.monotonic()
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"render_race: {args[0]} failed")
    return time.monotonic() - start, usage.ru_maxrss

def ours():
    return measure([app, "render", f"{work}/moving.vtm", "--audio", f"{work}/take.wav", "--size", "1080x1920",
                    "-o", f"{work}/ours.mp4"])

best = {}
def keep(name, r):
    t, rss = r
    bt, brss = best.get(name, r)
    best[name] = (min(t, bt), min(rss, brss))

keep("ours", ours())
# The reference's input: our frames, decoded to raw RGBA, and the take as raw floats (untimed).
subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", f"{work}/ours.mp4", "-f", "rawvideo", "-pix_fmt", "rgba",
                f"{shm}/frames.raw"], check=True)
subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", f"{work}/take.wav", "-f", "f32le", "-ar", "44100", "-ac", "1",
                f"{shm}/voice.raw"], check=True)

def cli():
    return measure(["ffmpeg", "-v", "error", "-y",
                    "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "1080x1920", "-r", "60", "-i", f"{shm}/frames.raw",
                    "-f", "f32le", "-ar", "44100", "-ac", "1", "-i", f"{shm}/voice.raw",
                    "-sws_flags", "bilinear", "-c:v", "libx264", "-preset", "veryfast", "-threads", "0",
                    "-b:v", "15M", "-g", "180", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k",
                    "-movflags", "+faststart", f"{work}/cli.mp4"])

keep("cli", cli())
for _ in range(runs - 1):
    keep("ours", ours())
    keep("cli", cli())
(to, ro), (tc, rc) = best["ours"], best["cli"]
print(f"figure render_ours_s {to:.3f} s")
print(f"figure render_cli_s {tc:.3f} s")
print(f"figure render_ratio {to / tc:.3f} ratio")
print(f"figure render_rss_ours_mb {ro / 1024:.1f} MB")
print(f"figure render_rss_cli_mb {rc / 1024:.1f} MB")
print(f"figure render_rss_ratio {ro / rc:.3f} ratio")
print(f"figure render_frame_ms {to * 1000 / 601:.2f} ms")
PY
