#!/usr/bin/env bash
# Long fuzzing runs: every libFuzzer target of tests/fuzz (AddressSanitizer and
# UndefinedBehaviorSanitizer on) for a fixed time each, as many at once as there are cores for.
# The test command runs the same targets for a bounded number of inputs only.
#
#   scripts/fuzz-long.sh [-m MINUTES] [-j PARALLEL] [TARGET...]
#
#   -m MINUTES   time per target (default 10, or FUZZ_MINUTES)
#   -j PARALLEL  targets run at once (default: the number of cores, at most the number of targets;
#                or FUZZ_PARALLEL)
#   TARGET       names such as png_fuzz (default: every tests/fuzz/*_fuzz.cpp)
#
# Each target keeps its corpus in $FUZZ_BUILD_DIR/corpus-long/<target> (default build-fuzz), so a
# later run goes on from there; it starts from tests/fuzz/seeds/<target>. An input that crashes
# or trips a sanitizer is saved as $FUZZ_BUILD_DIR/artifacts/<target>-crash-<hash> (add it to the
# seeds once fixed). The closing table gives, per target, the inputs run, the edges covered, the
# corpus size and the crashes; the exit status is 0 only when no target found one.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
minutes="${FUZZ_MINUTES:-10}"
cores="$(nproc 2>/dev/null || echo 2)"
parallel="${FUZZ_PARALLEL:-}"
while getopts "m:j:h" opt; do
  case "$opt" in
    m) minutes="$OPTARG" ;;
    j) parallel="$OPTARG" ;;
    *)
      sed -n '2,18p' "$0"
      exit 2
      ;;
  esac
done
shift $((OPTIND - 1))
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "fuzz-long: minutes must be a whole number of at least 1"
  exit 2
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/tests/fuzz/*_fuzz.cpp; do
    [ -f "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-long: no targets found in tests/fuzz"
  exit 1
fi
[ -n "$parallel" ] || parallel=$((cores < ${#targets[@]} ? cores : ${#targets[@]}))
[ "$parallel" -ge 1 ] 2>/dev/null || parallel=1

"$root/scripts/deps.sh" || exit 1
export FUZZ_BUILD_DIR="$build"
FUZZ_JOBS="${FUZZ_JOBS:-$cores}" "$root/tests/fuzz/run.sh" --build-only || exit 1
for t in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/$t" ]; then
    echo "fuzz-long: no target named $t"
    exit 2
  fi
done

mkdir -p "$build/artifacts" "$build/logs"
seconds=$((minutes * 60))
echo "fuzz-long: ${#targets[@]} targets, $minutes min each, $parallel at a time"

run_one() {
  local t="$1" corpus="$build/corpus-long/$1" seeds=()
  mkdir -p "$corpus"
  [ -d "$root/tests/fuzz/seeds/$t" ] && seeds=("$root/tests/fuzz/seeds/$t")
  # -timeout: an input taking 10 s is a hang, reported like a crash. -malloc_limit_mb: one
  # allocation above the largest picture a PNG may decode to (256 MB) is a reader trusting a size
  # in its input. The corpus folder comes first: inputs libFuzzer finds go there, not to the seeds.
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=300 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$corpus" "${seeds[@]}" \
    >"$build/logs/$t.log" 2>&1
  echo $? >"$build/logs/$t.status"
}

start=$SECONDS
touch "$build/logs/.started"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-24s %14s %8s %8s %8s  %s\n' target executions edges corpus crashes result
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  rc="$(cat "$build/logs/$t.status" 2>/dev/null || echo 1)"
  execs="$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)"
  # The last status line libFuzzer printed has the final coverage and corpus size.
  last="$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1)"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")"
  corp="$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$last")"
  # libFuzzer stops a target at its first crash, so this is 0 or 1 per run.
  crashes="$(find "$build/artifacts" -maxdepth 1 -name "$t-*" -newer "$build/logs/.started" | wc -l)"
  if [ "$rc" -eq 0 ]; then
    result="clean"
  else
    result="FAILED (exit status $rc, see $log)"
    status=1
  fi
  printf '%-24s %14s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${corp:-?}" "$crashes" "$result"
done
echo "fuzz-long: $(((SECONDS - start) / 60)) min in all; artifacts in $build/artifacts"
exit $status
