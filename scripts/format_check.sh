#!/usr/bin/env bash
# Checks that every C++ source of the project is laid out as .clang-format
# says, and fails listing the files that are not. With --apply it formats
# them in place instead. The generated table data (stats/critical_table_data.cpp
# and stats/rank_table_data.cpp) keep their rows as the generators write them
# and are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=""
for candidate in clang-format clang-format-14; do
  if command -v "$candidate" >/dev/null; then formatter=$candidate; break; fi
done
if [ -z "$formatter" ]; then
  echo "format_check: clang-format is not installed (scripts/deps.sh installs it)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files '*.cpp' '*.hpp' | grep -v -E '^stats/(critical|rank)_table_data\.cpp$')

if [ "${1:-}" = "--apply" ]; then
  "$formatter" -i --style=file "${files[@]}"
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  if ! "$formatter" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "format_check: these files differ from .clang-format (scripts/format_check.sh --apply fixes them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format_check: ${#files[@]} files as .clang-format lays them out"
