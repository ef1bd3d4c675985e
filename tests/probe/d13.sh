#!/usr/bin/env bash
# Temporary probe run: Orca's log after the last Down of the Orca test.
set -euo pipefail
d=/usr/lib/python3/dist-packages/orca
grep -n "def selectedChildren" -A40 $d/script_utilities.py || true
grep -n "def handleContainerSelectionChange" -A15 $d/script_utilities.py || true
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARSPAN_WERROR=ON >/dev/null
cmake --build build -j2 --target starspan >/dev/null
logs=$(mktemp -d)
echo "##### ORCA"
STARSPAN_ORCA_LOGS=$logs tests/ui/orca_speech.sh build/starspan "$PWD" 2>&1 | grep -E "^FAIL|heard:" || true
echo "##### ORCA LOG after the last Down"
last=$(grep -n "KEY_PRESSED_EVENT: 'Down'" "$logs/orca.log" | tail -1 | cut -d: -f1)
from=$(tail -n +"$last" "$logs/orca.log" | grep -n "Dequeued object:selection-changed for \[list\]" | head -1 | cut -d: -f1)
[ -z "$from" ] || tail -n +"$((last + from - 1))" "$logs/orca.log" | sed -n 1,200p | cut -c1-300
rm -rf "$logs"
