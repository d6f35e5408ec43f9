#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it with the repository's
# .clang-format, and names each such file. Run `scripts/check-format.sh --fix` to format them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fix=0
[ "${1:-}" = "--fix" ] && fix=1
differ=()
while IFS= read -r -d '' f; do
  if [ "$fix" = 1 ]; then
    clang-format -i --style=file "$f"
  elif ! clang-format --style=file "$f" | cmp -s - "$f"; then
    differ+=("$f")
  fi
done < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
if [ ${#differ[@]} -gt 0 ]; then
  echo "check-format: ${#differ[@]} sources differ from .clang-format (scripts/check-format.sh --fix formats them):"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "check-format: sources follow .clang-format"
