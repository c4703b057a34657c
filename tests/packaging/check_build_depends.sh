#!/bin/bash
# SPDX-License-Identifier: MIT
# check_build_depends.sh CONTROL PACKAGES CMAKELISTS: the source package's Build-Depends and
# scripts/packages.txt agree. What builds the program (no build profile) is the [build] group,
# less build-essential and what it brings to every build (the compiler and make, which
# Build-Depends does not name), with debhelper for the debhelper-compat level; what only the
# tests need (<!nocheck>) is listed in another group. CMake's version is the one CMAKELISTS asks
# for.
set -euo pipefail
control=$1 packages=$2 cmakelists=$3

# One "name profile" line per relation, the profile "-" when there is none; versions and
# architectures are dropped, alternatives are not used.
relations=$(awk '
        /^[^ \t]/ { in_field = /^Build-Depends:/; sub(/^Build-Depends:/, "") }
        in_field { print }' "$control" | tr '\n' ' ' | tr ',' '\n' \
    | sed -E 's/^[ \t]+//; s/[ \t]+$//' | grep -v '^$' \
    | awk '{ name = $1; profile = "-"
             if (match($0, /<[^>]*>/)) profile = substr($0, RSTART, RLENGTH)
             print name, profile }')
build_depends=$(awk '$2 == "-" { print $1 }' <<<"$relations" \
    | sed 's/^debhelper-compat$/debhelper/' | sort)
test_depends=$(awk '$2 != "-" { print $1, $2 }' <<<"$relations")
build_list=$(awk '
        /^[ \t]*(#|$)/ { next }
        /^\[/ { in_build = ($1 == "[build]"); next }
        in_build { print $1 }' "$packages" \
    | grep -vxE 'build-essential|g\+\+|make' | sort)

if [ -z "$build_depends" ] || [ -z "$build_list" ]; then
    echo "FAIL: no Build-Depends in $control or no [build] group in $packages" >&2
    exit 1
fi
# debhelper is listed beside dpkg-buildpackage's other needs, under packaging.
all_listed=$(grep -v -E '^\s*(#|$|\[)' "$packages" | awk '{ print $1 }' | sort -u)
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
for package in $build_depends; do
    if [ "$package" = debhelper ]; then
        grep -qx -- "$package" <<<"$all_listed" || fail "Build-Depends names $package, which $packages does not"
    else
        grep -qx -- "$package" <<<"$build_list" \
            || fail "Build-Depends names $package for the build, which $packages does not list under [build]"
    fi
done
for package in $build_list; do
    grep -qx -- "$package" <<<"$build_depends" \
        || fail "$packages lists $package for the build, which Build-Depends does not name without a profile"
done
while read -r package profile; do
    [ -n "$package" ] || continue
    [ "$profile" = "<!nocheck>" ] || fail "Build-Depends gives $package the profile $profile; only <!nocheck> is meant"
    grep -qx -- "$package" <<<"$all_listed" || fail "Build-Depends names $package, which $packages does not"
    grep -qx -- "$package" <<<"$build_list" && fail "$package is in the [build] group, but Build-Depends marks it <!nocheck>"
done <<<"$test_depends"

wanted=$(sed -n -E 's/^cmake_minimum_required\(VERSION ([0-9.]+).*/\1/p' "$cmakelists")
declared=$(tr '\n' ' ' <"$control" | grep -oE 'cmake \(>= [0-9.]+\)' | sed -E 's/.*>= ([0-9.]+)\)/\1/' || true)
[ -n "$wanted" ] || fail "$cmakelists has no cmake_minimum_required"
[ "$declared" = "$wanted" ] || fail "Build-Depends asks for cmake (>= ${declared:-nothing}), $cmakelists for $wanted"

[ "$failures" -eq 0 ] || exit 1
echo "Build-Depends: $(echo $build_depends); for the tests: $(awk '{ print $1 }' <<<"$test_depends" | tr '\n' ' ')"
