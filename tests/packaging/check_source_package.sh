#!/bin/bash
# SPDX-License-Identifier: MIT
# check_source_package.sh SOURCE_DIR WORK_DIR CPACK_DEB METAINFO: builds the binary packages from
# debian/ with `dpkg-buildpackage -us -uc -b` in a clean clone of SOURCE_DIR's last commit, checks
# the package as check_deb.sh checks CPack's, and compares it with CPACK_DEB: the same entries
# with the same modes and owners, and the same control fields. Installed-Size is left out, as
# the two tools round the files' sizes differently, and so is the order of the fields and of the
# Depends, which each writes its own way.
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
tree=$work/region-demo
git clone --quiet --shared --no-checkout "$source_dir" "$tree"
git -C "$tree" -c advice.detachedHead=false checkout --quiet --detach "$commit"

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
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
