#!/usr/bin/env bash
# The app's start: the carousel's first frame, and choosing a character up to the editor's first
# frame, offscreen with llvmpipe limited to two threads (read when EGL starts: a process of its own).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
LP_NUM_THREADS=2 EGL_PLATFORM=surfaceless "$build/bench/carousel_tool" 2>/dev/null | grep '^figure '
