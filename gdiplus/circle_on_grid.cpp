// SPDX-License-Identifier: MIT
// The band stroker's circle on the pixel grid: one octant worked out and written eight ways.
#include "gdiplus/band_stroke_p.h"

#include <algorithm>
#include <cmath>

#include "gdiplus/band_sse2_p.h"
#include "gdiplus/fast_paths_p.h"
#include "gdiplus/pixel_blend_p.h"
#include "gdiplus/vector_p.h"

// A circle about a pixel centre, or about a pixel corner as a scale of 2 puts it, is the
// same in all eight octants: one octant is worked out and written eight ways. Only for a
// circle inside the clip, which bounds the work and spares each pixel the clip test.
//
//   about a centre (h = 0):   ... | -1 |  0 | +1 | ...    offsets i + h = 0, 1, 2, ...
//   about a corner (h = 1/2): ... | -1 | 0 || +1 | ...    offsets i + h = 1/2, 3/2, ...
//
// where || marks the centre: about a corner no pixel lies on an axis or its own mirror.
bool Band::DrawCircleOnGrid(double cx, double cy, double radius) const
{
    const double outer = radius + halfWidth + PixelReach;
    const double inner = std::max(radius - halfWidth - PixelReach, 0.0);
    const QRect& clip = target.clip;
    if (!(clip.left() <= cx - outer && cx + outer <= clip.right() && clip.top() <= cy - outer
          && cy + outer <= clip.bottom())
        || !Taken(FastPath::StrokeCircleOnGrid))
        return false;
    const bool corner = cx != FloorToInt(cx);
    const double h = corner ? 0.5 : 0.0;
    const int nx = FloorToInt(cx);
    const int ny = FloorToInt(cy);
    for (int j = 0;; ++j) {
        // In the octant dx >= dy: the rows end where the outer circle meets the diagonal.
        const double dy = j + h;
        const double outerSquare = outer * outer - dy * dy;
        if (outerSquare < dy * dy)
            break;
        const double innerSquare = inner * inner - dy * dy;
        const int i0 = std::max(j, innerSquare > 0.0 ? CeilToInt(std::sqrt(innerSquare) - h) : 0);
        const int i1 = FloorToInt(std::sqrt(outerSquare) - h);
        const auto weigh = [&](int from, int to) {
            for (int i = from; i <= to; ++i) {
                const double dx = i + h;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (const int coverage = CoverageAt(d - radius))
                    BlendOctants(nx, ny, i, j, corner, coverage);
            }
        };
        const Span whole = WholeOffsets(radius, dy, h, i0, i1);
        if (whole.IsEmpty()) {
            weigh(i0, i1);
            continue;
        }
        weigh(i0, whole.x0 - 1);
        FillOctants(nx, ny, j, whole, corner);
        weigh(whole.x1, i1);
    }
    return true;
}

// Of the offsets i0..i1 along the row at dy from a circle's centre (i + h from it), those
// whose pixels the antialiased pen covers whole; none for an aliased pen, whose pixels are
// weighed as they are.
inline Span Band::WholeOffsets(double radius, double dy, double h, int i0, int i1) const
{
    if (!antialiased)
        return {};
    const double outer = radius + halfWidth - PixelReach - WholeMargin;
    const double inner = radius - halfWidth + PixelReach + WholeMargin;
    const double outerSquare = outer * outer - dy * dy;
    if (!(outer > 0.0) || outerSquare < 0.0)
        return {};
    const double innerSquare = inner * inner - dy * dy;
    const int first = inner > 0.0 && innerSquare > 0.0 ? CeilToInt(std::sqrt(innerSquare) - h) : 0;
    return {std::max(i0, first), std::min(i1, FloorToInt(std::sqrt(outerSquare) - h)) + 1};
}

inline void Band::Plot(int x, int y, int coverage) const
{
    Q_ASSERT(target.clip.contains(x, y));
    quint32& pixel = target.Row(y)[x];
    pixel = coverage == 255 ? color : Blend(pixel, color, coverage);
}

// The pixels at the offsets (i + h, j + h) from the centre, 0 <= j <= i, mirrored across
// both axes and both diagonals, each once. About a pixel centre (nx, ny) they are nx + i and
// nx - i; about the corner at (nx + 1/2, ny + 1/2) they are nx + 1 + i and nx - i.
inline void Band::PlotOctants(int nx, int ny, int i, int j, bool corner, int coverage) const
{
    const int shift = corner ? 1 : 0;
    const auto mirrored = [&](int a, int b) {
        Plot(nx + shift + a, ny + shift + b, coverage);
        if (a != 0 || corner)
            Plot(nx - a, ny + shift + b, coverage);
        if (b != 0 || corner) {
            Plot(nx + shift + a, ny - b, coverage);
            if (a != 0 || corner)
                Plot(nx - a, ny - b, coverage);
        }
    };
    mirrored(i, j);
    if (i != j)
        mirrored(j, i);
}

// PlotOctants for a partial coverage: where the eight mirrors are distinct pixels (off the
// axes and the diagonal), they are blended four at a time where the vector kernels are
// there, each from its colour as it was.
inline void Band::BlendOctants(int nx, int ny, int i, int j, bool corner, int coverage) const
{
#if GDIPLUS_VECTOR
    if (vector && i != j && (corner || j != 0)) {
        BlendDistinctOctants(nx, ny, i, j, corner, coverage);
        return;
    }
#endif
    PlotOctants(nx, ny, i, j, corner, coverage);
}

// The offsets i of the span at j from the centre, i >= j, covered whole and written eight
// ways as PlotOctants writes them: as runs along the two rows at +-j and down the two
// columns at +-j, where the eight mirrors are distinct pixels. The few offsets that are
// their own mirrors (on an axis or the diagonal) go through PlotOctants.
inline void Band::FillOctants(int nx, int ny, int j, Span offsets, bool corner) const
{
    if (!corner && j == 0) {
        for (int i = offsets.x0; i < offsets.x1; ++i)
            PlotOctants(nx, ny, i, j, corner, 255);
        return;
    }
    if (offsets.x0 == j)
        PlotOctants(nx, ny, offsets.x0++, j, corner, 255);
    if (offsets.IsEmpty())
        return;
    const int shift = corner ? 1 : 0;
    const int count = offsets.x1 - offsets.x0;
    for (const int y : {ny + shift + j, ny - j}) {
        quint32* row = target.Row(y);
        FillPixels(row + nx + shift + offsets.x0, count, color, vector);
        FillPixels(row + nx - offsets.x1 + 1, count, color, vector);
    }
    for (int i = offsets.x0; i < offsets.x1; ++i) {
        quint32* below = target.Row(ny + shift + i);
        quint32* above = target.Row(ny - i);
        below[nx + shift + j] = color;
        below[nx - j] = color;
        above[nx + shift + j] = color;
        above[nx - j] = color;
    }
}
