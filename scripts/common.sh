# SPDX-License-Identifier: MIT
# Shared by the README's commands: install what is missing, then configure and build.
# Sourced, not run.

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${REGION_DEMO_BUILD_DIR:-$REPO_ROOT/build}
# The one LLVM that the checks and the fuzz target use on every release (scripts/packages.txt).
LLVM_BIN=/usr/lib/llvm-19/bin

# This machine's Debian release by its code name (bookworm, trixie).
debian_release() {
    (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# wanted_packages RELEASE GROUP...: the names that scripts/packages.txt lists in those groups for
# that release, one per line.
wanted_packages() {
    local release=$1
    shift
    awk -v release="$release" -v groups=" $* " '
        /^[ \t]*(#|$)/ { next }
        /^\[/ { group = substr($1, 2, length($1) - 2); next }
        index(groups, " " group " ") && (NF == 1 || $2 == release) { print $1 }
    ' "$REPO_ROOT/scripts/packages.txt"
}

# apt_archive_uris: the Debian archive's addresses as this machine's apt sources give them, in
# either format: the one that serves this release's main suite, and the one that serves its
# security updates (empty where none does), on one line.
apt_archive_uris() {
    local host_release
    host_release=$(debian_release)
    {
        # Either kind of file may be missing; under set -e that must not end the listing.
        cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true
        echo
        sed -n -E 's/^deb[ \t]+(\[[^]]*\][ \t]+)?([^ \t]+)[ \t]+([^ \t]+).*/URIs: \2\nSuites: \3\n/p' \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true
    } | awk -v host="$host_release" '
        function take() {
            n = split(suites, s, " ")
            for (i = 1; i <= n; i++) {
                if (s[i] == host && !archive) archive = uri
                if (s[i] == host "-security" && !security) security = uri
            }
            uri = ""; suites = ""
        }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
        /^[ \t]*$/ { take() }
        END { take(); print archive, security }'
}

# root_sources RELEASE: mmdebstrap's source lines for a root of RELEASE from the archive that this
# machine's apt sources name, one per line; nothing where no source serves this release.
root_sources() {
    local archive security
    read -r archive security <<<"$(apt_archive_uris)"
    [ -n "$archive" ] || return 0
    echo "deb $archive $1 main"
    echo "deb $archive $1-updates main"
    [ -z "$security" ] || echo "deb $security $1-security main"
}

# install_missing_packages GROUP...: installs those groups' packages that are missing.
install_missing_packages() {
    local release pkg missing=()
    release=$(debian_release)
    case $release in
    bookworm | trixie) ;;
    *)
        echo "warning: this is not Debian 12 or 13 (/etc/os-release says '${release:-nothing}');" \
            "installing the Debian 13 names" >&2
        release=trixie
        ;;
    esac
    for pkg in $(wanted_packages "$release" "$@"); do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "error: these packages are missing and there is no sudo to install them: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The groups of scripts/packages.txt that the whole suite needs, and the options of a build folder
# that holds all of it (the benchmark too, which a plain configure leaves out): the README's test
# command and the scripts that build from the same folder configure it alike.
ALL_PACKAGE_GROUPS=(build run package test)
FULL_BUILD_OPTIONS=(-DBUILD_TESTING=ON -DREGION_DEMO_TESTS=all -DREGION_DEMO_BENCH=ON)

# build_project [CMAKE_OPTION...] [-- TARGET...]: configures BUILD_DIR as a Release build with
# those options and builds the targets, or everything when none is named.
build_project() {
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake -S "$REPO_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}
