#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the program in the current graphical session.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Only what builds and runs the program: the test suite and the benchmark, with the libraries that
# only they use, are left out of the build folder until scripts/test.sh asks for them.
install_missing_packages build run
build_project -DBUILD_TESTING=OFF -DREGION_DEMO_BENCH=OFF -- region-demo region-demo-render

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "region-demo needs a graphical desktop session, and this shell has none (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "The program is built: start $BUILD_DIR/bin/region-demo from a terminal on the desktop." >&2
    exit 1
fi
exec "$BUILD_DIR/bin/region-demo"
