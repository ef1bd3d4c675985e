#!/usr/bin/env bash
# Temporary probe run: Orca's log before it says the list collapsed.
set -euo pipefail
d=/usr/lib/python3/dist-packages/orca
grep -n "def on_expanded_changed" -A25 $d/scripts/default.py || true
grep -n "def is_presentable_expanded_change" -A45 $d/ax_utilities_event.py || true
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARSPAN_WERROR=ON >/dev/null
cmake --build build -j2 --target starspan 2>&1 | grep -E "error|warning" || true
logs=$(mktemp -d)
echo "##### ORCA"
STARSPAN_ORCA_LOGS=$logs tests/ui/orca_speech.sh build/starspan "$PWD" 2>&1 | grep -E "^FAIL|heard:" || true
echo "##### ORCA LOG before collapsed"
at=$(grep -n "SPEECH OUTPUT: '.*collapsed" "$logs/orca.log" | head -1 | cut -d: -f1)
tab=$(grep -n "KEY_PRESSED_EVENT: 'Tab'" "$logs/orca.log" | cut -d: -f1 | awk -v a="${at:-0}" '$1 < a' | tail -1)
[ -z "$at" ] || sed -n "${tab},${at}p" "$logs/orca.log" | grep -E "EVENT MANAGER: Dequeued|DEFAULT|AXUtilitiesEvent|SPEECH OUTPUT|Ignor|FOCUS MANAGER: (Changing|Request)|START PRIORITY|GENERATOR: .*_generate_combo|redundant" | cut -c1-300 | head -80
rm -rf "$logs"
