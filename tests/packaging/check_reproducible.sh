#!/bin/bash
# SPDX-License-Identifier: MIT
# check_reproducible.sh SOURCE_DIR WORK_DIR: makes the Debian package twice with the README's
# scripts/package.sh, from two clones of SOURCE_DIR's last commit in different folders under
# WORK_DIR, one after the other, and the second with other file times, another umask and another
# time zone; the two packages must be the same bytes, with every file dated at the commit.
# Nothing here sets SOURCE_DATE_EPOCH: the build finds the time itself. Uncommitted changes in
# SOURCE_DIR are not in the clones.
set -euo pipefail
source_dir=$1 work=$2

if ! git -C "$source_dir" rev-parse --verify --quiet HEAD >/dev/null; then
    echo "error: $source_dir is not a git checkout with a commit; the test builds clones of it" >&2
    exit 1
fi
commit=$(git -C "$source_dir" rev-parse HEAD)
commit_time=$(git -C "$source_dir" log -1 --format=%ct "$commit")
unset SOURCE_DATE_EPOCH
rm -rf "$work"
mkdir -p "$work"

# The clones borrow SOURCE_DIR's objects, so that a commit that no branch names checks out too.
clone() {
    git clone --quiet --shared --no-checkout "$source_dir" "$1"
    git -C "$1" -c advice.detachedHead=false checkout --quiet --detach "$commit"
}
# make_package DIR: prints the path of the package that scripts/package.sh made in DIR.
make_package() {
    "$1/scripts/package.sh" >"$1.log" 2>&1 \
        || { cat "$1.log" >&2; echo "error: scripts/package.sh failed in $1" >&2; return 1; }
    ls "$1"/build-package/region-demo_*.deb
}

clone "$work/first"
first=$(make_package "$work/first")
# The second checkout: a longer path, every file a day and a half older than the clone made it,
# files that only their owner reads, and a clock in another zone.
second_dir=$work/second/checked-out-elsewhere
(umask 077 && clone "$second_dir")
find "$second_dir" -path "$second_dir/.git" -prune -o -exec touch -h -d '-36 hours' {} +
second=$(umask 077 && TZ=Asia/Tokyo make_package "$second_dir")

sha256sum "$first" "$second"
failures=0
if ! cmp -s "$first" "$second"; then
    echo "FAIL: the two packages differ" >&2
    failures=$((failures + 1))
    for deb in "$first" "$second"; do
        mkdir -p "$deb.x"
        dpkg-deb -R "$deb" "$deb.x"
    done
    diff -r "$first.x" "$second.x" >&2 || true
    diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 || true
fi

# Every entry of the archive is dated at the commit.
expected=$(TZ=UTC date -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
dates=$(dpkg-deb --fsys-tarfile "$first" | TZ=UTC tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u)
if [ "$dates" != "$expected" ]; then
    echo "FAIL: the package's files are dated $(echo $dates), not at the commit ($expected)" >&2
    failures=$((failures + 1))
fi

# Without a git checkout the time is that of the newest entry in debian/changelog.
unpacked=$work/unpacked
mkdir -p "$unpacked/debian"
git -C "$source_dir" show "$commit:debian/changelog" >"$unpacked/debian/changelog"
from_changelog=$(cmake -DCPACK_REGION_DEMO_SOURCE_DIR="$unpacked" \
    -P "$work/first/packaging/source_date_epoch.cmake")
changelog_time=$(dpkg-parsechangelog -l "$unpacked/debian/changelog" -S Timestamp)
if [ "$from_changelog" != "$changelog_time" ]; then
    echo "FAIL: a tree without git dates its package at $from_changelog, not at its changelog's $changelog_time" >&2
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The two packages are the same: $(sha256sum <"$first" | cut -d' ' -f1)"
