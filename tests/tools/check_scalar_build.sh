#!/bin/bash
# SPDX-License-Identifier: MIT
# check_scalar_build.sh SOURCE_DIR BUILD_DIR RENDER CMAKE CXX [CMAKE_ARGUMENTS...]: a build of
# SOURCE_DIR in BUILD_DIR without the graphics layer's vector kernels (-DGDIPLUS_VECTOR=OFF), with
# the compiler CXX and the given arguments, makes region-demo-render alone, and its pictures of
# every combine choice at turns of 0, 30, -45 and 90 degrees, with and without the outlines
# turned, at scales of 1, 1.5 and 2 are the same PNG files, byte for byte, as those of RENDER,
# the tool of the build with the kernels. The PNG writer is the same in both, so the same bytes
# are the same pixels.
set -euo pipefail
source_dir=$1 build_dir=$2 render=$3 cmake=$4 cxx=$5
shift 5

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -x "$render" ] || fail "no region-demo-render at $render: build the tree first"
command -v "$cxx" >/dev/null || fail "the compiler $cxx is not there"
mkdir -p "$build_dir"
log=$build_dir/build.log
jobs=$(nproc)
# Configured anew every run, so that a change of the main build's compiler or arguments reaches it.
if ! "$cmake" -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DGDIPLUS_VECTOR=OFF \
    -DBUILD_TESTING=OFF -DREGION_DEMO_BENCH=OFF -DCMAKE_CXX_COMPILER="$cxx" "$@" >"$log" 2>&1; then
    tail -20 "$log" >&2
    fail "configuring the build without the vector code failed (the whole log: $log)"
fi
if ! "$cmake" --build "$build_dir" --parallel "$jobs" --target region-demo-render >>"$log" 2>&1; then
    tail -20 "$log" >&2
    fail "building region-demo-render without the vector code failed (the whole log: $log)"
fi
scalar=$build_dir/bin/region-demo-render
[ -x "$scalar" ] || fail "the build without the vector code made no $scalar"

pictures=$build_dir/pictures
rm -rf "$pictures"
mkdir -p "$pictures"
cases=0
differ=()
for combine in 0 1 2 3 4 5 6; do
    for angle in 0 30 -45 90; do
        for all in 0 1; do
            for scale in 1 1.5 2; do
                options=(--combine "$combine" --angle "$angle" --scale "$scale")
                [ "$all" = 1 ] && options+=(--all-objects)
                name="combine$combine-angle$angle-all$all-scale$scale"
                "$render" "${options[@]}" --output "$pictures/$name-vector.png" \
                    || fail "region-demo-render ${options[*]} failed"
                "$scalar" "${options[@]}" --output "$pictures/$name-scalar.png" \
                    || fail "region-demo-render without the vector code, ${options[*]}, failed"
                cases=$((cases + 1))
                if cmp -s "$pictures/$name-vector.png" "$pictures/$name-scalar.png"; then
                    rm "$pictures/$name-vector.png" "$pictures/$name-scalar.png"
                else
                    differ+=("${options[*]}")
                fi
            done
        done
    done
done

if [ "${#differ[@]}" -ne 0 ]; then
    printf '  %s\n' "${differ[@]}" >&2
    fail "${#differ[@]} of $cases pictures differ without the vector code; both are kept in $pictures"
fi
echo "The $cases pictures are the same bytes with and without the vector code"
