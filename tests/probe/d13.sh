#!/usr/bin/env bash
# Temporary probe run: Orca's log after the last Down of the Orca test.
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARSPAN_WERROR=ON >/dev/null
cmake --build build -j2 --target starspan >/dev/null
logs=$(mktemp -d)
echo "##### ORCA"
STARSPAN_ORCA_LOGS=$logs tests/ui/orca_speech.sh build/starspan "$PWD" 2>&1 | grep -v "^PASS" || true
echo "##### ORCA LOG after the last Down"
last=$(grep -n "KEY_PRESSED_EVENT: 'Down'" "$logs/orca.log" | tail -1 | cut -d: -f1)
[ -z "$last" ] || tail -n +"$last" "$logs/orca.log" | head -700 | grep -E "EVENT MANAGER: Dequeued|DEFAULT|AXUtilities|SPEECH OUTPUT|Ignor|FOCUS MANAGER|SELECTION|AXSelection|QT|SCRIPT UTILITIES|redundant|START PRIORITY|FINISHED" | cut -c1-300 | head -150
rm -rf "$logs"
