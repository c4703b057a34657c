#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_project
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" "$@"
