#!/bin/bash
# SPDX-License-Identifier: MIT
# check_build_depends.sh CONTROL PACKAGES: the source package's Build-Depends and the [build]
# group of scripts/packages.txt name the same packages, less build-essential and what it brings to
# every build (the compiler and make, which Build-Depends does not name), and with debhelper for
# the debhelper-compat level.
set -euo pipefail
control=$1 packages=$2

build_depends=$(awk '
        /^[^ \t]/ { in_field = /^Build-Depends:/; sub(/^Build-Depends:/, "") }
        in_field { print }' "$control" \
    | tr ',' '\n' | sed -E 's/\(.*\)//; s/^[ \t]+//; s/[ \t]+$//' | grep -v '^$' \
    | sed 's/^debhelper-compat$/debhelper/' | sort)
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
for package in $build_depends; do
    grep -qx -- "$package" <<<"$all_listed" \
        || { echo "FAIL: Build-Depends names $package, which $packages does not" >&2; failures=$((failures + 1)); }
done
for package in $build_list; do
    grep -qx -- "$package" <<<"$build_depends" \
        || { echo "FAIL: $packages lists $package for the build, which Build-Depends does not name" >&2; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || exit 1
echo "Build-Depends: $(echo $build_depends)"
