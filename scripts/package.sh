#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds what the Debian package ships in a build folder of its own,
# configured as the source package's build is (debian/rules: without the tests and the
# benchmark, so that the default target is the two programs and their documents), and makes the
# package with CPack: build-package/region-demo_<version>_<architecture>.deb. The same commit
# makes the same bytes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PACKAGE_BUILD_DIR=${REGION_DEMO_PACKAGE_BUILD_DIR:-$REPO_ROOT/build-package}

# CPack gives the folders it stages the package in no mode of their own: they take the umask's,
# and a umask of 077 would make a package whose folders only root can read.
umask 022
install_missing_packages build run package
cmake -S "$REPO_ROOT" -B "$PACKAGE_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DREGION_DEMO_BENCH=OFF >/dev/null
cmake --build "$PACKAGE_BUILD_DIR" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cd "$PACKAGE_BUILD_DIR"
cpack -G DEB
