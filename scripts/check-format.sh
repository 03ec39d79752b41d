#!/usr/bin/env bash
# Fails when a C++ source differs from what the project's .clang-format
# makes of it. Checks every tracked source (a few seconds), so a change can
# not slip through by touching a file the last commit did not.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
count=$(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc' | wc -l)
report=$(git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' |
  xargs -0 clang-format --dry-run --Werror 2>&1 || true)
if [[ -n "$report" ]]; then
  echo "Not formatted with .clang-format (run clang-format -i on them):"
  grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /'
  exit 1
fi
echo "Formatting: $count sources match .clang-format"
