#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build, the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer), the window tests under a
# virtual display, and the fuzz targets for a bounded number of runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
export VANTREL_DATA_DIR="$(mktemp -d)"
# Offscreen rendering needs no X server; window tests get their own virtual display.
export EGL_PLATFORM=surfaceless
unset DISPLAY WAYLAND_DISPLAY

# Every suite's summary goes to one log so the end can report the whole count.
summary="$(mktemp)"
trap 'rm -rf "$VANTREL_DATA_DIR" "$summary"' EXIT
suite() {
  set +e
  "$@" 2>&1 | tee -a "$summary"
  local rc=${PIPESTATUS[0]}
  set -e
  return "$rc"
}

echo "== build"
"$root/scripts/build.sh" "$root/build"
echo "== tests"
suite ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --no-tests=ignore -LE e2e

echo "== sanitizer build"
"$root/scripts/build.sh" "$root/build-asan" -DVANTREL_SANITIZE=ON -DVANTREL_BENCH=OFF
echo "== sanitizer tests"
# Mesa's software renderer keeps caches alive until exit; leaks are checked on our code by the
# unit and scene suites, where no GL driver is loaded.
ASAN_OPTIONS=detect_leaks=1 suite ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure \
  --no-tests=ignore -L 'unit|scene'
ASAN_OPTIONS=detect_leaks=0 suite ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure \
  --no-tests=ignore -L gl

echo "== window tests (virtual display)"
if ctest --test-dir "$root/build" -N -L e2e | grep -q "Total Tests: [1-9]"; then
  suite xvfb-run -a -s '-screen 0 1280x720x24' ctest --test-dir "$root/build" --output-on-failure -L e2e
fi

if [ -x "$root/tests/fuzz/run.sh" ]; then
  echo "== fuzz targets"
  "$root/tests/fuzz/run.sh"
fi
# One closing line for all suites together.
python3 - "$summary" <<'PY'
import re, sys
passed = failed = 0
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r"tests passed, (\d+) tests failed out of (\d+)", line)
    if m:
        failed += int(m.group(1))
        passed += int(m.group(2)) - int(m.group(1))
print(f"{passed} passed, {failed} failed")
PY
