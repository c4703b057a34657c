#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the fuzz target's seed corpus (tests/fuzz/corpus/gdiplus/), byte by byte as gdiplus_fuzzer.cpp
# reads it: three bytes for the device and the painter, then calls, each an opcode and its
# arguments. Numbers: 0x50 + v is the small integer v, 0x80 lo hi a 16-bit value (a REAL in
# quarters), below 0x20 an entry of the target's tables of extreme values.
set -euo pipefail
corpus=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus/gdiplus
mkdir -p "$corpus"

seed() {
    local name=$1
    shift
    local bytes
    bytes=$(printf '\\x%s' "$@")
    printf "%b" "$bytes" >"$corpus/$name"
}

# The panel's scene as the program paints it at its first size, 324x236: xor, turned by 30
# degrees, only the region turned.
scene=(
    00 00 00                          # CreateFromHDC(dc, graphics 0)
    09 00 51 50 00                    # CreatePen1(black, 1, UnitWorld, pen 0)
    0D 01 00                          # CreateSolidFill(sky blue, brush 0)
    0F 50 00                          # CreatePath(FillModeAlternate, path 0)
    11 00 80 88 02 80 10 01 80 90 01 80 90 01  # AddPathEllipse(path 0, 162, 68, 100, 100)
    13 00 00                          # CreateRegionPath(path 0, region 0)
    16 00 00 16 15 14 13 53           # CombineRegionRectI(region 0, {162, 118, 100, 50}, Xor)
    18 00                             # CreateMatrix(matrix 0)
    1A 00 80 88 02 80 D8 01 50        # TranslateMatrix(matrix 0, 162, 118, Prepend)
    1B 00 6E 50                       # RotateMatrix(matrix 0, 30, Prepend)
    1A 00 80 78 FD 80 28 FE 50        # TranslateMatrix(matrix 0, -162, -118, Prepend)
)
region_only=(
    17 00 00                          # TransformRegion(region 0, matrix 0)
)
all_objects=(
    02 00 00                          # SetWorldTransform(graphics 0, matrix 0)
)
outlines=(
    05 00 00 00                       # FillRegion(graphics 0, brush 0, region 0)
    04 00 54                          # SetSmoothingMode(graphics 0, AntiAlias)
    0B 00 53                          # SetPenWidth(pen 0, 3)
    06 00 00 00                       # DrawPath(graphics 0, pen 0, path 0)
    07 00 00 16 15 14 13              # DrawRectangleI(graphics 0, pen 0, 162, 118, 100, 50)
    03 00                             # ResetWorldTransform(graphics 0)
    0C 00 52                          # SetPenDashStyle(pen 0, Dot)
    0B 00 51                          # SetPenWidth(pen 0, 1)
    08 00 00 50 80 D8 01 80 10 05 80 D8 01  # DrawLine(graphics 0, pen 0, 0, 118, 324, 118)
    08 00 00 80 88 02 50 80 88 02 80 B0 03  # DrawLine(graphics 0, pen 0, 162, 0, 162, 236)
)
release=(
    01 00 0A 00 10 00 0E 00 15 00 19 00  # delete graphics, pen, path, brush, region, matrix
)

# RGB32, plain painter.
seed scene-region-only 05 00 00 "${scene[@]}" "${region_only[@]}" "${outlines[@]}" "${release[@]}"
# ARGB32 premultiplied, painter translated by whole pixels, clipped, antialiased.
seed scene-all-objects-clipped 0D 19 00 "${scene[@]}" "${all_objects[@]}" "${outlines[@]}" "${release[@]}"
# RGB16, painter translated by fractions, scaled unevenly, turned, translucent.
seed scene-rgb16-turned 1D 27 03 "${scene[@]}" "${all_objects[@]}" "${outlines[@]}" "${release[@]}"
# RGB888, whose rows are padded, on a painter turned by a quarter and mirrored.
seed scene-rgb888-mirrored 25 06 0C "${scene[@]}" "${region_only[@]}" "${outlines[@]}" "${release[@]}"
# A system clip of two rectangles, as a partly covered window gets, on ARGB32 with Source composition.
seed scene-system-clip 15 C0 20 "${scene[@]}" "${all_objects[@]}" "${outlines[@]}" "${release[@]}"

# Extreme numbers on a 4000x20 image: the widest pen, ellipses and rectangles at the ends of
# the number range, a matrix near overflow, turns by huge angles.
seed extremes 06 10 00 \
    00 00 00                          `# CreateFromHDC(dc, graphics 0)` \
    09 00 0B 50 00                    `# CreatePen1(black, FLT_MAX, UnitWorld, pen 0)` \
    09 0B 0F 50 01                    `# CreatePen1(0xFFFF0000, denormal, UnitWorld, pen 1)` \
    0D 00 00                          `# CreateSolidFill(black, brush 0)` \
    0F 50 00                          `# CreatePath(FillModeAlternate, path 0)` \
    11 00 0C 0C 0B 0B                 `# AddPathEllipse(path 0, -FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX)` \
    11 00 50 50 0F 0B                 `# AddPathEllipse(path 0, 0, 0, denormal, FLT_MAX)` \
    12 00 00 04 00                    `# GetPathWorldBoundsI(path 0, &bounds, null, pen 0)` \
    13 00 00                          `# CreateRegionPath(path 0, region 0)` \
    16 00 00 04 04 05 05 52           `# CombineRegionRectI(region 0, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, Union)` \
    14 00 05 05 05 05 01              `# CreateRegionRectI({INT_MAX, INT_MAX, INT_MAX, INT_MAX}, region 1)` \
    16 01 00 08 09 05 0C 55           `# CombineRegionRectI(region 1, {2^30, -2^30, INT_MAX, 46341}, Complement)` \
    18 00                             `# CreateMatrix(matrix 0)` \
    1A 00 1D 1E 50                    `# TranslateMatrix(matrix 0, 1e20, -1e20, Prepend)` \
    1B 00 1C 50                       `# RotateMatrix(matrix 0, 16777217, Prepend)` \
    1B 00 11 50                       `# RotateMatrix(matrix 0, 0.49999997, Prepend)` \
    1A 00 0B 0B 50                    `# TranslateMatrix(matrix 0, FLT_MAX, FLT_MAX, Prepend)` \
    17 00 00                          `# TransformRegion(region 0, matrix 0)` \
    02 00 00                          `# SetWorldTransform(graphics 0, matrix 0)` \
    05 00 00 00                       `# FillRegion(graphics 0, brush 0, region 0)` \
    05 00 00 01                       `# FillRegion(graphics 0, brush 0, region 1)` \
    06 00 00 00                       `# DrawPath(graphics 0, pen 0, path 0)` \
    07 00 01 04 04 05 05              `# DrawRectangleI(graphics 0, pen 1, INT_MIN, INT_MIN, INT_MAX, INT_MAX)` \
    03 00                             `# ResetWorldTransform(graphics 0)` \
    0C 00 52                          `# SetPenDashStyle(pen 0, Dot)` \
    08 00 00 0C 50 0B 50              `# DrawLine(graphics 0, pen 0, -FLT_MAX, 0, FLT_MAX, 0)` \
    0B 00 51                          `# SetPenWidth(pen 0, 1)` \
    08 00 00 1B 51 1A 51              `# DrawLine(graphics 0, pen 0, -2^31 - 256, 1, 2^31, 1)` \
    08 00 00 01 0F 10 09              `# DrawLine(graphics 0, pen 0, -0, denormal, -denormal, inf)`

# Null handles and out-pointers, unknown enum values, NaN, and calls outside the lifetime, on a
# 20x4000 image with a system clip.
seed invalid 07 40 00 \
    00 01 00                          `# CreateFromHDC(null, graphics 0)` \
    00 02 00                          `# CreateFromHDC(a dc whose painter is closed, graphics 0)` \
    00 03 00                          `# CreateFromHDC(a dc without painter, graphics 0)` \
    00 00 04                          `# CreateFromHDC(dc, null)` \
    00 00 00                          `# CreateFromHDC(dc, graphics 0)` \
    04 00 04                          `# SetSmoothingMode(graphics 0, INT_MIN)` \
    04 00 51                          `# SetSmoothingMode(graphics 0, 1)` \
    09 00 06 50 00                    `# CreatePen1(black, NaN, UnitWorld, pen 0)` \
    09 00 51 05 00                    `# CreatePen1(black, 1, INT_MAX, pen 0)` \
    09 00 51 50 04                    `# CreatePen1(black, 1, UnitWorld, null)` \
    09 00 51 50 00                    `# CreatePen1(black, 1, UnitWorld, pen 0)` \
    0C 00 51                          `# SetPenDashStyle(pen 0, 1)` \
    0C 00 4F                          `# SetPenDashStyle(pen 0, -1)` \
    0B 00 03                          `# SetPenWidth(pen 0, -1)` \
    0F 51 00                          `# CreatePath(1, path 0)` \
    0F 50 00                          `# CreatePath(FillModeAlternate, path 0)` \
    11 00 06 50 51 51                 `# AddPathEllipse(path 0, NaN, 0, 1, 1)` \
    11 00 50 50 03 51                 `# AddPathEllipse(path 0, 0, 0, -1, 1)` \
    12 00 07 04 04                    `# GetPathWorldBoundsI(path 0, null, null, null)` \
    13 04 00                          `# CreateRegionPath(null, region 0)` \
    14 07 00                          `# CreateRegionRectI(null, region 0)` \
    14 00 50 50 4F 51 00              `# CreateRegionRectI({0, 0, -1, 1}, region 0)` \
    14 00 50 50 51 51 00              `# CreateRegionRectI({0, 0, 1, 1}, region 0)` \
    16 00 00 50 50 51 51 50           `# CombineRegionRectI(region 0, {0, 0, 1, 1}, 0)` \
    16 00 00 50 50 51 51 56           `# CombineRegionRectI(region 0, {0, 0, 1, 1}, 6)` \
    16 00 07 51                       `# CombineRegionRectI(region 0, null, Intersect)` \
    18 00                             `# CreateMatrix(matrix 0)` \
    1A 00 50 06 50                    `# TranslateMatrix(matrix 0, 0, NaN, Prepend)` \
    1A 00 50 50 51                    `# TranslateMatrix(matrix 0, 0, 0, 1)` \
    1B 00 09 50                       `# RotateMatrix(matrix 0, inf, Prepend)` \
    17 00 04                          `# TransformRegion(region 0, null)` \
    02 00 04                          `# SetWorldTransform(graphics 0, null)` \
    05 00 04 00                       `# FillRegion(graphics 0, null, region 0)` \
    06 00 00 04                       `# DrawPath(graphics 0, pen 0, null)` \
    07 00 00 50 50 4F 4F              `# DrawRectangleI(graphics 0, pen 0, 0, 0, -1, -1)` \
    08 00 00 06 50 50 50              `# DrawLine(graphics 0, pen 0, NaN, 0, 0, 0)` \
    01 04 0A 04 0E 04 10 04 15 04 19 04  `# delete a null handle of each kind` \
    1C 00                             `# GdiplusShutdown(the last token)` \
    1C 01                             `# GdiplusShutdown of tokens never handed out` \
    00 00 01                          `# CreateFromHDC(dc, graphics 1) outside the lifetime` \
    05 00 00 00                       `# FillRegion(graphics 0, brush 0, region 0) outside the lifetime` \
    01 00                             `# DeleteGraphics(graphics 0) outside the lifetime` \
    1C 05 51                          `# GdiplusStartup version 1` \
    1C 05 52                          `# GdiplusStartup version 2` \
    1C 04                             `# GdiplusStartup without background thread, no output` \
    1C 03                             `# GdiplusStartup without background thread, with output` \
    1C 06 1C 07                       `# GdiplusStartup with a null token, with null input` \
    1D                                `# the painter ends while graphics 0 holds it` \
    07 00 00 50 50 51 51              `# DrawRectangleI(graphics 0, pen 0, 0, 0, 1, 1)`

# A device without pixels: the painter on an empty image never opens.
seed empty-device 00 00 00 \
    00 00 00                          `# CreateFromHDC(dc, graphics 0)` \
    0D 00 00 14 00 50 50 51 51 00 05 00 00 00  `# a brush, a region, FillRegion`

# Found by the fuzzer, once a crash in Qt's path clipper: a pen FLT_MAX wide drawing an ellipse
# through every painter state, whose outline was infinite.
seed stroke-widest-pen \
    06 ff 00 00 00 00 09 00 0b 50 00 09 0b 0f 50 01 0d 00 00 0f 50 00 11 00 00 04 6e 6e 6e 6e 6e 6e \
    04 00 6e 6e 6e 6e 6e 00 14 00 50 50 4f 51 00 00 01 06 00 00 00 07 00 01 00 00 50 50 51 55 56 16 \
    00 07 51 11 00 06 50 51 51 00 1f b7 0a 00 e0 60 00 00 50 51 51 00 60 00 00 50 50 00 00 40 00 01 \
    00 20 00 03 51 08 00 00 01 0f 10 09 \
    `# end`
# Found by the fuzzer, each once taking seconds a call in Qt's stroker: rectangle outlines of
# a 3-unit pen, solid and dotted, on a painter scaled, turned and composed, through world
# transforms translated by FLT_MAX, so that they lie some 1e38 pixels away, and a dotted one a
# million pixels long across the device.
seed stroke-far-outside \
    05 86 00 00 00 00 09 00 51 50 00 0d 01 00 0f 50 00 d5 00 80 88 02 00 00 20 41 50 00 0c 00 52 18 \
    01 50 17 00 f7 05 00 01 00 fe 50 00 09 00 53 50 00 0c 00 00 09 00 53 08 52 18 00 1a 00 0b 0b 50 \
    1b 00 13 09 50 02 00 00 07 00 00 50 50 0c 36 36 36 36 36 36 36 00 1a 00 80 88 02 80 d8 01 50 1b \
    00 6e 50 1a 00 32 78 fd 80 28 fe 50 17 00 00 05 00 00 00 04 00 54 0b 00 53 06 00 00 00 07 00 00 \
    16 15 14 13 03 1d 10 00 10 00 00 09 00 53 50 00 0c 00 52 18 01 50 17 00 f7 05 00 01 00 fe 50 00 \
    09 00 53 50 00 0c 00 00 54 0b 00 53 07 00 00 06 00 00 \
    `# end`
seed stroke-dotted-across \
    05 86 00 00 00 00 09 00 51 50 00 0d 01 00 0f 50 00 d5 00 80 88 02 00 00 20 41 50 00 0c 00 52 18 \
    01 50 17 00 f7 05 00 01 00 fe 50 00 09 00 53 50 00 0c 00 00 09 00 53 08 52 18 00 01 00 00 00 00 \
    00 00 00 09 50 02 00 00 07 00 00 50 50 0c 36 36 24 36 36 36 36 36 00 1a 00 80 88 02 80 d8 01 50 \
    1b 00 6e 50 1a 00 32 78 fd 80 28 fe 50 17 00 00 05 00 01 08 04 00 54 0b 00 53 06 00 00 07 00 09 \
    00 53 50 f7 0c 00 52 18 01 50 17 00 f7 05 00 01 00 fe 50 00 09 00 53 50 00 0c 00 00 54 0b 00 53 \
    07 00 00 06 00 00 \
    `# end`
