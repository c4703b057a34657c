#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Redraws the README's gallery with the render tool of a finished build:
#   docs/make-gallery.sh [BUILD_DIR]    (default: build)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
render=$build/bin/region-demo-render
out=$repo/docs/gallery

if [ ! -x "$render" ]; then
    echo "error: $render not found; build the project first" >&2
    exit 1
fi
mkdir -p "$out"

names=(ellipse rectangle union intersect exclude xor complement)
for choice in "${!names[@]}"; do
    "$render" --combine "$choice" --output "$out/combine-$choice-${names[$choice]}.png"
done
"$render" --combine 5 --angle 30 --all-objects --output "$out/xor-30-all-objects.png"
"$render" --combine 5 --angle 30 --output "$out/xor-30-region-only.png"
