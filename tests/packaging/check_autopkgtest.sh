#!/bin/bash
# SPDX-License-Identifier: MIT
# check_autopkgtest.sh SOURCE_TREE DEB: the package's autopkgtests (debian/tests) on DEB with
# autopkgtest's null runner: it installs DEB and the tests' Depends on this machine, as a
# package's tests run on a test bed, so it needs root; the package stays installed.
set -euo pipefail
tree=$1 deb=$2

if [ "$(id -u)" -ne 0 ]; then
    echo "FAIL: autopkgtest's null runner installs the package on this machine, which needs root" >&2
    exit 1
fi
[ -s "$deb" ] || { echo "FAIL: no package at $deb" >&2; exit 1; }
[ -f "$tree/debian/tests/control" ] || { echo "FAIL: no $tree/debian/tests/control" >&2; exit 1; }
status=0
autopkgtest --no-auto-control "$deb" "$tree/" -- null || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: autopkgtest ended with status $status (2: some test skipped, 4: a test failed)" >&2
    exit 1
fi
echo "The package's autopkgtests pass"
