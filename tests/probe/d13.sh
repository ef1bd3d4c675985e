#!/usr/bin/env bash
# Temporary probe run: the accessibility tests, then the same with two faults put in on purpose.
set -uo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARSPAN_WERROR=ON >/dev/null
cmake --build build -j2 --target starspan tst_announcements tst_accessiblenames >/dev/null || exit 1
ctest --test-dir build -R "orca_speech|tst_announcements|tst_accessiblenames|atspi_names" --output-on-failure
echo "CTEST STATUS $?"
echo "##### FAULTS"
sed -i 's/{ QStringLiteral("valuetext"),/{ QStringLiteral("value-text"),/' ui/answerlist.cpp
sed -i 's/if (row < 0 || !answerList()->choiceMadeClosed())/if (row < 0)/' ui/answerlist.cpp
git diff --stat
cmake --build build -j2 --target tst_announcements tst_accessiblenames 2>&1 | grep -E "error" 
export QT_QPA_PLATFORM=offscreen
build/tests/ui/tst_accessiblenames 2>&1 | grep -E "^FAIL|Totals|Actual|Expected"
build/tests/ui/tst_announcements 2>&1 | grep -E "^FAIL|Totals|Actual|Expected|SKIP"
git checkout ui/answerlist.cpp
