#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything (Release) and runs both benchmarks: one frame's paint against its peers and
# the floor, and with each fast path switched off in turn, then start-up time, peak memory and
# key-to-screen time against the same window written directly with Qt Widgets. Writes their tables, with the machine they ran on, to
# docs/benchmark-results.md (or to the file REGION_DEMO_BENCH_RESULTS names), which
# docs/benchmarks.md links: the figures there come from a run, never from a hand.
#
#   bench/run.sh [region-demo-bench options, e.g. --benchmark_filter=324x236]
#
# Builds into build/ unless REGION_DEMO_BUILD_DIR names another folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

RESULTS=${REGION_DEMO_BENCH_RESULTS:-$REPO_ROOT/docs/benchmark-results.md}

install_missing_packages "${ALL_PACKAGE_GROUPS[@]}"
build_project "${FULL_BUILD_OPTIONS[@]}"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# The paint benchmark into $WORK/NAME: REPETITIONS of at least MIN_TIME seconds each, taken in
# random order across all benchmarks, so that a slow spell of the machine touches every peer
# alike and repetition k of every benchmark runs in the same round, which the goals compare pair
# by pair. The benchmark is single-threaded, so two cores are enough.
run_paint_benchmark() {
    local name=$1 repetitions=$2 min_time=$3
    shift 3
    "$BUILD_DIR/bin/region-demo-bench" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_min_time="$min_time" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_color=false \
        "$@" | tee "$WORK/$name"
}

# Eleven repetitions of at least 80 ms each; the whole run stays under ten minutes.
run_paint_benchmark paint 11 0.08 "$@"
echo
# What each fast path gains: the same rows with one path switched off, five repetitions each,
# which is enough to tell a gain of 5 % from none.
REGION_DEMO_BENCH_PATHS=1 run_paint_benchmark paths 5 0.02 "$@"
echo
"$REPO_ROOT/bench/startup.sh" "$BUILD_DIR" | tee "$WORK/startup"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The machine, as far as a reader needs it to weigh the figures.
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
mhz=$(awk -F': ' '/^cpu MHz/ {printf "%.0f MHz", $2; exit}' /proc/cpuinfo)
memory=$(awk '/^MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)
os=$(. /etc/os-release && echo "$PRETTY_NAME")
qt=$(dpkg-query -W -f='${Version}' libqt6gui6 2>/dev/null || echo unknown)
compiler=$(c++ --version | head -n 1)
commit=$(git -C "$REPO_ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$REPO_ROOT" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    commit="$commit with uncommitted changes"
fi

{
    echo "# Benchmark results"
    echo
    echo "Written by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'); do not edit by hand."
    echo "[docs/benchmarks.md](benchmarks.md) says what each row measures and what the goals are."
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| Commit | $commit |"
    echo "| Processor | $cpu, $(nproc) logical cores, $mhz |"
    echo "| Memory | $memory |"
    echo "| System | $os, Linux $(uname -r) |"
    echo "| Qt | $qt |"
    echo "| Compiler | $compiler |"
    echo "| Load average (1, 5, 15 min) | $load_before before, $load_after after |"
    echo "| Options | ${*:-none} |"
    echo
    echo "## Paint, one frame"
    echo
    echo '```'
    sed -n '/^Medians, microseconds/,$p' "$WORK/paint"
    echo '```'
    echo
    echo "## Fast paths, each switched off"
    echo
    echo '```'
    sed -n '/^Fast paths: the time/,$p' "$WORK/paths"
    echo '```'
    echo
    echo "## Start-up, memory and key to screen"
    echo
    echo '```'
    cat "$WORK/startup"
    echo '```'
} >"$RESULTS"
echo
echo "Wrote $RESULTS"
