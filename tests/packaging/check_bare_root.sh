#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_bare_root.sh DEB WORK_DIR: the package installs on a bare root of this machine's Debian
# release, which holds nothing but apt, with the dependencies it declares and nothing else, and
# both its programs run there: region-demo-render draws the xor turned by 30 degrees into a PNG
# file, and region-demo opens its window on Qt's offscreen platform and ends with status 0 on
# SIGTERM. The root comes from the archive that this machine's apt sources name, through
# mmdebstrap, as root or in a user namespace of its own otherwise.
set -euo pipefail
deb=$(realpath "$1")
work=$2
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

if ! command -v mmdebstrap >/dev/null 2>&1; then
    echo "error: mmdebstrap is missing: install the packages in scripts/packages.txt" >&2
    exit 1
fi
release=$(debian_release)
sources=()
while read -r line; do [ -z "$line" ] || sources+=("$line"); done <<<"$(root_sources "$release")"
if [ ${#sources[@]} -eq 0 ]; then
    echo "error: no apt source of this machine serves $release's main suite" >&2
    exit 1
fi

rm -rf "$work"
mkdir -p "$work"
cp "$deb" "$work/region-demo.deb"
# apt installs the package in the root as a user would, from a file (mmdebstrap's own --include
# of a file hands dpkg a path outside the root). The checks run as mmdebstrap's hook, while the
# root is whole, and the root is then packed into a tarball that is thrown away.
checks='
set -eu
cp "$REGION_DEMO_DEB" "$1/tmp/region-demo.deb"
chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install --yes --quiet \
    --no-install-recommends /tmp/region-demo.deb
chroot "$1" dpkg-query -W -f="\${Package} \${Version} \${Status}\n" region-demo
chroot "$1" region-demo-render --combine 5 --angle 30 --output /tmp/xor.png
file -b "$1/tmp/xor.png" | grep "^PNG image data, 324 x 236,"
status=0
chroot "$1" env QT_QPA_PLATFORM=offscreen timeout --preserve-status -s TERM 3 region-demo \
    || status=$?
echo "region-demo on the offscreen platform ended with status $status on SIGTERM"
[ "$status" -eq 0 ]
'
status=0
REGION_DEMO_DEB=$work/region-demo.deb mmdebstrap --quiet --variant=apt --customize-hook="$checks" \
    "$release" "$work/root.tar" "${sources[@]}" >"$work/log" 2>&1 || status=$?
cat "$work/log"
rm -rf "$work"
if [ "$status" -ne 0 ]; then
    echo "FAIL: the package did not install and run on a bare $release root (status $status)" >&2
    exit 1
fi
echo "The package installs and runs on a bare $release root"
