#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_autopkgtest.sh SOURCE_TREE DEB WORK_DIR: the package's autopkgtests (debian/tests) on DEB,
# run by autopkgtest's null runner inside a bare root of this machine's release that mmdebstrap
# makes for them from the archive that the machine's apt sources name: the runner installs the
# package and the tests' Depends where it runs, which is the root's business, not this machine's.
set -euo pipefail
tree=$(realpath "$1")
deb=$(realpath "$2")
work=$3
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

for program in mmdebstrap; do
    command -v "$program" >/dev/null 2>&1 \
        || { echo "FAIL: $program is missing: install the packages in scripts/packages.txt" >&2; exit 1; }
done
[ -s "$deb" ] || { echo "FAIL: no package at $deb" >&2; exit 1; }
[ -f "$tree/debian/tests/control" ] || { echo "FAIL: no $tree/debian/tests/control" >&2; exit 1; }
release=$(debian_release)
sources=()
while read -r line; do [ -z "$line" ] || sources+=("$line"); done <<<"$(root_sources "$release")"
if [ ${#sources[@]} -eq 0 ]; then
    echo "FAIL: no apt source of this machine serves $release's main suite" >&2
    exit 1
fi

rm -rf "$work"
mkdir -p "$work/tree"
cp "$deb" "$work/region-demo.deb"
cp -r "$tree/debian" "$work/tree/"
# autopkgtest's status: 2 when a test was skipped, 4 when one failed, 0 when all passed.
tests='
set -eu
cp "$REGION_DEMO_DEB" "$1/tmp/region-demo.deb"
cp -r "$REGION_DEMO_TREE" "$1/tmp/tree"
chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install --yes --quiet \
    --no-install-recommends autopkgtest
status=0
chroot "$1" autopkgtest --no-auto-control /tmp/region-demo.deb /tmp/tree/ -- null || status=$?
echo "autopkgtest ended with status $status"
[ "$status" -eq 0 ]
'
status=0
REGION_DEMO_DEB=$work/region-demo.deb REGION_DEMO_TREE=$work/tree \
    mmdebstrap --quiet --variant=apt --customize-hook="$tests" "$release" "$work/root.tar" \
    "${sources[@]}" >"$work/log" 2>&1 || status=$?
cat "$work/log"
rm -rf "$work"
if [ "$status" -ne 0 ]; then
    echo "FAIL: the package's autopkgtests did not pass on a bare $release root" >&2
    exit 1
fi
echo "The package's autopkgtests pass on a bare $release root"
