#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the repository's .clang-format. It uses Debian's
# clang-format of the build's clang major version (14): other versions lay the same code out
# differently. Format a file with `clang-format-14 -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

fmt=clang-format-14
if ! command -v "${fmt}" >/dev/null; then
  echo "check-format: ${fmt} is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find engine game content app server tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
fi
"${fmt}" --dry-run --Werror "${files[@]}"
echo "format: ok (${#files[@]} files)"
