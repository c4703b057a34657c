#!/bin/bash
# SPDX-License-Identifier: MIT
# check_source_package.sh SOURCE_DIR WORK_DIR CPACK_DEB METAINFO: builds the source and binary
# packages from debian/ with `dpkg-buildpackage -us -uc` in a clean clone of SOURCE_DIR's last
# commit, into which the README's build folders have been put as a developer leaves them
# (build-package/ with CPack's package, build/, build-sanitize/), and checks:
# - the source package holds the commit's files and nothing else;
# - the build ran the offscreen tests (dh_auto_test) and left the developer's folders alone;
# - every compile and link line has Debian's -O2 alone and no flag twice, and a configure with
#   DEB_BUILD_OPTIONS=noopt gives -O0 (check_build_flags.sh);
# - the package passes check_deb.sh, as CPack's does, and holds what CPACK_DEB holds: the same
#   entries with the same modes and owners, and the same control fields. Installed-Size is left
#   out, as the programs differ in size (CMake's Release -O3 against Debian's -O2) and the tools
#   round differently, and so is the order of the fields and of the Depends, which each writes
#   its own way (README, "Install the package").
set -euo pipefail
source_dir=$1 work=$2 cpack_deb=$3 metainfo=$4
here=$(cd "$(dirname "$0")" && pwd)

if ! git -C "$source_dir" rev-parse --verify --quiet HEAD >/dev/null; then
    echo "error: $source_dir is not a git checkout with a commit; the test builds a clone of it" >&2
    exit 1
fi
commit=$(git -C "$source_dir" rev-parse HEAD)
rm -rf "$work"
mkdir -p "$work"
clone() {
    git clone --quiet --shared --no-checkout "$source_dir" "$1"
    git -C "$1" -c advice.detachedHead=false checkout --quiet --detach "$commit"
}
tree=$work/region-demo
clone "$tree"
mkdir -p "$tree/build-package/_CPack_Packages" "$tree/build/bin" "$tree/build-sanitize"
cp "$cpack_deb" "$tree/build-package/"
echo stale >"$tree/build/bin/region-demo"
touch "$tree/build/CMakeCache.txt" "$tree/build-sanitize/CMakeCache.txt"

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) \
    >"$work/dpkg-buildpackage.log" 2>&1; then
    cat "$work/dpkg-buildpackage.log" >&2
    echo "error: dpkg-buildpackage failed" >&2
    exit 1
fi
version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
architecture=$(dpkg --print-architecture)
deb=$work/region-demo_${version}_${architecture}.deb
ls "$work"
[ -s "$work/region-demo_${version}_${architecture}.buildinfo" ] || { echo "error: no .buildinfo" >&2; exit 1; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The source package: the commit's files, under the package's folder, less git's own
# (.gitignore), which dpkg-source leaves out of every source package.
tarball=$work/region-demo_${version}.tar.xz
if ! diff <(git -C "$tree" ls-files | grep -vE '(^|/)\.git[a-z]*$' | sort) \
    <(tar -tf "$tarball" | sed 's|^[^/]*/||; /\/$/d; /^$/d' | sort) >&2; then
    fail "the source package does not hold the commit's files alone (< commit, > $tarball)"
fi
for kept in build-package/region-demo_${version}_${architecture}.deb build/bin/region-demo \
    build-sanitize/CMakeCache.txt; do
    [ -e "$tree/$kept" ] || fail "the package build removed the developer's $kept"
done

# The tests ran in the build, and passed.
grep -E '^100% tests passed, 0 tests failed out of [1-9]' "$work/dpkg-buildpackage.log" \
    || fail "dh_auto_test ran no tests, or not all passed (see $work/dpkg-buildpackage.log)"

# Debian's flags, as built, and as configured with noopt (a configure is enough: the compile
# and link lines are in the build folder).
build_dir=$(ls -d "$tree"/obj-*/ | head -1)
"$here/check_build_flags.sh" "$build_dir" -O2 || fail "the package build's flags"
noopt=$work/noopt
clone "$noopt"
if (cd "$noopt" && DEB_BUILD_OPTIONS=noopt debian/rules override_dh_auto_configure) \
    >"$work/noopt.log" 2>&1; then
    "$here/check_build_flags.sh" "$(ls -d "$noopt"/obj-*/ | head -1)" -O0 \
        || fail "the flags of a noopt build"
else
    cat "$work/noopt.log" >&2
    fail "debian/rules could not configure a noopt build"
fi

"$here/check_deb.sh" "$deb" "$metainfo" || fail "check_deb.sh on the package that dpkg-buildpackage made"

# dpkg-deb lists the archive's top folder, which CPack leaves out.
entries() { dpkg-deb -c "$1" | awk '$6 != "./" { print $1, $2, $6 }' | sort; }
if ! diff <(entries "$cpack_deb") <(entries "$deb") >&2; then
    fail "the packages hold different entries (< CPack, > dpkg-buildpackage)"
fi

fields() {
    dpkg-deb -f "$1" | awk '
        /^[^ ]/ { field = $0; sub(/:.*/, "", field) }
        field != "Installed-Size" && field != "Depends" { print }' \
        | awk '/^[^ ]/ { n++ } { record[n] = record[n] $0 "\n" } END { for (i = 1; i <= n; i++) printf "%s", record[i] "\0" }' \
        | sort -z | tr -d '\0'
    dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *$//' | sort | sed 's/^/Depends item: /'
}
if ! diff <(fields "$cpack_deb") <(fields "$deb") >&2; then
    fail "the packages' control fields differ (< CPack, > dpkg-buildpackage)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "dpkg-buildpackage and CPack make the same package"
