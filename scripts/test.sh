#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything (the benchmark too), and runs the whole test suite,
# the checks with clang-format and clang-tidy included (ctest -L lint); then builds it again with
# AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer and runs it once more, without
# the clang-tidy check, which that build does not register: its sources are the same.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${ALL_PACKAGE_GROUPS[@]}"
build_project "${FULL_BUILD_OPTIONS[@]}"

# The caller's options add to each pass's own selection. CTest keeps only the last of each
# exclusion option, so the caller's exclusions are joined to the pass's own into one of each.
label_excludes=() name_excludes=() others=()
while [ $# -gt 0 ]; do
    case $1 in
    -LE | --label-exclude | -E | --exclude-regex)
        if [ $# -lt 2 ]; then
            echo "error: $1 needs a regular expression" >&2
            exit 2
        fi
        case $1 in
        -LE | --label-exclude) label_excludes+=("$2") ;;
        *) name_excludes+=("$2") ;;
        esac
        shift 2
        ;;
    *)
        others+=("$1")
        shift
        ;;
    esac
done
# ctest_selection OWN_LABEL_EXCLUDE OWN_NAME_EXCLUDE: the options of one pass, either of its own
# exclusions empty when it has none.
ctest_selection() {
    local alternatives labels=() names=()
    [ -n "$1" ] && labels+=("$1")
    [ -n "$2" ] && names+=("$2")
    labels+=(${label_excludes[@]+"${label_excludes[@]}"})
    names+=(${name_excludes[@]+"${name_excludes[@]}"})
    if [ ${#labels[@]} -gt 0 ]; then
        alternatives=$(printf '|(%s)' "${labels[@]}")
        selection+=(--label-exclude "${alternatives:1}")
    fi
    if [ ${#names[@]} -gt 0 ]; then
        alternatives=$(printf '|(%s)' "${names[@]}")
        selection+=(--exclude-regex "${alternatives:1}")
    fi
    selection+=(${others[@]+"${others[@]}"})
}

selection=()
ctest_selection "" ""
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" "${selection[@]}"

# REGION_DEMO_TEST_PASSES=release stops here, where time is short (the suite on a second release
# in scripts/test-in-root.sh).
if [ "${REGION_DEMO_TEST_PASSES:-}" = release ]; then
    exit 0
fi

# The sanitizer build is a debug build: unoptimised, asserts on (CMakeLists.txt). The fuzz test
# is left out: its target is sanitized in its own build. So are the tests of the Debian package:
# they check what a package ships, a Release build's programs with Debian's hardening, which a
# package of this build's programs (unoptimised, with the sanitizers' runtimes) is not; and the
# two that build Release packages from clones of their own (the reproducible package and the
# source package's build) would only repeat the first run's work, as would the render tool's
# Release build without the vector code.
SANITIZE_BUILD_DIR=${REGION_DEMO_SANITIZE_BUILD_DIR:-$REPO_ROOT/build-sanitize}
cmake -S "$REPO_ROOT" -B "$SANITIZE_BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DREGION_DEMO_SANITIZE=ON \
    -DREGION_DEMO_TESTS=all >/dev/null
cmake --build "$SANITIZE_BUILD_DIR" --parallel "$(nproc)"
# The first report of either sanitizer ends the test that made it. A test that needs a
# suppression for a system library sets LSAN_OPTIONS itself (tests/e2e).
selection=()
ctest_selection fuzz '^(packaging_(deb_|reproducible|source_package|autopkgtest)|gdiplus_scalar_build$)'
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$SANITIZE_BUILD_DIR" --output-on-failure --parallel "$(nproc)" "${selection[@]}"
