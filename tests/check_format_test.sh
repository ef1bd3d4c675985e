#!/usr/bin/env bash
# The format check itself: it passes on formatted code written in the forms that clang-format
# 14 and 19 lay out alike, and fails on a misformatted file, whichever version is installed.
#   check_format_test.sh SOURCE_DIR
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

cd "$work"
git init -q .
cp "$source_dir/.clang-format" .
cat >forms.cpp <<'CPP'
#include <concepts>
#include <sys/stat.h>

template<typename T>
concept Small = sizeof(T) < 8;

template<Small T> T twice(T v)
{
    return v + v;
}

auto four(std::integral auto v)
{
    return v * 4;
}

struct Point
{
    int x = 0;
    int y = 0;
};

int size(const char *path)
{
    struct stat info = {};
    Point origin {};
    if (::stat(path, &info) != 0)
        return origin.x;
    return twice(static_cast<int>(info.st_size)) + four(origin.y);
}
CPP
git add -A
"$here/check_format.sh" "$work" >out.txt 2>&1 ||
    fail "the check rejects code written in the forms both versions accept: $(cat out.txt)"

# A deliberately misformatted file: each line breaks the style in its own way.
cat >broken.cpp <<'CPP'
int  add(int a,int b){
  return a+b;
}
CPP
git add broken.cpp
if "$here/check_format.sh" "$work" >out.txt 2>&1; then
    fail "the check passes a misformatted file: $(cat out.txt)"
fi
grep -q 'broken.cpp' out.txt || fail "the check's failure does not name the misformatted file: $(cat out.txt)"

# A file that is not tracked is not the project's, and is not checked.
git rm -q --cached broken.cpp
"$here/check_format.sh" "$work" >out.txt 2>&1 || fail "the check reads an untracked file: $(cat out.txt)"
echo "PASS: the format check passes the shared forms and fails on a misformatted file ($(clang-format --version))"
