#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything (the benchmark too), and runs the whole test suite,
# the checks with clang-format and clang-tidy included (ctest -L lint); then builds it again with
# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer and runs it once more, without
# the clang-tidy check, which that build does not register: its sources are the same.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_project
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" "$@"

# The sanitizer build is a debug build: unoptimised, asserts on (CMakeLists.txt). The fuzz test
# is left out: its target is sanitized in its own build. So are the tests of the Debian package:
# they check what a package ships, a Release build's programs with Debian's hardening, which a
# package of this build's programs (unoptimised, with the sanitizers' runtimes) is not; and the
# two that build Release packages from clones of their own (the reproducible package and the
# source package's build) would only repeat the first run's work.
SANITIZE_BUILD_DIR=${REGION_DEMO_SANITIZE_BUILD_DIR:-$REPO_ROOT/build-sanitize}
cmake -S "$REPO_ROOT" -B "$SANITIZE_BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DREGION_DEMO_SANITIZE=ON >/dev/null
cmake --build "$SANITIZE_BUILD_DIR" --parallel "$(nproc)"
# The first report of either sanitizer ends the test that made it. A test that needs a
# suppression for a system library sets LSAN_OPTIONS itself (tests/e2e).
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$SANITIZE_BUILD_DIR" --output-on-failure --parallel "$(nproc)" \
    --label-exclude fuzz --exclude-regex '^packaging_(deb_|reproducible|source_package)' "$@"
