#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's test command in a new, clean root of another Debian release, as on a fresh
# machine of that release:
#
#   scripts/test-in-root.sh bookworm|trixie|other [ctest option...]
#
# "other" is the release that this machine does not run: Debian 13 on a Debian 12 machine, and
# Debian 12 on any other.
# The root is made anew each time with mmdebstrap from the Debian archive that this machine's apt
# sources name, with nothing in it but apt: scripts/test.sh installs everything the suite needs,
# then builds and runs it there, on a copy of this tree (its commits and the files that git does
# not ignore). The suite runs in namespaces of its own: it sees none of this machine's processes
# or temporary files, and the root's mounts go away with it. The options go to
# scripts/test.sh; REGION_DEMO_TEST_PASSES=release leaves its sanitizer pass out. Needs root.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
    echo "usage: $0 bookworm|trixie|other [ctest option...]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
release=$1
shift
if [ "$release" = other ]; then
    if [ "$(debian_release)" = bookworm ]; then
        release=trixie
    else
        release=bookworm
    fi
fi
case $release in
bookworm | trixie) ;;
*) usage ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "error: making and entering a root needs root: run this with sudo" >&2
    exit 1
fi

install_missing_packages root

sources=()
while read -r line; do [ -z "$line" ] || sources+=("$line"); done <<<"$(root_sources "$release")"
if [ ${#sources[@]} -eq 0 ]; then
    echo "error: no apt source of this machine serves $(debian_release)'s main suite;" \
        "the root is made from the same archive" >&2
    exit 1
fi

roots=${REGION_DEMO_ROOTS_DIR:-/var/tmp/region-demo-roots}
root=$roots/$release
if [ -e "$root" ]; then
    if grep -q " $root[/ ]" /proc/self/mountinfo; then
        echo "error: something is still mounted under $root: unmount it first" >&2
        exit 1
    fi
    rm -rf --one-file-system "$root"
fi
mkdir -p "$roots"

echo "Making a $release root in $root"
mmdebstrap --quiet --variant=apt "$release" "$root" "${sources[@]}"

# The tree as it stands, uncommitted changes included, without what git ignores (the build
# folders); its history comes along for the tests that build clones of the last commit.
mkdir "$root/src"
(
    cd "$REPO_ROOT"
    { git ls-files -z --cached --others --exclude-standard; printf '.git\0'; } \
        | tar --null --files-from=- --create --file=-
) | tar --extract --file=- --directory="$root/src"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# In a mount namespace of its own, so that every mount below ends with the run, and in a PID
# namespace, so that the suite sees no process of this machine (a screen reader of the user's, a
# display server) and none outlives it. The suite keeps the machine's network: the package's test
# installs it on a bare root from the archive.
export root passes=${REGION_DEMO_TEST_PASSES:-}
status=0
unshare --mount --pid --fork --propagation private -- bash -euo pipefail -c '
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 REGION_DEMO_TEST_PASSES="$passes" /src/scripts/test.sh "$@"
' bash "$@" || status=$?
echo "The suite on $release ended with status $status (the root stays in $root until the next run)"
exit "$status"
