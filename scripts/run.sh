#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vantrel. Arguments go to the app (see --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  for a in "$@"; do
    # Commands that need no window run without a display.
    case "$a" in --offscreen|--headless|inspect|sample|--help|-h) exec "$root/build/vantrel" "$@";; esac
  done
  cat >&2 <<MSG
No display found: Vantrel needs a window (DISPLAY or WAYLAND_DISPLAY is not set).
Run it under a virtual display instead:
  xvfb-run -a -s '-screen 0 1280x720x24' $0 $*
MSG
  exit 1
fi
exec "$root/build/vantrel" "$@"
