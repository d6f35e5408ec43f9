#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one for a
# bounded number of inputs, starting from its seeds in tests/fuzz/seeds/<target>/.
#   tests/fuzz/run.sh [runs-per-target]      (default 20000; FUZZ_BUILD_DIR overrides the folder)
#   tests/fuzz/run.sh --build-only           only (re)builds the targets (scripts/fuzz-long.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
runs="${1:-20000}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"${FUZZ_JOBS:-$(nproc)}"
[ "$build_only" -eq 1 ] && exit 0

status=0
targets=0
for src in "$root"/tests/fuzz/*_fuzz.cpp; do
  [ -f "$src" ] || continue
  targets=$((targets + 1))
  name="$(basename "$src" .cpp)"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/tests/fuzz/seeds/$name" ] && seeds=("$root/tests/fuzz/seeds/$name")
  echo "fuzz: $name ($runs runs)"
  # -malloc_limit_mb: no input of at most 64 KB may make one allocation larger than the largest
  # picture a PNG may decode to (256 MB); a reader that trusts a size in its input fails here.
  if ! "$build/tests/fuzz/$name" -runs="$runs" -max_len=65536 -timeout=10 -malloc_limit_mb=300 \
      -artifact_prefix="$build/$name-" "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED (see $build/$name.log)"
    tail -40 "$build/$name.log"
    status=1
  else
    # libFuzzer's closing figures: edges covered and inputs kept in the corpus.
    done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$build/$name.log" | tail -1 || true)"
    cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")"
    corp="$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$done_line")"
    echo "fuzz: $name ok ($runs runs, ${cov:-?} edges covered, ${corp:-?} inputs in the corpus)"
  fi
done
if [ "$targets" -eq 0 ]; then
  echo "fuzz: no targets found in tests/fuzz"
  status=1
fi
exit $status
