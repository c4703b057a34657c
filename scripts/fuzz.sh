#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs each from its seed corpus: the graphics layer's
# (gdiplus_fuzzer), the render tool's argument parsing (render_arguments_fuzzer) and its
# output's resolution (output_path_fuzzer). Open-ended, they take turns until one finds a fault
# or the run is stopped; with --runs N, as the test suite does, the graphics layer's runs three
# quarters of N inputs and the other two half of N each. A failing input is kept under the build
# folder's artifacts/.
#
#   scripts/fuzz.sh [--runs N] [--build-dir DIR] [--no-install] [-- LIBFUZZER_OPTION...]
#
# An open-ended run keeps the inputs it finds in DIR/corpus for the next one; a run of N inputs
# starts from the seeds alone with a fixed seed, so that it does the same each time.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
    echo "usage: $0 [--runs N] [--build-dir DIR] [--no-install] [-- LIBFUZZER_OPTION...]" >&2
    exit 2
}

runs=
install=yes
fuzz_build_dir=${REGION_DEMO_FUZZ_BUILD_DIR:-$REPO_ROOT/build-fuzz}
while [ $# -gt 0 ]; do
    case $1 in
    --runs)
        if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
            echo "error: --runs takes a positive number" >&2
            usage
        fi
        runs=$2
        shift 2
        ;;
    --build-dir)
        if [ $# -lt 2 ] || [ -z "$2" ]; then
            usage
        fi
        fuzz_build_dir=$2
        shift 2
        ;;
    --no-install)
        install=
        shift
        ;;
    --)
        shift
        break
        ;;
    *) usage ;;
    esac
done

# Whether clang++ can link a fuzz target: the compiler and its fuzzer runtime are separate packages.
have_libfuzzer() {
    [ -x "$LLVM_BIN/clang++" ] || return 1
    local probe
    probe=$(mktemp -d)
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
        >"$probe/probe.cpp"
    local status=0
    "$LLVM_BIN/clang++" -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=1
    rm -rf "$probe"
    return $status
}

if ! have_libfuzzer; then
    message="the fuzz target needs clang++ with libFuzzer (Debian packages clang-19 and libclang-rt-19-dev, in scripts/packages.txt)"
    if [ -z "$install" ]; then
        echo "error: $message; ./scripts/test.sh installs them" >&2
        exit 1
    fi
    install_missing_packages build test
    have_libfuzzer || { echo "error: $message" >&2; exit 1; }
fi

# Debug keeps the asserts; -O1 keeps the fuzzer fast enough.
cmake -S "$REPO_ROOT" -B "$fuzz_build_dir" "-DCMAKE_CXX_COMPILER=$LLVM_BIN/clang++" -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DREGION_DEMO_FUZZ=ON -DREGION_DEMO_BENCH=OFF >/dev/null
targets=(gdiplus render_arguments output_path)
cmake --build "$fuzz_build_dir" --parallel "$(nproc)" --target "${targets[@]/%/_fuzzer}"

artifacts=$fuzz_build_dir/artifacts
mkdir -p "$artifacts"

# A report of either sanitizer ends the run, and leaks are looked for after every input. Each
# input may take at most one second. With -fork or -jobs libFuzzer would note a timeout, a crash
# or running out of memory and go on, ending with success; the -ignore_* options make each of
# them end the run with a failure in every mode.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
options=(-timeout=1 -max_len=4096 -rss_limit_mb=2048 -error_exitcode=1 -timeout_exitcode=1
    -ignore_timeouts=0 -ignore_crashes=0 -ignore_ooms=0 -detect_leaks=1
    -print_final_stats=1)

# The share of --runs that each target gets, in quarters: the two tools' targets run ten times
# as many inputs a second as the graphics layer's, so the three take about the time that the
# graphics layer's alone took with all of them.
declare -A quarters=([gdiplus]=3 [render_arguments]=2 [output_path]=2)

# Runs one target from its seeds; with --runs, its share of them from a fresh corpus.
run_target() {
    local target=$1 fuzzer=$fuzz_build_dir/bin/$1_fuzzer corpus
    shift
    local target_options=("${options[@]}" "-artifact_prefix=$artifacts/$target-")
    if [ -n "$runs" ]; then
        corpus=$(mktemp -d "$fuzz_build_dir/corpus.XXXXXX")
        target_options+=(-runs=$(((runs * quarters[$target] + 3) / 4)) -seed=1)
    else
        corpus=$fuzz_build_dir/corpus/$target
        mkdir -p "$corpus"
        # Taking turns: each open-ended run lasts ten minutes unless told otherwise.
        target_options+=(-max_total_time=600)
    fi
    local status=0
    "$fuzzer" "${target_options[@]}" "$@" "$corpus" "$REPO_ROOT/tests/fuzz/corpus/$target" || status=$?
    [ -z "$runs" ] || rm -rf "$corpus"
    if [ $status -ne 0 ]; then
        echo "The fuzz target $target failed; the failing input is in $artifacts/. Run it again with:" >&2
        echo "  $fuzzer $artifacts/<file>" >&2
    fi
    return $status
}

status=0
if [ -n "$runs" ]; then
    for target in "${targets[@]}"; do
        run_target "$target" "$@" || status=1
    done
    exit $status
fi
while true; do
    for target in "${targets[@]}"; do
        run_target "$target" "$@" || exit 1
    done
done
