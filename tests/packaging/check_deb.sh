#!/bin/bash
# SPDX-License-Identifier: MIT
# check_deb.sh DEB METAINFO: checks what the Debian package holds and says about itself: its
# control fields, its exact file list, and the files themselves once unpacked.
set -euo pipefail
deb=$1 metainfo=$2

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

# Control fields. Depends holds what dpkg-shlibdeps found (Qt Widgets, the C library) and what
# the window loads at run time without linking it: the X11 platform plugin and the font. The
# Wayland plugin is a Recommends: without it Qt takes X11, through Xwayland on a Wayland desktop.
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = region-demo ] || fail "the package is not named region-demo"
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{ print $1 }')
for wanted in fonts-ipafont-gothic qt6-qpa-plugins libqt6widgets6 libc6; do
    grep -qx "$wanted" <<<"$depends" || fail "Depends lacks $wanted"
done
! grep -qx qt6-wayland <<<"$depends" || fail "Depends names qt6-wayland, which is only recommended"
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] || fail "Recommends is not qt6-wayland"
description_lines=$(dpkg-deb -f "$deb" Description | wc -l)
[ "$description_lines" -ge 3 ] || fail "the description has no extended part"

# The file list, exactly: a file missing or one installed by mistake both show here.
expected_files=$(sort <<'LIST'
./usr/bin/region-demo
./usr/bin/region-demo-render
./usr/share/applications/region-demo.desktop
./usr/share/doc/region-demo/changelog.gz
./usr/share/doc/region-demo/copyright
./usr/share/icons/hicolor/16x16/apps/region-demo.png
./usr/share/icons/hicolor/24x24/apps/region-demo.png
./usr/share/icons/hicolor/32x32/apps/region-demo.png
./usr/share/icons/hicolor/48x48/apps/region-demo.png
./usr/share/icons/hicolor/256x256/apps/region-demo.png
./usr/share/man/man1/region-demo-render.1.gz
./usr/share/man/man1/region-demo.1.gz
./usr/share/metainfo/org.example.region_demo.metainfo.xml
LIST
)
dpkg-deb -c "$deb"
actual_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$actual_files" != "$expected_files" ]; then
    fail "the package's files differ from the expected list:"
    diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
fi
bad_modes=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($1 ~ /^d/ && $1 != "drwxr-xr-x") { print }')
[ -z "$bad_modes" ] || fail "entries not owned by root or directories not 0755:
$bad_modes"

# The programs: stripped and without RUNPATH or RPATH, so they load Qt from the system only.
for program in "$unpacked"/usr/bin/*; do
    name=${program#"$unpacked"}
    if readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)'; then
        fail "$name carries a library search path"
    fi
    file -b "$program" | grep -q ', stripped' || fail "$name is not stripped"
    # What Debian's hardening gives a program: the stack protector's canary check, a
    # position-independent executable, read-only relocations all bound at load; and the
    # compilers' notes stripped. grep reads to the end rather than -q: under pipefail, a grep
    # that leaves at the first match kills the lister with SIGPIPE and fails a check that held.
    nm -D "$program" | grep -w __stack_chk_fail >/dev/null || fail "$name has no stack protector"
    readelf -h "$program" | grep 'Type: *DYN' >/dev/null || fail "$name is not position-independent"
    readelf -d "$program" | grep 'Flags: .*PIE' >/dev/null || fail "$name is not a PIE"
    readelf -d "$program" | grep 'BIND_NOW' >/dev/null \
        || fail "$name does not bind its symbols at load"
    readelf -lW "$program" | grep GNU_RELRO >/dev/null || fail "$name has no read-only relocations"
    ! readelf -SW "$program" | grep -qF ' .comment ' || fail "$name keeps its .comment section"
done
# _FORTIFY_SOURCE: the render tool's printf calls become the checked ones. The window's program
# makes no call that the option checks.
nm -D "$unpacked/usr/bin/region-demo-render" | grep -E '__[a-z_]+_chk\b' | grep -qv __stack_chk_fail \
    || fail "region-demo-render calls no checked buffer function: is _FORTIFY_SOURCE set?"

# Compressed files: whole, and compressed with -n (no file name, no time stamp in the header).
while IFS= read -r gz; do
    name=${gz#"$unpacked"}
    gzip -t "$gz" || fail "$name is not a whole gzip file"
    read -r -a header < <(od -An -tx1 -j3 -N5 "$gz")
    [ "${header[*]}" = "00 00 00 00 00" ] || fail "$name has a name or a time stamp in its header"
done < <(find "$unpacked" -name '*.gz')

# The manual pages render without a warning from man or groff.
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
    warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "${page#"$unpacked"}: $warnings"
done

# The changelog parses and names the package's own version; the copyright file is in the
# machine-readable format.
docdir=$unpacked/usr/share/doc/region-demo
gzip -dc "$docdir/changelog.gz" >"$unpacked/changelog"
changelog_version=$(dpkg-parsechangelog -l "$unpacked/changelog" -S Version)
package_version=$(dpkg-deb -f "$deb" Version)
[ "$changelog_version" = "$package_version" ] \
    || fail "the changelog's version $changelog_version is not the package's $package_version"
head -n 1 "$docdir/copyright" \
    | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"

# The icons are PNG images of their directories' sizes.
for icon in "$unpacked"/usr/share/icons/hicolor/*/apps/region-demo.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file -b "$icon" | grep -q "^PNG image data, ${size%x*} x ${size#*x}," \
        || fail "${icon#"$unpacked"} is not a ${size} PNG image"
done

# The metainfo is the source's, validates together with the installed desktop entry, and names
# exactly the programs the package installs.
installed_metainfo=$unpacked/usr/share/metainfo/$(basename "$metainfo")
cmp "$metainfo" "$installed_metainfo" || fail "the installed metainfo differs from $metainfo"
appstreamcli validate-tree --no-net --explain "$unpacked" || fail "appstreamcli validate-tree"
provided=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$installed_metainfo" | sort)
installed=$(ls "$unpacked/usr/bin" | sort)
[ "$provided" = "$installed" ] \
    || fail "the metainfo provides '$(echo $provided)' but the package installs '$(echo $installed)'"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "All checks passed"
