#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_tidy.sh SOURCE_DIR BUILD_DIR JOBS LLVM_BIN
# Runs clang-tidy with the tree's .clang-tidy over the tree's own sources, JOBS at a time: the
# files of BUILD_DIR's compile database under the tree's folders (Qt's generated files lie in the
# build folder and are left out) and the fuzz target, which a clang build of its own compiles and
# which takes its neighbours' flags. Fails on any warning and shows each.
#
# The program and its layers get the static analyzer in full. The tests and the benchmark, whose
# long test functions make up most of its cost, get it in its shallow mode, which inlines fewer
# calls and explores fewer paths: a third of the time, with every check still on.
set -euo pipefail

source_dir=$1
build_dir=$2
jobs=$3
PATH=$4:$PATH

for tool in run-clang-tidy clang-tidy; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "error: $tool was not found: install the Debian package clang-tidy-19" \
            "(./scripts/test.sh does)" >&2
        exit 1
    fi
done
if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "error: $build_dir has no compile_commands.json: configure the build again" >&2
    exit 1
fi

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
# The release build leaves the asserts out; with them, the analyzer knows what they state.
asserts=(-extra-arg=-DQT_FORCE_ASSERTS)
shallow=(-extra-arg=-Xclang -extra-arg=-analyzer-config -extra-arg=-Xclang -extra-arg=mode=shallow)
status=0
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "${asserts[@]}" \
    "^$source_dir/(app|gdiplus|platform|region|tools|vcl)/" >"$log/layers" 2>&1 || status=1
clang-tidy -p "$build_dir" --quiet -extra-arg=-DQT_FORCE_ASSERTS \
    "$source_dir/tests/fuzz/gdiplus_fuzzer.cpp" "$source_dir/tests/fuzz/render_arguments_fuzzer.cpp" \
    "$source_dir/tests/fuzz/output_path_fuzzer.cpp" >"$log/fuzz" 2>&1 &
fuzz=$!
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "${asserts[@]}" "${shallow[@]}" \
    "^$source_dir/(bench|tests)/" >"$log/tests" 2>&1 || status=1
wait "$fuzz" || status=1

if [ "$status" -ne 0 ]; then
    # The diagnostics with their notes and source lines, without the commands and the counts.
    sed -e 's/\x1b\[[0-9;]*m//g' "$log/layers" "$log/fuzz" "$log/tests" \
        | grep -v -E '^(\S*clang-tidy\S* |[0-9]+ (warning|error)s? generated|Suppressed [0-9]+ |Use -header-filter|Error while processing)' >&2
    echo "clang-tidy found the problems above: fix them, or mark a deliberate exception with" \
        "// NOLINT(check) and the reason" >&2
    exit 1
fi
echo "clang-tidy found nothing in the tree's sources"
