#!/usr/bin/env bash
# Temporary probe run: build, the Orca test three times, and what was spoken.
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARSPAN_WERROR=ON >/dev/null
cmake --build build -j2 --target starspan 2>&1 | grep -E "error|warning" || true
for run in 1 2 3; do
    logs=$(mktemp -d)
    echo "##### ORCA $run"
    STARSPAN_ORCA_LOGS=$logs tests/ui/orca_speech.sh build/starspan "$PWD" 2>&1 | grep -E "^FAIL|heard:|check|Answer key" || true
    echo "##### SPEECH $run"
    sed -n '/list quiz/,$p' "$logs/speech.txt" | tr '\n' '|'
    echo
    rm -rf "$logs"
done
