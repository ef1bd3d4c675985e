#!/usr/bin/env bash
# Temporary probe run: build, the Orca test, and what was spoken.
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARSPAN_WERROR=ON >/dev/null
cmake --build build -j2 --target starspan 2>&1 | grep -E "error|warning" || true
logs=$(mktemp -d)
echo "##### ORCA"
STARSPAN_ORCA_LOGS=$logs tests/ui/orca_speech.sh build/starspan "$PWD" 2>&1 | grep -v "^dbus-daemon" || true
echo "##### SPEECH"
tail -n 45 "$logs/speech.txt"
rm -rf "$logs"
