#!/usr/bin/env bash
# The package test with another apt run in the middle: install_package.sh installs both
# packages, and between its installation and its removal a separate apt-get run installs a
# small package of its own (made here with dpkg-deb, so nothing is fetched). The test
# passes only when install_package.sh passes and that other package is still installed
# afterwards; then this script removes it again.
#   install_package_test.sh DEB_DIR MAPWATCH
# Needs root: without it, exits 77 (skipped), as install_package.sh does.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing the packages needs root"
    exit 77
fi
other=starspan-test-other-apt-run
if dpkg-query -W -f='${db:Status-Abbrev}' "$other" 2>/dev/null | grep -q '^[^u]'; then
    echo "FAIL: $other is installed already (left by an earlier run?): apt purge $other"
    exit 1
fi
work=$(mktemp -d)
export DEBIAN_FRONTEND=noninteractive
cleanup() {
    local status=$?
    if dpkg-query -W -f='${db:Status-Abbrev}' "$other" 2>/dev/null | grep -q '^[^u]'; then
        apt-get -q -y -o DPkg::Lock::Timeout=300 purge "$other" >"$work/purge.log" 2>&1 ||
            { cat "$work/purge.log"; echo "FAIL: could not remove $other"; status=1; }
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

mkdir -p "$work/other/DEBIAN" "$work/other/usr/share/doc/$other"
cat >"$work/other/DEBIAN/control" <<CONTROL
Package: $other
Version: 1.0
Architecture: all
Maintainer: The Starspan developers <starspan@example.org>
Description: stands for a package that another apt run installs during the package test
CONTROL
echo "installed by tests/packaging/install_package_test.sh" >"$work/other/usr/share/doc/$other/README"
dpkg-deb --root-owner-group -b "$work/other" "$work/$other.deb" >/dev/null
cat >"$work/between" <<SCRIPT
#!/bin/sh
exec apt-get -q -y -o DPkg::Lock::Timeout=300 install "$work/$other.deb" >"$work/other.log" 2>&1
SCRIPT
chmod +x "$work/between"

STARSPAN_PACKAGE_TEST_BETWEEN=$work/between "$here/install_package.sh" "$@"
dpkg-query -W -f='${db:Status-Abbrev}' "$other" 2>/dev/null | grep -q '^ii' || {
    echo "FAIL: the package test removed $other, which another apt run installed"
    exit 1
}
echo "PASS: $other, installed by another apt run during the test, is still installed"
