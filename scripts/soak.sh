#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the long monkey run on the program's X11 window:
# 20,000 random keys, clicks, drags and resizes on an X server of its own.
# Options go to the driver: --seed S repeats a run, --events N changes its length.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${ALL_PACKAGE_GROUPS[@]}"
build_project "${FULL_BUILD_OPTIONS[@]}" -- region-demo region_demo_soak
exec "$BUILD_DIR/bin/region_demo_soak" --program "$BUILD_DIR/bin/region-demo" --events 20000 "$@"
