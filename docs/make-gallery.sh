#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Redraws the README's gallery, as docs/gallery.txt lists it, with the render tool of a finished
# build:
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

while read -r name arguments; do
    case $name in '' | '#'*) continue ;; esac
    read -r -a args <<<"$arguments"
    "$render" "${args[@]}" --output "$out/$name"
done <"$repo/docs/gallery.txt"
