#!/usr/bin/env bash
# Remakes the README's pictures under docs/ with the app itself: scripted sessions drawn
# offscreen (no display needed) and one short video rendered with `vantrel render`, from which
# one frame is taken. Each picture is shrunk to at most 640 pixels wide with a 256-colour palette
# and no time stamps, so running it again gives the same files when nothing changed.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build/; built first when out of date)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="$root/docs"

"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$build"
app="$build/vantrel"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export EGL_PLATFORM="${EGL_PLATFORM:-surfaceless}"
unset DISPLAY WAYLAND_DISPLAY

# A fresh data directory that is past the first launch, so no info panel covers the editor.
fresh_data() {
  local d
  d="$(mktemp -d "$work/data.XXXXXX")"
  echo "firstTime=yes" >"$d/preferences.txt"
  echo "$d"
}

# shrink SRC NAME: docs/NAME.png at most 640 wide, palette colours, best compression.
shrink() {
  convert "$1" -resize '640x>' -strip -colors 256 -define png:compression-level=9 \
    -define png:exclude-chunks=date,time "PNG8:$out/$2.png"
}

# shot NAME SCRIPT-TEXT [APP ARGUMENTS...]: runs the script in a 1280x720 offscreen editor; the
# script saves its picture as $work/NAME.png.
shot() {
  local name="$1" text="$2"
  shift 2
  local data
  data="$(fresh_data)"
  printf '%s\n' "$text" "screenshot $work/$name.png" >"$work/$name.txt"
  VANTREL_DATA_DIR="$data" "$app" --offscreen --size 1280x720 "$@" --script "$work/$name.txt" \
    >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    echo "screenshots: the $name session failed" >&2
    exit 1
  }
  shrink "$work/$name.png" "$name"
  echo "docs/$name.png"
}

# The carousel's first page, its intro song playing.
shot carousel "wait 90"

# Rotation/scale mode: the left hand held and the right button added shows its globe; both
# hands were dragged first, and one ring is turned.
shot pose "wait 20
press Record
drag-object \"Right Hand\" -50 -90 20
drag-object \"Left Hand\" 60 -60 20
wait 10
mouse-down 791 336 left
wait 2
mouse-down 791 336 right
wait 2
mouse-up right
mouse-up left
wait 40
drag-object Globe_Rotation_X 0 60 20
wait 30" --character Tilbo

# Face mode: the camera close on the face, the jaw globe turned and the right eye aimed.
shot face "wait 20
press Record
press More
wait 30
press Face
wait 60
drag-object Globe_Rotation_Jaw_X 0 40 20
wait 10
drag-object REyeScrollRect 20 -15 15
wait 30" --character Kruvo

# The keyframe strips after keying the hands at frames 1, 31 and 61.
shot strips "wait 20
press Record
drag-object \"Left Hand\" 60 -60 15
press PlusTen
press PlusTen
press PlusTen
drag-object \"Left Hand\" -30 -40 15
drag-object \"Right Hand\" -40 -60 15
press PlusTen
press PlusTen
press PlusTen
drag-object \"Left Hand\" 30 80 15
press Keyframes
wait 60" --character Tilbo

# The effects panel with occlusion, bloom, vignette, a colour look and a lens flare on.
shot effects "wait 20
press More
wait 30
press Effects
wait 60
press AO
press BLOOM
press VIGNETTE
press CC
press switchFlares
wait 60" --character Fizzet

# A frame of a rendered video: an animation keyed and saved in a session, rendered as the Full
# size of a small portrait screen, one frame taken from the middle of its motion.
data="$(fresh_data)"
cat >"$work/wave.txt" <<'SCRIPT'
wait 20
press Record
drag-object "Left Hand" 40 -90 15
drag-object "Right Hand" -30 -30 15
press PlusTen
press PlusTen
press PlusTen
drag-object "Left Hand" -20 30 15
drag-object "Right Hand" -40 -90 15
press More
wait 30
press SaveLoad
wait 30
press SaveNew
wait 30
type wave
press SaveNameConfirm
wait 40
SCRIPT
VANTREL_DATA_DIR="$data" "$app" --offscreen --size 1280x720 --character Pendra --script "$work/wave.txt" \
  >"$work/wave.log" 2>&1 || {
  cat "$work/wave.log" >&2
  echo "screenshots: the animation session failed" >&2
  exit 1
}
"$app" render "$data/wave.vtm" --size 360x640 -o "$work/wave.mp4" >"$work/render.log" 2>&1 || {
  cat "$work/render.log" >&2
  echo "screenshots: the render failed" >&2
  exit 1
}
ffmpeg -v error -y -ss 0.4 -i "$work/wave.mp4" -frames:v 1 "$work/video.png"
shrink "$work/video.png" video
echo "docs/video.png"

du -ch "$out"/*.png | tail -1
