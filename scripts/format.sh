#!/usr/bin/env bash
# Applies .clang-format to every C++ file of the project, or with --check
# lists the files that differ from it and fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
  if ! clang-format --dry-run -Werror "${files[@]}" 2>/dev/null; then
    echo "These files are not formatted; run ./scripts/format.sh:" >&2
    for file in "${files[@]}"; do
      clang-format "$file" | cmp -s - "$file" || echo "  $file" >&2
    done
    exit 1
  fi
  exit 0
fi
clang-format -i "${files[@]}"
