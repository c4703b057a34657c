#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything (the benchmark too), and runs the whole test suite,
# the check that the tree is formatted with clang-format included (ctest -L lint).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_project
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" "$@"
