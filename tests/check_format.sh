#!/usr/bin/env bash
# Every C++ file of the project follows its .clang-format.
#   check_format.sh SOURCE_DIR   (a git work tree: its tracked *.cpp and *.h are checked)
#
# The same tree must pass with clang-format 14 (Debian 12) and 19 (Debian 13). The two lay out
# a few constructs differently, so the code avoids them (check_format_test.sh checks the forms
# below with whichever version runs):
#   - a variable of a type named with struct/class/union/enum, value-initialised with braces:
#     write `struct stat info = {};`, not `struct stat info {};` (14 breaks that into an
#     empty struct body over three lines, 19 keeps it on one);
#   - requires-clauses, leading or trailing: constrain the parameter instead,
#     `template<Small T>` or `void f(std::integral auto v)`.
set -euo pipefail
cd "$1"
echo "$(clang-format --version)"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 --no-run-if-empty clang-format --dry-run --Werror
echo "clang-format: all files formatted"
