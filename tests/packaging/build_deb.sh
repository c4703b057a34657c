#!/bin/sh
# SPDX-License-Identifier: MIT
# build_deb.sh CMAKE BUILD_DIR DEB: builds the Debian package through CPack's standard target and
# makes sure DEB is the file it just wrote, not one left from an earlier build.
set -eu
cmake=$1 build_dir=$2 deb=$3

# As scripts/package.sh does: the folders that CPack stages take the umask's mode.
umask 022
rm -f "$deb"
"$cmake" --build "$build_dir" --target package
if [ ! -s "$deb" ]; then
    echo "error: the package target wrote no $deb" >&2
    exit 1
fi
