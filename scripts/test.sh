#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build, the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer), the window tests under a
# virtual display, and the fuzz targets for a bounded number of runs.
#
# This command installs its own tools, so nothing in it may be skipped: a skipped test, a suite
# that finds no tests and a step that cannot run all count as failures. Every step runs even
# after another failed; the summary lists each one, and the last line is "N passed, N failed"
# (CI reads it). The exit status is 0 only when nothing failed.
#
# Adding a step is one line in the list at the end:
#   suite NAME [VAR=value...] ctest ARGS...   a ctest run (give it --no-tests=error); each test counts
#   check NAME COMMAND ARGS...                any other command; one test, passed when it exits 0
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! "$root/scripts/deps.sh"; then
  echo "test.sh: the packages could not be installed"
  echo "0 passed, 1 failed"
  exit 1
fi
jobs="$(nproc 2>/dev/null || echo 2)"
export VANTREL_DATA_DIR="$(mktemp -d)"
# Offscreen rendering needs no X server; window tests get their own virtual display.
export EGL_PLATFORM=surfaceless
unset DISPLAY WAYLAND_DISPLAY

work="$(mktemp -d)"
trap 'rm -rf "$VANTREL_DATA_DIR" "$work"' EXIT
results="$work/results"  # one line per step: passed failed skipped seconds name: note
: >"$results"
total_passed=0
total_failed=0
total_skipped=0

record() {  # record PASSED FAILED SKIPPED START NAME NOTE
  local seconds=$((SECONDS - $4))
  printf '%s %s %s %s %s: %s\n' "$1" "$2" "$3" "$seconds" "$5" "$6" >>"$results"
  total_passed=$((total_passed + $1))
  total_failed=$((total_failed + $2))
  total_skipped=$((total_skipped + $3))
}

# suite NAME [VAR=value...] ctest ARGS...: a suite that finds no tests fails, and so does every
# skipped test (ctest counts those as passed).
suite() {
  local name="$1" start=$SECONDS log="$work/step.log"
  shift
  echo "== $name"
  env "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line ran=0 failed=0 skipped
  line="$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)"
  if [ -n "$line" ]; then
    failed="${line%% *}"
    ran="${line##* }"
  fi
  skipped="$(grep -c '\*\*\*Skipped' "$log")"
  local passed=$((ran - failed - skipped))
  local note="$passed passed, $failed failed, $skipped skipped"
  if [ "$ran" -eq 0 ]; then
    failed=1
    note="no tests ran (exit status $rc)"
  elif [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ]; then
    failed=1
    note="$note; the run failed with exit status $rc"
  fi
  record "$passed" "$((failed + skipped))" "$skipped" "$start" "$name" "$note"
}

# check NAME COMMAND ARGS...: one test, passed when the command exits 0.
check() {
  local name="$1" start=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    record 1 0 0 "$start" "$name" "ok"
  else
    record 0 1 0 "$start" "$name" "FAILED (exit status $?)"
  fi
}

# behind NAME COMMAND ARGS...: a step that runs while the steps after it run, at the lowest CPU
# priority (it gets only the time they leave idle), its output kept until `join NAME` waits for
# it, prints the output and records the step. For builds beside tests that leave cores idle (the
# window tests mostly wait for the app): on two cores that saves about as long as those tests take.
behind() {
  local name="$1"
  shift
  echo "== $name (behind the next steps)"
  (
    start=$SECONDS
    if chrt --idle 0 "$@" >"$work/behind.$name.log" 2>&1; then echo 0; else echo $?; fi >"$work/behind.$name.rc"
    echo $((SECONDS - start)) >"$work/behind.$name.seconds"
  ) &
  echo $! >"$work/behind.$name.pid"
}

join() {
  local name="$1"
  wait "$(cat "$work/behind.$name.pid")"
  echo "== $name (joined)"
  cat "$work/behind.$name.log"
  local rc seconds
  rc="$(cat "$work/behind.$name.rc" 2>/dev/null || echo 1)"
  seconds="$(cat "$work/behind.$name.seconds" 2>/dev/null || echo 0)"
  if [ "$rc" -eq 0 ]; then
    record 1 0 0 $((SECONDS - seconds)) "$name" "ok (behind other steps)"
  else
    record 0 1 0 $((SECONDS - seconds)) "$name" "FAILED (exit status $rc)"
  fi
}

# The fuzz targets: each one counts as a test, with its result line from tests/fuzz/run.sh.
fuzz() {
  local start=$SECONDS log="$work/fuzz.log"
  echo "== fuzz targets"
  "$root/tests/fuzz/run.sh" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]} ok failed
  ok="$(grep -c '^fuzz: [^ ]* ok' "$log")"
  failed="$(grep -c '^fuzz: [^ ]* FAILED' "$log")"
  grep -E '^fuzz: [^ ]* (ok|FAILED)' "$log" | sed 's/^fuzz: /fuzz /' >"$work/fuzz.lines"
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    echo "fuzz targets: FAILED (exit status $rc)" >>"$work/fuzz.lines"
  elif [ "$ok" -eq 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    echo "fuzz targets: none ran" >>"$work/fuzz.lines"
  fi
  record "$ok" "$failed" 0 "$start" "fuzz targets" "$ok passed, $failed failed"
  cat "$work/fuzz.lines" >>"$results.fuzz"
}

# ---- the steps ----

check "layer order of includes" python3 "$root/scripts/check-layers.py"
check "code format" "$root/scripts/check-format.sh"
check "build" "$root/scripts/build.sh" "$root/build"
suite "tests" ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --no-tests=error -LE e2e
# The sanitizer build makes what its two suites below run: no benchmarks, no window tests (those
# run from the normal build only), and line tables instead of full debug information, which is
# all a sanitizer report needs and a good part of the compile and link time. The build runs the app
# to render the pictures and the tutorial movie, with Mesa loaded: no leak check there, as for the
# gl suite below (the leak checker's tracer can crash at exit on the driver's threads). The sanitizer
# build runs behind the window tests, and the fuzz targets' build behind the sanitizer suites.
behind "sanitizer build" env ASAN_OPTIONS=detect_leaks=0 \
  "$root/scripts/build.sh" "$root/build-asan" -DVANTREL_SANITIZE=ON -DVANTREL_BENCH=OFF \
  -DVANTREL_WINDOW_TESTS=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
suite "window tests (virtual display)" xvfb-run -a -s '-screen 0 1280x720x24' \
  ctest --test-dir "$root/build" --output-on-failure --no-tests=error -L e2e
join "sanitizer build"
behind "fuzz targets build" "$root/tests/fuzz/run.sh" --build-only
# Mesa's software renderer keeps caches alive until exit; leaks are checked on our code by the
# unit and scene suites, where no GL driver is loaded.
suite "sanitizer tests (unit, scene)" ASAN_OPTIONS=detect_leaks=1 \
  ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --no-tests=error -L 'unit|scene'
suite "sanitizer tests (gl)" ASAN_OPTIONS=detect_leaks=0 \
  ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --no-tests=error -L gl
join "fuzz targets build"
fuzz

# ---- the summary ----

echo "== summary"
while read -r passed failed skipped seconds rest; do
  if [ "$failed" -eq 0 ]; then mark="ok    "; else mark="FAILED"; fi
  printf '%s %-40s %4dm%02ds  %s\n' "$mark" "${rest%%: *}" $((seconds / 60)) $((seconds % 60)) "${rest#*: }"
done <"$results"
[ -f "$results.fuzz" ] && sed 's/^/       /' "$results.fuzz"
if [ "$total_skipped" -gt 0 ]; then
  echo "$total_skipped skipped, counted as failed (the test command installs every tool a test needs)"
fi
echo "total time $((SECONDS / 60))m$((SECONDS % 60))s"
# One closing line for all steps together.
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
