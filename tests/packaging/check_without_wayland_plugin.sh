#!/bin/bash
# SPDX-License-Identifier: MIT
# check_without_wayland_plugin.sh PROGRAM QT_PLUGIN_DIR: the package only recommends Qt's
# Wayland platform. Without it, on a headless weston with Xwayland, PROGRAM opens its window on
# Xwayland where DISPLAY names it, and ends on a signal with status 0; where DISPLAY is not set
# it says in one line what is missing and ends with status 1.
set -euo pipefail
program=$1 qt_plugins=$2
wait_seconds=20

for tool in weston Xwayland xwininfo; do
    command -v "$tool" >/dev/null \
        || { echo "error: $tool is missing: install the packages in scripts/packages.txt" >&2; exit 1; }
done
[ -d "$qt_plugins/platforms" ] || { echo "error: no Qt plugin folder at $qt_plugins" >&2; exit 1; }

work=$(mktemp -d)
weston_pid=
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$weston_pid" ] || { kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; } || true
    rm -rf "$work"
}
trap cleanup EXIT

# A copy of the program with a qt.conf beside it that points Qt at a plugin folder holding all
# of the system's plugins but the Wayland platform and its helpers, as a system without
# qt6-wayland has them.
app=$work/app
mkdir -p "$app/plugins/platforms"
cp "$program" "$app/region-demo"
printf '[Paths]\nPlugins=plugins\n' >"$app/qt.conf"
for folder in "$qt_plugins"/*/; do
    name=$(basename "$folder")
    case $name in platforms | wayland-*) continue ;; esac
    ln -s "$folder" "$app/plugins/$name"
done
for plugin in "$qt_plugins"/platforms/*.so; do
    case $(basename "$plugin") in libqwayland-*) continue ;; esac
    ln -s "$plugin" "$app/plugins/platforms/"
done

# The compositor, in a runtime folder of its own; its Xwayland takes the first free display.
# weston puts the display's socket in /tmp/.X11-unix but does not make that folder, which an X
# server makes and a booted system has (systemd-tmpfiles' x11.conf); a fresh /tmp lacks it
# until some X server has run.
if [ ! -d /tmp/.X11-unix ]; then
    mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || [ -d /tmp/.X11-unix ] \
        || { echo "error: cannot make /tmp/.X11-unix for Xwayland's socket" >&2; exit 1; }
fi
mkdir -m 0700 "$work/runtime"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM SESSION_MANAGER
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
socket=wayland-without-plugin
weston --backend=headless-backend.so --use-pixman --xwayland --idle-time=0 --socket="$socket" \
    --width=800 --height=600 --log="$work/weston.log" &
weston_pid=$!
display=
for _ in $(seq $((wait_seconds * 10))); do
    # The log may not exist yet.
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" \
        2>/dev/null || true)
    [ -n "$display" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$display" ]; then
    cat "$work/weston.log" >&2 || true
    echo "error: weston started no Xwayland" >&2
    exit 1
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A Wayland session whose Xwayland DISPLAY names: the window opens on Xwayland.
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=$socket
DISPLAY=$display "$app/region-demo" 2>"$work/with-x.err" &
program_pid=$!
mapped=
for _ in $(seq $((wait_seconds * 10))); do
    if xwininfo -display "$display" -root -tree 2>/dev/null | grep -qF '("region-demo" "region-demo")'; then
        mapped=yes
        break
    fi
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -n "$mapped" ]; then
    kill -TERM "$program_pid"
    status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "region-demo on Xwayland ended on SIGTERM with status $status"
else
    fail "region-demo opened no window on Xwayland ($display)"
fi
program_pid=
echo "With DISPLAY=$display, region-demo said:"
cat "$work/with-x.err"

# No X display: one line that names what is missing.
status=0
timeout "$wait_seconds" env -u DISPLAY "$app/region-demo" 2>"$work/without-x.err" || status=$?
echo "Without DISPLAY, region-demo said:"
cat "$work/without-x.err"
[ "$status" -eq 1 ] || fail "region-demo without DISPLAY ended with status $status, not 1"
[ "$(wc -l <"$work/without-x.err")" -eq 1 ] || fail "region-demo did not say it in one line"
grep -q 'qt6-wayland' "$work/without-x.err" || fail "the message does not name qt6-wayland"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "All checks passed"
