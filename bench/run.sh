#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything (Release) and runs both benchmarks: one frame's paint against its peers and
# the floor, then start-up time, peak memory and key-to-screen time against the same window
# written directly with Qt Widgets.
#
#   bench/run.sh [region-demo-bench options, e.g. --benchmark_filter=324x236]
#
# Builds into build/ unless REGION_DEMO_BUILD_DIR names another folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

install_missing_packages
build_project

# Eleven repetitions of at least 80 ms each, taken in random order across all benchmarks, so
# that a slow spell of the machine touches every peer alike; the whole run stays under ten
# minutes, and the benchmark is single-threaded, so two cores are enough.
"$BUILD_DIR/bin/region-demo-bench" \
    --benchmark_repetitions=11 \
    --benchmark_min_time=0.08 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    "$@"
echo
"$REPO_ROOT/bench/startup.sh" "$BUILD_DIR"
