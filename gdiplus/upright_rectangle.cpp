// SPDX-License-Identifier: MIT
// The band stroker's upright rectangle: each row painted in runs from its own coverage and its
// sides' columns, with no pixel's distance worked out in a row.
#include "gdiplus/band_stroke_p.h"

#include <algorithm>
#include <cmath>

#include "gdiplus/pixel_blend_p.h"

// An upright rectangle about (cx, cy): the distance of pixel (x, y) is the larger of its
// column's a(x) = |x - cx| - columnHalf and its row's b(y) = |y - cy| - rowHalf, the same
// doubles as the turned rectangle's distance gives with the axes along the pixels'. Along a
// row, the pixels with a(x) <= b(y) are an interval about cx that takes the row's coverage,
// and every other pixel takes its column's, which is worked out once for the few columns
// about the two sides where it is not zero:
//
//   columns:   | side |         middle          | side |
//   b(y) row:  |ca ca |  b  b  b  b  b  b  b  b | ca ca|    (pixels with a(x) <= b get b)
//
// So no pixel's distance is worked out in a row. Fails, drawing nothing, where the sides'
// coverages take more runs than it keeps on the stack.
bool Band::DrawUpright(double cx, double cy, double columnHalf, double rowHalf) const
{
    // Beyond this distance the pen touches no pixel, with a pixel to spare for rounding.
    const double reach = halfWidth + PixelReach + 1.0;
    const QRect& clip = target.clip;
    const auto columnDistance = [&](int x) { return std::abs(x - cx) - columnHalf; };

    // The columns about the two sides, in order, cut into runs of one coverage; columns
    // outside them lie at least the reach from both sides, where the pen covers nothing.
    Span left =
        Clipped({CeilToInt(cx - columnHalf - reach), FloorToInt(cx - columnHalf + reach) + 1});
    Span right =
        Clipped({CeilToInt(cx + columnHalf - reach), FloorToInt(cx + columnHalf + reach) + 1});
    if (!left.IsEmpty() && !right.IsEmpty() && right.x0 <= left.x1) {
        left = {left.x0, std::max(left.x1, right.x1)};
        right = {0, 0};
    }
    SideRun sides[MaxSideRuns];
    int sideCount = 0;
    for (const Span& window : {left, right})
        for (int x = window.x0; x < window.x1; ++x) {
            const int coverage = CoverageAt(columnDistance(x));
            if (coverage == 0)
                continue;
            if (sideCount > 0 && sides[sideCount - 1].coverage == coverage
                && sides[sideCount - 1].columns.x1 == x) {
                sides[sideCount - 1].columns.x1 = x + 1;
                continue;
            }
            if (sideCount == MaxSideRuns)
                return false;
            sides[sideCount++] = {{x, x + 1}, coverage};
        }

    const int y0 = std::max(clip.top(), CeilToInt(cy - rowHalf - reach));
    const int y1 = std::min(clip.bottom(), FloorToInt(cy + rowHalf + reach));
    for (int y = y0; y <= y1; ++y) {
        const double b = std::abs(y - cy) - rowHalf;
        quint32* row = target.Row(y);
        if (b <= -reach) {
            // Deep inside: the middle is untouched and lies between the sides, whose
            // columns all lie nearer than the reach to a side.
            for (int k = 0; k < sideCount; ++k)
                PaintRun(row, sides[k].columns, sides[k].coverage);
            continue;
        }
        // The middle: a(x) <= b about cx. Its ends are within a pixel of their estimates,
        // which the columns' own distances settle.
        Span middle{0, 0};
        if (b + columnHalf >= 0.0) {
            middle = {CeilToInt(cx - (b + columnHalf)), FloorToInt(cx + (b + columnHalf)) + 1};
            if (columnDistance(middle.x0 - 1) <= b)
                --middle.x0;
            else if (columnDistance(middle.x0) > b)
                ++middle.x0;
            if (columnDistance(middle.x1) <= b)
                ++middle.x1;
            else if (columnDistance(middle.x1 - 1) > b)
                --middle.x1;
        }
        if (middle.IsEmpty()) {
            for (int k = 0; k < sideCount; ++k)
                PaintRun(row, sides[k].columns, sides[k].coverage);
            continue;
        }
        PaintRun(row, Clipped(middle), CoverageAt(b));
        for (int k = 0; k < sideCount; ++k) {
            const SideRun& side = sides[k];
            PaintRun(row, {side.columns.x0, std::min(side.columns.x1, middle.x0)}, side.coverage);
            PaintRun(row, {std::max(side.columns.x0, middle.x1), side.columns.x1}, side.coverage);
        }
    }
    return true;
}

// A run of pixels within the clip that share one coverage.
inline void Band::PaintRun(quint32* row, const Span& span, int coverage) const
{
    if (span.IsEmpty() || coverage == 0)
        return;
    const int count = span.x1 - span.x0;
    if (coverage == 255) {
        FillPixels(row + span.x0, count, color, vector);
        return;
    }
    // The sides' runs are a pixel or two: blended here rather than through a call.
    if (count < 4) {
        for (int x = span.x0; x < span.x1; ++x)
            row[x] = Blend(row[x], color, coverage);
        return;
    }
    BlendRun(row + span.x0, count, color, coverage, vector);
}

inline Span Band::Clipped(const Span& span) const
{
    const Span clipped = Intersect(span, {target.clip.left(), target.clip.right() + 1});
    // Every pixel written lies in the clip, and the clip in the image.
    Q_ASSERT(clipped.IsEmpty()
             || (target.clip.left() <= clipped.x0 && clipped.x1 <= target.clip.right() + 1));
    return clipped;
}
