#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up time and peak memory of region-demo against region-demo-minimal-window, a Qt Widgets
# program that only shows an empty window of the same client size (334 x 421), and against the
# same window showing one line of Japanese text (--label), which loads fontconfig and a font as
# every window with text must.
#
#   bench/startup.sh [BUILD_DIR] [RUNS]
#
# Each run starts the program on a private Xvfb (no window manager) under /usr/bin/time -v.
# first-paint-probe takes the time from the start of the process until the window's first
# finished paint is on the X server's screen: for region-demo, the sky blue of the ellipse in
# the panel; for the minimal program, the window's background colour. It then closes the window
# as a window manager would, and time -v reports the peak resident memory of the whole run.
# Prints the medians, the ratios against both and whether each ratio stays within 1.2.
set -euo pipefail

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-${REGION_DEMO_BUILD_DIR:-$REPO_ROOT/build}}
RUNS=${2:-15}
BIN=$BUILD_DIR/bin
GOAL=1.2

for tool in region-demo region-demo-minimal-window first-paint-probe; do
    if [ ! -x "$BIN/$tool" ]; then
        echo "error: $BIN/$tool is missing; build first (bench/run.sh builds everything)" >&2
        exit 1
    fi
done
for tool in Xvfb /usr/bin/time; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "error: $tool is missing (see scripts/packages.txt)" >&2
        exit 1
    fi
done

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# A black root window, so that no window shows either expected colour before it is painted.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
done
if [ ! -s "$WORK/display" ]; then
    echo "error: Xvfb did not start:" >&2
    cat "$WORK/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$(cat "$WORK/display")
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The panel sits at (5, 180) in the client area; its ellipse is filled sky blue around
# (212, 100) of the panel. The minimal window is one plain background.
probe_demo=(334x421 217,280 87CEEB -- /usr/bin/time -v -o "$WORK/time" "$BIN/region-demo")
probe_minimal=(334x421 167,210 EFEFEF -- /usr/bin/time -v -o "$WORK/time" "$BIN/region-demo-minimal-window")
probe_label=(334x421 167,210 EFEFEF -- /usr/bin/time -v -o "$WORK/time" "$BIN/region-demo-minimal-window" --label)

# Runs one probe and appends "milliseconds kilobytes" to the named file.
measure() {
    local out=$1
    shift
    local ms
    ms=$("$BIN/first-paint-probe" "$@")
    local kb
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time")
    echo "$ms $kb" >>"$out"
}

# One run of each first, uncounted, so that both start from warm file caches.
measure "$WORK/warmup" "${probe_demo[@]}"
measure "$WORK/warmup" "${probe_minimal[@]}"
measure "$WORK/warmup" "${probe_label[@]}"
for _ in $(seq "$RUNS"); do
    measure "$WORK/demo" "${probe_demo[@]}"
    measure "$WORK/minimal" "${probe_minimal[@]}"
    measure "$WORK/label" "${probe_label[@]}"
done

median() {  # column of a file
    sort -g -k"$2","$2" "$1" | awk -v c="$2" '{v[NR] = $c} END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

demo_ms=$(median "$WORK/demo" 1)
minimal_ms=$(median "$WORK/minimal" 1)
demo_kb=$(median "$WORK/demo" 2)
minimal_kb=$(median "$WORK/minimal" 2)
label_ms=$(median "$WORK/label" 1)
label_kb=$(median "$WORK/label" 2)

echo "Start-up to the first finished paint, and peak memory (medians of $RUNS runs each, Xvfb)"
printf '%-28s %12s %14s\n' program "first paint" "peak RSS"
printf '%-28s %9s ms %11s KB\n' region-demo "$demo_ms" "$demo_kb"
printf '%-28s %9s ms %11s KB\n' region-demo-minimal-window "$minimal_ms" "$minimal_kb"
printf '%-28s %9s ms %11s KB\n' "  ... --label" "$label_ms" "$label_kb"
ratios() {  # name, its time and memory
    awk -v n="$1" -v a="$demo_ms" -v b="$2" -v c="$demo_kb" -v d="$3" -v g="$GOAL" 'BEGIN {
        t = a / b; m = c / d
        printf "start-up  region-demo / %-15s = %.3f  (goal <= %.1f)  %s\n", n, t, g, (t <= g) ? "PASS" : "FAIL"
        printf "memory    region-demo / %-15s = %.3f  (goal <= %.1f)  %s\n", n, m, g, (m <= g) ? "PASS" : "FAIL"
    }'
}
ratios minimal "$minimal_ms" "$minimal_kb"
ratios "minimal --label" "$label_ms" "$label_kb"
