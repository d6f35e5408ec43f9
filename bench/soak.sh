#!/usr/bin/env bash
# The editor soak (bench/soak_bench.cpp) for VANTREL_SOAK_MINUTES, or --soak-minutes N, simulated
# minutes (default 10), with llvmpipe on two threads as the other editor figures and a sound
# device that takes the mix without playing it. The soak prints its usage after every minute on
# stderr.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTREL_BUILD:-$root/build}"
minutes="${VANTREL_SOAK_MINUTES:-10}"
while [ $# -gt 0 ]; do
  case "$1" in
    --soak-minutes) minutes="${2:-}"; shift $(($# > 1 ? 2 : 1)) ;;
    --soak-minutes=*) minutes="${1#*=}"; shift ;;
    *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if ! [[ "$minutes" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "soak.sh: --soak-minutes takes a whole number from 1 to 9999" >&2
  exit 2
fi
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
VANTREL_SOAK_MINUTES="$minutes" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 EGL_PLATFORM=surfaceless \
  "$build/bench/vantrel_bench" --benchmark_filter="^BM_Soak" \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 "$root/bench/figures.py" "$json"
