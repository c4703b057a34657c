#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots of the window as it opens, frame included, on a private Xvfb
# with openbox: docs/screenshot.png at 96 dpi and docs/screenshot-200.png at 192 dpi, where Qt
# draws the window at twice the size.
#
#   docs/make-screenshot.sh [BUILD_DIR]
set -euo pipefail

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$REPO_ROOT/scripts/x_server.sh"
BUILD_DIR=${1:-${REGION_DEMO_BUILD_DIR:-$REPO_ROOT/build}}
PROGRAM=$BUILD_DIR/bin/region-demo

[ -x "$PROGRAM" ] || { echo "error: $PROGRAM is missing; build first" >&2; exit 1; }
for tool in Xvfb openbox xrdb xwininfo xwd /usr/bin/convert; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "error: $tool is missing (packages xvfb, openbox, x11-xserver-utils, x11-utils, x11-apps, imagemagick)" >&2
        exit 1
    }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# await SECONDS COMMAND...: runs the command until it succeeds, for at most that long.
await() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# shot DPI FILE
shot() {
    local dpi=$1 out=$2 display
    start_x_server "$WORK/xvfb.log" Xvfb -screen 0 1280x1024x24 -noreset -nolisten tcp \
        || { echo "error: Xvfb did not start:" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
    PIDS+=("$X_SERVER_PID")
    display=$X_DISPLAY
    echo "Xft.dpi: $dpi" | DISPLAY=$display xrdb -nocpp -merge
    DISPLAY=$display openbox >/dev/null 2>&1 &
    PIDS+=($!)
    await 10 sh -c "DISPLAY=$display xwininfo -root -tree | grep -q Openbox"
    env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_ENABLE_HIGHDPI_SCALING \
        DISPLAY=$display QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$PROGRAM" >/dev/null 2>&1 &
    PIDS+=($!)
    local client frame parent
    await 20 sh -c "DISPLAY=$display xwininfo -root -tree | grep -q 'リージョンの結合'"
    client=$(DISPLAY=$display xwininfo -root -tree | grep 'リージョンの結合' | head -1 | awk '{print $1}')
    # openbox reparents the client into its frame: the frame is the ancestor just below the root.
    frame=$client
    while parent=$(DISPLAY=$display xwininfo -children -id "$frame" |
            grep 'Parent window id:') && [[ $parent != *"(the root window)"* ]]; do
        frame=$(awk '{print $4}' <<<"$parent")
    done
    # The first paints and the window manager's placement settle quickly; a second of quiet
    # covers them on a busy machine too.
    sleep 1
    local geometry x y w h
    geometry=$(DISPLAY=$display xwininfo -id "$frame")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
    w=$(awk '/Width:/ {print $2}' <<<"$geometry")
    h=$(awk '/Height:/ {print $2}' <<<"$geometry")
    DISPLAY=$display xwd -root -silent >"$WORK/root.xwd"
    /usr/bin/convert "xwd:$WORK/root.xwd" -crop "${w}x${h}+${x}+${y}" +repage -strip "png:$out"
    echo "$out: ${w}x${h} at ${dpi} dpi"
}

shot 96 "$REPO_ROOT/docs/screenshot.png"
shot 192 "$REPO_ROOT/docs/screenshot-200.png"
