#!/usr/bin/env bash
# Temporary probe run: the answer list through AT-SPI, then Orca's log around its speech.
set -euo pipefail
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARSPAN_WERROR=ON >/dev/null
cmake --build build -j2 --target starspan >/dev/null
dpkg-query -W -f '${Package} ${Version}\n' orca libqt6widgets6 at-spi2-core python3-pyatspi || true
echo "##### PROBE"
tests/probe/combo_probe.sh build/starspan 2>&1 | grep -v dbus-daemon || true
logs=$(mktemp -d)
echo "##### ORCA"
STARSPAN_ORCA_LOGS=$logs tests/ui/orca_speech.sh build/starspan "$PWD" || true
echo "##### SPEECH"
cat "$logs/speech.txt"
echo "##### ORCA LOG around the list"
grep -n "editable combo box" "$logs/orca.log" | head -20
first=$(grep -n "SPEECH OUTPUT.*editable combo box" "$logs/orca.log" | head -1 | cut -d: -f1)
[ -z "$first" ] || sed -n "$((first > 400 ? first - 400 : 1)),$((first + 20))p" "$logs/orca.log" | cut -c1-400
echo "##### ORCA LOG around the choice"
second=$(grep -n "SPEECH OUTPUT.*Capital.*editable combo box" "$logs/orca.log" | sed -n 2p | cut -d: -f1)
[ -z "$second" ] || sed -n "$((second > 300 ? second - 300 : 1)),$((second + 20))p" "$logs/orca.log" | cut -c1-400
rm -rf "$logs"
