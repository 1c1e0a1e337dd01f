#!/usr/bin/env bash
# Formats every C++ source of the repository with its .clang-format
# (clang-format 14, the Debian 12 one). With --check it changes nothing and
# fails, naming the files, when one is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
if [ "${1:-}" = "--check" ]; then
  "$formatter" --dry-run --Werror "${files[@]}"
else
  "$formatter" -i "${files[@]}"
fi
