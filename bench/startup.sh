#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up time, peak memory and the time from a key press to the changed picture of
# region-demo against region-demo-native, the same window written directly with Qt Widgets and
# QPainter (same controls, texts, places, font and icon; the panel paints the scene with
# QPainterPath's set operations). region-demo-minimal-window, an empty window of the same client
# size, shows the least any Qt Widgets window costs.
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [KEYS]
#
# Each run starts one program on a private Xvfb (no window manager) under /usr/bin/time -v;
# the runs take turns (region-demo, region-demo-native, the empty window, region-demo, ...)
# so that a slow spell of the machine touches all of them alike. first-paint-probe takes the
# time from the start of the process until the window's first finished paint is on the X
# server's screen: the sky blue of the ellipse in the panel, or the empty window's background.
# For the two full windows it then gives the window the keyboard focus and times KEYS presses
# of the Right arrow on the slider, each from the press until the panel's pixels change (the
# fill turns by one degree). Then it closes the window as a window manager would, and time -v
# reports the peak resident memory of the whole run. Prints the medians (of all key presses for
# the key times), and for each goal the median of the ratios of the interleaved pairs (run k of
# region-demo against run k of region-demo-native), with their spread over the pairs: a slow
# spell of the machine then moves one pair's ratio, not the verdict. The goals are parity with
# the same window written directly in Qt: start-up, peak memory and key to screen each at most
# region-demo-native's.
#
# Both programs talk to one private session bus that the script starts for the run, so that
# neither autolaunches a bus of its own (which dbus-x11 makes them do without an address, at a
# cost larger than the programs') and both see the same one. The rest of the environment reaches
# both as it is: QT_ENABLE_HIGHDPI_SCALING=0 or =1, say, compares both with Qt's scaling off or
# on.
set -euo pipefail

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$REPO_ROOT/scripts/x_server.sh"
BUILD_DIR=${1:-${REGION_DEMO_BUILD_DIR:-$REPO_ROOT/build}}
RUNS=${2:-21}
KEYS=${3:-10}
BIN=$BUILD_DIR/bin
STARTUP_GOAL=1.0
MEMORY_GOAL=1.0
KEY_GOAL=1.0

for tool in region-demo region-demo-native region-demo-minimal-window first-paint-probe; do
    if [ ! -x "$BIN/$tool" ]; then
        echo "error: $BIN/$tool is missing; build first (bench/run.sh builds everything)" >&2
        exit 1
    fi
done
for tool in Xvfb /usr/bin/time dbus-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "error: $tool is missing (see scripts/packages.txt)" >&2
        exit 1
    fi
done
case "$RUNS$KEYS" in
*[!0-9]*) echo "error: RUNS and KEYS are counts, e.g. bench/startup.sh build 21 10" >&2; exit 2 ;;
esac

# Where it may, the whole measurement runs at a raised priority, so that other work on the
# machine takes less time from the X server, the probe and the programs.
PRIORITY=()
if nice -n -10 true 2>/dev/null; then PRIORITY=(nice -n -10); fi

WORK=$(mktemp -d)
XVFB_PID=
BUS_PID=
cleanup() {
    if [ -n "$BUS_PID" ]; then kill "$BUS_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# A black root window, so that no window shows either expected colour before it is painted;
# no reset of the server whenever the last program has gone, which a probe starting at that
# moment could not connect through.
if ! start_x_server "$WORK/xvfb.log" "${PRIORITY[@]}" Xvfb -screen 0 1280x1024x24 -br -noreset \
    -nolisten tcp; then
    echo "error: Xvfb did not start:" >&2
    cat "$WORK/xvfb.log" >&2
    exit 1
fi
XVFB_PID=$X_SERVER_PID
export DISPLAY=$X_DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# One session bus for the whole run, the same for every program.
if ! dbus-daemon --session --address="unix:path=$WORK/bus" --fork --print-pid=3 \
    3>"$WORK/bus.pid" 2>"$WORK/bus.log"; then
    echo "error: the private session bus did not start:" >&2
    cat "$WORK/bus.log" >&2
    exit 1
fi
BUS_PID=$(cat "$WORK/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/bus

# The panel is the rectangle at (5, 180) of 324 x 236 in the client area; its ellipse is filled
# sky blue around (212, 100) of the panel. The empty window is one plain background.
keys=(--keys "$KEYS:5,180,324x236")
probe_demo=("${keys[@]}" 334x421 217,280 87CEEB -- /usr/bin/time -v -o "$WORK/time" "$BIN/region-demo")
probe_native=("${keys[@]}" 334x421 217,280 87CEEB -- /usr/bin/time -v -o "$WORK/time" "$BIN/region-demo-native")
probe_minimal=(334x421 167,210 EFEFEF -- /usr/bin/time -v -o "$WORK/time" "$BIN/region-demo-minimal-window")

# Runs one probe; appends "milliseconds kilobytes key-median" to NAME (key-median 0 where no key
# was timed) and each key's milliseconds, one a line, to NAME.keys.
measure() {
    local out=$1
    shift
    local line
    line=$("${PRIORITY[@]}" "$BIN/first-paint-probe" "$@")
    local kb
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time")
    local fields
    read -r -a fields <<<"$line"
    local key=0
    if [ "${#fields[@]}" -gt 1 ]; then
        key=$(printf '%s\n' "${fields[@]:1}" | sort -g | awk '{v[NR] = $1} END {
            if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    fi
    echo "${fields[0]} $kb $key" >>"$out"
    for ms in "${fields[@]:1}"; do echo "$ms" >>"$out.keys"; done
}

# One run of each first, uncounted, so that all start from warm file caches.
measure "$WORK/warmup" "${probe_demo[@]}"
measure "$WORK/warmup" "${probe_native[@]}"
measure "$WORK/warmup" "${probe_minimal[@]}"
for _ in $(seq "$RUNS"); do
    measure "$WORK/demo" "${probe_demo[@]}"
    measure "$WORK/native" "${probe_native[@]}"
    measure "$WORK/minimal" "${probe_minimal[@]}"
done

median() {  # column of a file
    sort -g -k"$2","$2" "$1" | awk -v c="$2" '{v[NR] = $c} END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

demo_ms=$(median "$WORK/demo" 1)
demo_kb=$(median "$WORK/demo" 2)
demo_key=$(median "$WORK/demo.keys" 1)
native_ms=$(median "$WORK/native" 1)
native_kb=$(median "$WORK/native" 2)
native_key=$(median "$WORK/native.keys" 1)
minimal_ms=$(median "$WORK/minimal" 1)
minimal_kb=$(median "$WORK/minimal" 2)

echo "Start-up to the first finished paint, peak memory and key press to changed picture"
echo "(medians of $RUNS interleaved runs, $KEYS key presses each; Xvfb; one private session bus;" \
    "QT_ENABLE_HIGHDPI_SCALING ${QT_ENABLE_HIGHDPI_SCALING-unset})"
printf '%-28s %12s %14s %15s\n' program "first paint" "peak RSS" "key to screen"
printf '%-28s %9s ms %11s KB %12s ms\n' region-demo "$demo_ms" "$demo_kb" "$demo_key"
printf '%-28s %9s ms %11s KB %12s ms\n' region-demo-native "$native_ms" "$native_kb" "$native_key"
printf '%-28s %9s ms %11s KB %15s\n' region-demo-minimal-window "$minimal_ms" "$minimal_kb" "-"
echo
echo "Goals, on the median of the $RUNS pairs' ratios (region-demo / region-demo-native of the"
echo "same turn), with the quartiles and the extremes of the ratios over the pairs:"
# Column c of region-demo's runs over column c of region-demo-native's, pair by pair.
goal() {
    local what=$1 column=$2 limit=$3
    paste -d' ' "$WORK/demo" "$WORK/native" | awk -v c="$column" -v n=3 '{print $c / $(c + n)}' \
        | sort -g | awk -v what="$what" -v limit="$limit" '{v[NR] = $1} END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            lo = v[int((NR - 1) / 4) + 1]; hi = v[NR - int((NR - 1) / 4)]
            printf "%-14s %.3f  (quartiles %.3f..%.3f, range %.3f..%.3f; goal <= %s)  %s\n",
                what, m, lo, hi, v[1], v[NR], limit, (m <= limit) ? "PASS" : "FAIL"
        }'
}
goal start-up 1 "$STARTUP_GOAL"
goal memory 2 "$MEMORY_GOAL"
goal "key to screen" 3 "$KEY_GOAL"
