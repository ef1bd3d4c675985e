#!/usr/bin/env bash
# Every C++ file of the project follows its .clang-format.
set -euo pipefail
cd "$1"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "clang-format: all files formatted"
