// SPDX-License-Identifier: MIT
#include "gdiplus/region_fill_p.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

#include "gdiplus/fast_paths_p.h"
#include "gdiplus/objects_p.h"
#include "gdiplus/pixel_blend_p.h"
#include "gdiplus/raster_target_p.h"

namespace {

// The smallest box that holds both, an empty one too: an empty box still has a place, where
// the rounding of a shape's edges may leave a pixel.
PixelBox Hull(const PixelBox& a, const PixelBox& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The bounds of what both hold: an empty box holds no pixel and leaves the other as it is.
PixelBox Unite(const PixelBox& a, const PixelBox& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return Hull(a, b);
}

PixelBox Intersect(const PixelBox& a, const PixelBox& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The pixels whose centres lie in [left, right) within the column range; an empty span when
// there are none.
inline Span Cover(double left, double right, int columnBegin, int columnEnd)
{
    left = std::max(left, static_cast<double>(columnBegin));
    right = std::min(right, static_cast<double>(columnEnd));
    if (!(left < right))
        return {0, 0};
    // Both now lie within the columns, and where those lie within the pixel limit, as a fill's
    // do, the clamp of CeilToInt changes nothing and can be left out.
    int x0 = 0;
    int x1 = 0;
    if (-PixelLimit <= columnBegin && columnEnd <= PixelLimit) {
        x0 = static_cast<int>(left);
        x0 += x0 < left;
        x1 = static_cast<int>(right);
        x1 += x1 < right;
    } else {
        x0 = CeilToInt(left);
        x1 = CeilToInt(right);
    }
    if (x0 >= x1)
        return {0, 0};
    return {x0, x1};
}

bool Keeps(CombineMode mode, bool inA, bool inB)
{
    switch (mode) {
    case CombineModeIntersect: return inA && inB;
    case CombineModeUnion: return inA || inB;
    case CombineModeXor: return inA != inB;
    case CombineModeExclude: return inA && !inB;
    case CombineModeComplement: return inB && !inA;
    }
    return inA;
}

int Boundary(const Span* spans, int index)
{
    return (index & 1) ? spans[index >> 1].x1 : spans[index >> 1].x0;
}

// What of a is not in b, for at most one span each.
int Difference(const Span* a, int aCount, const Span* b, int bCount, Span* out)
{
    if (aCount == 0)
        return 0;
    if (bCount == 0 || b->x1 <= a->x0 || a->x1 <= b->x0) {
        out[0] = *a;
        return 1;
    }
    int count = 0;
    if (a->x0 < b->x0)
        out[count++] = {a->x0, b->x0};
    if (b->x1 < a->x1)
        out[count++] = {b->x1, a->x1};
    return count;
}

// Two spans that overlap or touch as one, else both in order.
int Join(const Span& a, const Span& b, Span* out)
{
    if (a.x1 < b.x0 || b.x1 < a.x0) {
        out[0] = a.x0 < b.x0 ? a : b;
        out[1] = a.x0 < b.x0 ? b : a;
        return 2;
    }
    out[0] = {std::min(a.x0, b.x0), std::max(a.x1, b.x1)};
    return 1;
}

// The usual row of a shape and a rectangle: at most one span on either side, combined without
// the sweep.
inline int CombineSingleSpans(const Span* a, int aCount, const Span* b, int bCount,
                              CombineMode mode, Span* out)
{
    switch (mode) {
    case CombineModeExclude: return Difference(a, aCount, b, bCount, out);
    case CombineModeComplement: return Difference(b, bCount, a, aCount, out);
    case CombineModeIntersect: {
        if (aCount == 0 || bCount == 0)
            return 0;
        const Span both = Intersect(*a, *b);
        if (both.IsEmpty())
            return 0;
        out[0] = both;
        return 1;
    }
    case CombineModeUnion:
    case CombineModeXor:
        if (aCount == 0 || bCount == 0) {
            if (aCount + bCount == 1)
                out[0] = aCount ? *a : *b;
            return aCount + bCount;
        }
        if (mode == CombineModeUnion || a->x1 <= b->x0 || b->x1 <= a->x0)
            return Join(*a, *b, out);
        // Overlapping: what lies between the two starts and between the two ends.
        int count = 0;
        if (a->x0 != b->x0)
            out[count++] = {std::min(a->x0, b->x0), std::max(a->x0, b->x0)};
        if (a->x1 != b->x1)
            out[count++] = {std::min(a->x1, b->x1), std::max(a->x1, b->x1)};
        return count;
    }
    return 0;
}

// Whether the spans are a row as Row gives it: each holds a pixel, they are sorted, apart (a span
// that touched the next would be one with it), and within the columns.
bool IsRow(const Span* spans, int count, int columnBegin, int columnEnd)
{
    for (int k = 0; k < count; ++k) {
        if (!(spans[k].x0 < spans[k].x1))
            return false;
        if (k > 0 && !(spans[k - 1].x1 < spans[k].x0))
            return false;
    }
    return count == 0 || (columnBegin <= spans[0].x0 && spans[count - 1].x1 <= columnEnd);
}

// A shape's pixels lie in its box but for the rounding of its edges, a few units in the last
// place of its coordinates: far less than the pixel of margin these two keep, for boxes within
// the pixel limit.
bool IsInPixelLimit(const PixelBox& box)
{
    return std::abs(box.left) < PixelLimit && std::abs(box.top) < PixelLimit
        && std::abs(box.right) < PixelLimit && std::abs(box.bottom) < PixelLimit;
}

// Whether the pixels of two shapes with these boxes are surely apart.
bool Apart(const PixelBox& a, const PixelBox& b)
{
    return IsInPixelLimit(a) && IsInPixelLimit(b)
        && (a.right + 1.0 <= b.left || b.right + 1.0 <= a.left || a.bottom + 1.0 <= b.top
            || b.bottom + 1.0 <= a.top);
}

// Whether every pixel of a shape with the box b surely lies in the box a.
bool Holds(const PixelBox& a, const PixelBox& b)
{
    return IsInPixelLimit(a) && IsInPixelLimit(b) && a.left + 1.0 <= b.left
        && b.right + 1.0 <= a.right && a.top + 1.0 <= b.top && b.bottom + 1.0 <= a.bottom;
}

bool SameMatrix(const Affine& a, const Affine& b)
{
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx
        && a.dy == b.dy;
}

// Whether the matrix maps x to x' and y to y', or x to y' and y to x', each on its own.
bool KeepsAxes(const Affine& m)
{
    return (m.m12 == 0.0 && m.m21 == 0.0) || (m.m11 == 0.0 && m.m22 == 0.0);
}

// The integer rectangle that two share; empty when they share none.
GpRect Meet(const GpRect& a, const GpRect& b)
{
    const qint64 x0 = std::max(a.X, b.X);
    const qint64 y0 = std::max(a.Y, b.Y);
    const qint64 x1 = std::min(qint64{a.X} + a.Width, qint64{b.X} + b.Width);
    const qint64 y1 = std::min(qint64{a.Y} + a.Height, qint64{b.Y} + b.Height);
    if (x1 <= x0 || y1 <= y0)
        return {0, 0, 0, 0};
    // Within both, so its size is no more than either's.
    return {static_cast<INT>(x0), static_cast<INT>(y0), static_cast<INT>(x1 - x0),
            static_cast<INT>(y1 - y0)};
}

// Sorts the spans by one of their ends. A path's figures often come in order, outermost or
// innermost first, and so do their intervals on a row: a run in order either way costs a pass.
template <int Span::* End>
void SortBy(Span* spans, int count)
{
    const auto before = [](const Span& a, const Span& b) { return a.*End < b.*End; };
    const auto after = [](const Span& a, const Span& b) { return b.*End < a.*End; };
    if (std::is_sorted(spans, spans + count, before))
        return;
    if (std::is_sorted(spans, spans + count, after))
        std::reverse(spans, spans + count);
    else
        std::sort(spans, spans + count, before);
}

}  // namespace

int CombineSpans(const Span* a, int aCount, const Span* b, int bCount, CombineMode mode, Span* out)
{
    Q_ASSERT(IsRow(a, aCount, INT_MIN, INT_MAX) && IsRow(b, bCount, INT_MIN, INT_MAX));
    // Each span that comes out starts and ends at two distinct boundaries of a or b, of which
    // there are 2 (aCount + bCount): at most aCount + bCount spans, what the callers size out for.
    if (aCount <= 1 && bCount <= 1 && Taken(FastPath::FillSingleSpans)) {
        const int count = CombineSingleSpans(a, aCount, b, bCount, mode, out);
        Q_ASSERT(count <= aCount + bCount && IsRow(out, count, INT_MIN, INT_MAX));
        return count;
    }

    // A sweep over both lists' boundaries; the parity of the boundaries passed says whether the
    // sweep is inside a list's spans.
    const int aEnd = 2 * aCount;
    const int bEnd = 2 * bCount;
    int ia = 0;
    int ib = 0;
    int count = 0;
    bool inside = false;
    int start = 0;
    while (ia < aEnd || ib < bEnd) {
        const int x =
            std::min(ia < aEnd ? Boundary(a, ia) : INT_MAX, ib < bEnd ? Boundary(b, ib) : INT_MAX);
        while (ia < aEnd && Boundary(a, ia) == x)
            ++ia;
        while (ib < bEnd && Boundary(b, ib) == x)
            ++ib;
        const bool keep = Keeps(mode, (ia & 1) != 0, (ib & 1) != 0);
        if (keep && !inside)
            start = x;
        else if (!keep && inside)
            out[count++] = {start, x};
        inside = keep;
    }
    Q_ASSERT(count <= aCount + bCount && IsRow(out, count, INT_MIN, INT_MAX));
    return count;
}

void RegionRows::Prepare(const GpRegion& region, const Affine& world)
{
    ellipses.clear();
    operands.clear();

    Operand base{};
    if (region.baseIsRect)
        AddRect(base, region.baseRect, region.baseMatrix * world);
    else
        AddEllipses(base, region, region.baseMatrix * world);
    operands.push_back(base);
    bounds = base.bounds;
    // Where the region's pixels can be: like the bounds, but a box that came out empty still
    // counts, as the rounding of an operand's edges may leave a pixel on the line it shrank to.
    PixelBox extent = base.bounds;

    // The bounds follow every step as it is stored; the operands that the rows evaluate leave
    // out or merge steps where that gives the same rows (Append).
    for (const RegionStep& step : region.steps) {
        Operand operand{};
        operand.mode = step.mode;
        AddRect(operand, step.rect, step.matrix * world);
        Append(operand, extent);
        switch (step.mode) {
        case CombineModeIntersect:
            bounds = Intersect(bounds, operand.bounds);
            extent = Intersect(extent, operand.bounds);
            break;
        case CombineModeUnion:
        case CombineModeXor:
            bounds = Unite(bounds, operand.bounds);
            extent = Hull(extent, operand.bounds);
            break;
        case CombineModeExclude: break;
        case CombineModeComplement:
            bounds = operand.bounds;
            extent = operand.bounds;
            break;
        }
    }

    // A row of the base is the even-odd fill of one interval per ellipse: at most n spans for n
    // ellipses (FiguresRow). A rectangle is convex and gives one span a row; combining k spans
    // with one gives at most k + 1 (an exclude that splits a span in two), whatever the mode.
    spanCapacity =
        std::max(1, operands.front().ellipseCount) + static_cast<int>(operands.size()) - 1;
    usual = operands.size() <= 2 && (operands.front().isRect || operands.front().ellipseCount <= 1);
    if (usual) {
        for (std::size_t k = 0; k < operands.size(); ++k)
            FindBands(operands[k], usualBands[k]);
    }
}

std::size_t RegionRows::ScratchBytes() const
{
    return ellipses.capacity() * sizeof(Ellipse) + operands.capacity() * sizeof(Operand);
}

void RegionRows::ReleaseAbove(std::size_t limit)
{
    if (ScratchBytes() <= limit)
        return;
    std::vector<Ellipse>().swap(ellipses);
    std::vector<Operand>().swap(operands);
}

RegionRows::Operand RegionRows::Nothing()
{
    Operand nothing{};
    nothing.isRect = true;  // with empty bounds
    return nothing;
}

void RegionRows::Append(const Operand& operand, const PixelBox& extent)
{
    // Without the pruning every operand is kept, and every row evaluates it.
    if (!Taken(FastPath::FillPruning)) {
        operands.push_back(operand);
        return;
    }
    Operand& last = operands.back();
    // An operand whose bounds are empty has no pixel in any row: with no extent across, its
    // corners, and so its crossings, are one x; with none down, no row meets it.
    if (operands.size() == 1 && last.bounds.IsEmpty()) {
        // The region is nothing so far.
        if (operand.mode == CombineModeIntersect || operand.mode == CombineModeExclude)
            return;
        last = operand;  // a union, xor or complement of nothing is the rectangle
        return;
    }
    if (operand.bounds.IsEmpty()) {
        if (operand.mode == CombineModeIntersect || operand.mode == CombineModeComplement) {
            operands.resize(1);
            operands.front() = operand;  // nothing, whatever came before
        }
        return;  // a union, xor or exclude of nothing changes nothing
    }
    // A rectangle clear of every pixel the region has so far, or one that holds them all.
    if (Apart(operand.bounds, extent)) {
        switch (operand.mode) {
        case CombineModeIntersect:
            operands.resize(1);
            operands.front() = Nothing();
            return;
        case CombineModeExclude: return;  // changes nothing
        case CombineModeComplement:
            operands.resize(1);
            operands.front() = operand;  // the rectangle alone
            return;
        case CombineModeUnion:
        case CombineModeXor: break;
        }
    } else if (KeepsAxes(operand.matrix) && Holds(operand.bounds, extent)) {
        // Upright, the rectangle's rows are all the pixels of its bounds.
        switch (operand.mode) {
        case CombineModeIntersect: return;  // changes nothing
        case CombineModeExclude:
            operands.resize(1);
            operands.front() = Nothing();
            return;
        case CombineModeUnion:
            operands.resize(1);
            operands.front() = operand;  // the rectangle alone
            return;
        case CombineModeXor:
        case CombineModeComplement: break;
        }
    }
    // Two rectangles under one matrix that keeps rows as rows and columns as columns have the
    // rows of the rectangle they share: x' depends on x alone (or on y alone), through a product
    // and a sum that rounding keeps in order, so the shared rectangle's edges map to the inner
    // of the two mapped edges, bit for bit; the same holds for y'. So an intersect joins the
    // rectangle before it, the base or an intersect.
    if (operand.mode == CombineModeIntersect && last.isRect
        && (operands.size() == 1 || last.mode == CombineModeIntersect) && KeepsAxes(operand.matrix)
        && SameMatrix(operand.matrix, last.matrix)) {
        Operand shared{};
        shared.mode = last.mode;
        AddRect(shared, Meet(last.rect, operand.rect), operand.matrix);
        if (shared.bounds.IsEmpty()) {
            operands.resize(1);
            operands.front() = shared;
        } else {
            last = shared;
        }
        return;
    }
    operands.push_back(operand);
}

void RegionRows::AddEllipses(Operand& operand, const GpRegion& region, const Affine& matrix)
{
    operand.isRect = false;
    operand.firstEllipse = static_cast<int>(ellipses.size());
    for (const EllipseFigure& figure : region.baseFigures) {
        // The figure is centre + u (rx, 0) + v (0, ry) over the unit disc; mapped, the rows of L
        // are the images of the two semi-axes.
        const double rx = figure.width / 2.0;
        const double ry = figure.height / 2.0;
        const double l11 = rx * matrix.m11;
        const double l12 = rx * matrix.m12;
        const double l21 = ry * matrix.m21;
        const double l22 = ry * matrix.m22;
        const double det = l11 * l22 - l12 * l21;
        if (!(std::abs(det) > 0.0) || !std::isfinite(det))
            continue;  // no inside to fill
        const double n11 = l22 / det;
        const double n12 = -l12 / det;
        const double n21 = -l21 / det;
        const double n22 = l11 / det;
        Ellipse e{};
        const double centreX = figure.x + rx;
        const double centreY = figure.y + ry;
        e.cx = matrix.MapX(centreX, centreY);
        e.cy = matrix.MapY(centreX, centreY);
        e.a = n11 * n11 + n12 * n12;
        e.b = n11 * n21 + n12 * n22;
        e.c = n21 * n21 + n22 * n22;
        e.det = e.a * e.c - e.b * e.b;
        e.halfHeight = std::sqrt(l12 * l12 + l22 * l22);
        e.l11 = l11;
        e.l12 = l12;
        e.l21 = l21;
        e.l22 = l22;
        e.detSquared = det * det;
        const double halfWidth = std::sqrt(l11 * l11 + l21 * l21);
        ellipses.push_back(e);
        operand.bounds =
            Unite(operand.bounds,
                  {e.cx - halfWidth, e.cy - e.halfHeight, e.cx + halfWidth, e.cy + e.halfHeight});
    }
    operand.ellipseCount = static_cast<int>(ellipses.size()) - operand.firstEllipse;
}

void RegionRows::AddRect(Operand& operand, const GpRect& rect, const Affine& matrix)
{
    operand.isRect = true;
    operand.rect = rect;
    operand.matrix = matrix;
    if (rect.Width <= 0 || rect.Height <= 0)
        return;  // empty bounds: no row meets it
    const double x0 = rect.X;
    const double y0 = rect.Y;
    const double x1 = static_cast<double>(rect.X) + rect.Width;
    const double y1 = static_cast<double>(rect.Y) + rect.Height;
    const double xs[4] = {x0, x1, x1, x0};
    const double ys[4] = {y0, y0, y1, y1};
    PixelBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int k = 0; k < 4; ++k) {
        operand.px[k] = matrix.MapX(xs[k], ys[k]);
        operand.py[k] = matrix.MapY(xs[k], ys[k]);
        box.left = std::min(box.left, operand.px[k]);
        box.right = std::max(box.right, operand.px[k]);
        box.top = std::min(box.top, operand.py[k]);
        box.bottom = std::max(box.bottom, operand.py[k]);
    }
    for (int k = 0; k < 4; ++k) {
        const double dy = operand.py[(k + 1) & 3] - operand.py[k];
        operand.slope[k] = dy != 0.0 ? (operand.px[(k + 1) & 3] - operand.px[k]) / dy : 0.0;
    }
    operand.bounds = box;
}

void RegionRows::FindBands(const Operand& operand, Bands& bands)
{
    bands.count = 0;
    if (!operand.isRect || operand.bounds.IsEmpty())
        return;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(operand.px[k]) || !std::isfinite(operand.py[k])
            || !std::isfinite(operand.slope[k]))
            return;  // min and max would depend on the order of what they compare
    }
    // The corners' heights, sorted, each once.
    double heights[4] = {operand.py[0], operand.py[1], operand.py[2], operand.py[3]};
    std::sort(heights, heights + 4);
    const int distinct = static_cast<int>(std::unique(heights, heights + 4) - heights);
    // An edge holds the rows from its upper end up to but not including its lower end, and both
    // ends are corners: it holds every row of a band or none.
    for (int band = 0; band + 1 < distinct; ++band) {
        int edges = 0;
        for (int k = 0; k < 4; ++k) {
            const double top = std::min(operand.py[k], operand.py[(k + 1) & 3]);
            const double bottom = std::max(operand.py[k], operand.py[(k + 1) & 3]);
            if (!(top < bottom && top <= heights[band] && heights[band + 1] <= bottom))
                continue;
            if (edges == 2)
                return;  // a rectangle with no inside; RectSpan takes every edge in turn
            bands.edges[band][edges++] = {operand.px[k], operand.py[k], operand.slope[k]};
        }
        if (edges != 2)
            return;
    }
    std::copy(heights, heights + distinct, bands.top);
    bands.count = distinct - 1;
}

inline Span RegionRows::BandSpan(const Operand& operand, const Bands& bands, double y,
                                 int columnBegin, int columnEnd)
{
    if (bands.count == 0)
        return RectSpan(operand, y, columnBegin, columnEnd);
    if (!(operand.bounds.top <= y && y < operand.bounds.bottom))
        return {0, 0};
    // The two edges are those RectSpan finds, in the order it takes them, so that min and max
    // pick the same of two equal values.
    int band = 0;
    while (band + 1 < bands.count && bands.top[band + 1] <= y)
        ++band;
    const Edge* edges = bands.edges[band];
    const double first = edges[0].px + (y - edges[0].py) * edges[0].slope;
    const double second = edges[1].px + (y - edges[1].py) * edges[1].slope;
    return Cover(std::min(first, second), std::max(first, second), columnBegin, columnEnd);
}

inline Span RegionRows::RectSpan(const Operand& operand, double y, int columnBegin, int columnEnd)
{
    if (!(operand.bounds.top <= y && y < operand.bounds.bottom))
        return {0, 0};
    // A turned rectangle is convex: the row crosses its outline twice. An edge holds the rows
    // from its upper end up to but not including its lower end.
    double left = INFINITY;
    double right = -INFINITY;
    for (int k = 0; k < 4; ++k) {
        const double ay = operand.py[k];
        const double by = operand.py[(k + 1) & 3];
        if ((ay <= y && y < by) || (by <= y && y < ay)) {
            const double x = operand.px[k] + (y - ay) * operand.slope[k];
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return Cover(left, right, columnBegin, columnEnd);
}

inline Span RegionRows::EllipseSpan(const Ellipse& e, double y, int columnBegin, int columnEnd)
{
    const double dy = y - e.cy;
    if (!(std::abs(dy) < e.halfHeight))
        return {0, 0};
    // a X^2 + 2 b dy X + c dy^2 - 1 < 0; its discriminant over 4 is a - dy^2 (ac - b^2).
    const double disc = e.a - dy * dy * e.det;
    if (!(disc > 0.0))
        return {0, 0};
    const double root = std::sqrt(disc);
    const double mid = -e.b * dy;
    Span span = Cover(e.cx + (mid - root) / e.a, e.cx + (mid + root) / e.a, columnBegin, columnEnd);
    if (span.x0 >= span.x1)
        return span;
    // The roots come through N = L^-1, whose entries a turn and a scale of a screen seldom
    // hold exactly (1 / 50 is no double), so a centre exactly on the ellipse, as integer
    // geometry puts many (the circle of radius 50 passes through (14, 48) from its centre), may
    // fall on the wrong side. The end pixels are held to the rule with L itself, in which such
    // geometry is exact: a centre on the ellipse is in at a row's left end, out at its right.
    // The closed form is off by rounding only, so one step either way mends it.
    const auto in = [&e, dy](int x) {
        const double dx = x - e.cx;
        const double u = dx * e.l22 - dy * e.l21;  // det(L) times the unit disc's coordinates
        const double v = dy * e.l11 - dx * e.l12;
        const double q = u * u + v * v - e.detSquared;
        // Where q is 0 the centre is on the ellipse; it is a left end where q falls to the right.
        return q < 0.0 || (q == 0.0 && u * e.l22 - v * e.l12 < 0.0);
    };
    if (!in(span.x1 - 1))
        --span.x1;
    else if (span.x1 < columnEnd && in(span.x1))
        ++span.x1;
    if (span.x0 < span.x1 && !in(span.x0))
        ++span.x0;
    else if (span.x0 > columnBegin && in(span.x0 - 1))
        --span.x0;
    return span.x0 < span.x1 ? span : Span{0, 0};
}

int RegionRows::FiguresRow(const Operand& operand, double y, int columnBegin, int columnEnd,
                           Span* out, Span* starts, Span* ends) const
{
    if (!(operand.bounds.top <= y && y < operand.bounds.bottom))
        return 0;

    // The pixels of each figure on the row, one interval per figure.
    const Ellipse* figures = ellipses.data() + operand.firstEllipse;
    int intervals = 0;
    for (int k = 0; k < operand.ellipseCount; ++k) {
        const Span interval = EllipseSpan(figures[k], y, columnBegin, columnEnd);
        if (interval.IsEmpty())
            continue;
        Q_ASSERT(intervals < operand.ellipseCount);
        starts[intervals] = interval;
        ends[intervals] = interval;
        ++intervals;
    }
    if (intervals <= 1) {
        if (intervals == 1)
            out[0] = starts[0];
        return intervals;
    }

    // Several figures fill even-odd: a pixel is in when an odd number of the intervals hold it,
    // that is when an odd number of their starts and ends lie at or before it. One sort of the
    // starts and one of the ends, then a sweep over both, whatever the number of figures.
    SortBy<&Span::x0>(starts, intervals);
    SortBy<&Span::x1>(ends, intervals);
    int count = 0;
    int passed = 0;  // starts at or before the sweep
    int ended = 0;   // ends at or before the sweep
    bool inside = false;
    int start = 0;
    // Every start lies before its own end, so the last boundary is an end.
    while (ended < intervals) {
        const int x =
            passed < intervals ? std::min(starts[passed].x0, ends[ended].x1) : ends[ended].x1;
        while (passed < intervals && starts[passed].x0 == x)
            ++passed;
        while (ended < intervals && ends[ended].x1 == x)
            ++ended;
        const bool odd = ((passed + ended) & 1) != 0;
        if (odd && !inside)
            start = x;
        else if (!odd && inside)
            out[count++] = {start, x};
        inside = odd;
    }
    // Each span starts and ends at two distinct ones of the 2 n boundaries: at most n spans.
    Q_ASSERT(!inside && count <= intervals && IsRow(out, count, columnBegin, columnEnd));
    return count;
}

inline int RegionRows::UsualRow(int y, int columnBegin, int columnEnd, Span* out) const
{
    // Each of the two gives a span or none, and they combine without a buffer.
    Q_ASSERT(usual);
    const double rowY = y;
    const Operand& base = operands.front();
    Span first{0, 0};
    if (base.isRect)
        first = BandSpan(base, usualBands[0], rowY, columnBegin, columnEnd);
    else if (base.ellipseCount == 1 && base.bounds.top <= rowY && rowY < base.bounds.bottom)
        first = EllipseSpan(ellipses[base.firstEllipse], rowY, columnBegin, columnEnd);
    const int firstCount = first.IsEmpty() ? 0 : 1;
    int count = firstCount;
    if (operands.size() == 1) {
        out[0] = first;
    } else {
        const Operand& rect = operands[1];
        const Span second = BandSpan(rect, usualBands[1], rowY, columnBegin, columnEnd);
        count = CombineSingleSpans(&first, firstCount, &second, second.IsEmpty() ? 0 : 1, rect.mode,
                                   out);
    }
    Q_ASSERT(count <= spanCapacity && IsRow(out, count, columnBegin, columnEnd));
    return count;
}

int RegionRows::Row(int y, int columnBegin, int columnEnd, Span* out, Span* work,
                    Span* operand) const
{
    return usual && Taken(FastPath::FillUsualRow)
        ? UsualRow(y, columnBegin, columnEnd, out)
        : GeneralRow(y, columnBegin, columnEnd, out, work, operand);
}

template <typename Write>
void RegionRows::EachRow(int top, int bottom, int columnBegin, int columnEnd, Span* out, Span* work,
                         Span* operand, Write write) const
{
    if (usual && Taken(FastPath::FillUsualRow)) {
        for (int y = top; y < bottom; ++y)
            write(y, out, UsualRow(y, columnBegin, columnEnd, out));
    } else {
        for (int y = top; y < bottom; ++y)
            write(y, out, GeneralRow(y, columnBegin, columnEnd, out, work, operand));
    }
}

int RegionRows::GeneralRow(int y, int columnBegin, int columnEnd, Span* out, Span* work,
                           Span* operand) const
{
    const double rowY = y;
    const Operand& base = operands.front();
    int count = 0;
    if (base.isRect) {
        out[0] = RectSpan(base, rowY, columnBegin, columnEnd);
        count = out[0].IsEmpty() ? 0 : 1;
    } else {
        count = FiguresRow(base, rowY, columnBegin, columnEnd, out, work, operand);
    }
    Q_ASSERT(count <= std::max(1, base.ellipseCount));
    // Asked once a row, and again by CombineSpans for each step that it combines.
    const bool single = operands.size() > 1 && Taken(FastPath::FillSingleSpans);
    for (std::size_t k = 1; k < operands.size(); ++k) {
        const Span rect = RectSpan(operands[k], rowY, columnBegin, columnEnd);
        const int rectCount = rect.IsEmpty() ? 0 : 1;
        if (count <= 1 && single) {
            // One span or none so far: no sweep and no copy to a buffer.
            const Span before = count == 1 ? out[0] : Span{0, 0};
            count = CombineSingleSpans(&before, count, &rect, rectCount, operands[k].mode, out);
        } else {
            std::copy(out, out + count, work);
            count = CombineSpans(work, count, &rect, rectCount, operands[k].mode, out);
        }
        // The base's spans and one more for each operand so far: within the capacity Prepare
        // counted for all of them.
        Q_ASSERT(count <= std::max(1, base.ellipseCount) + static_cast<int>(k));
    }
    Q_ASSERT(count <= spanCapacity && IsRow(out, count, columnBegin, columnEnd));
    return count;
}

namespace {

// The rows and columns of logical pixels a fill visits, half-open.
struct PixelRange {
    int left;
    int top;
    int right;
    int bottom;
};

// Pixel centres of the bounds that fall in the range.
PixelRange Visit(const PixelBox& bounds, PixelRange range)
{
    if (bounds.IsEmpty())
        return {0, 0, 0, 0};
    range.left = std::max(range.left, CeilToInt(bounds.left));
    range.right = std::min(range.right, CeilToInt(bounds.right));
    range.top = std::max(range.top, CeilToInt(bounds.top));
    range.bottom = std::min(range.bottom, CeilToInt(bounds.bottom));
    return range;
}

// The three buffers of SpanCapacity() spans that Row takes. The program's regions need two spans
// a row (one ellipse and one rectangle), and sixteen on the stack leave room for several combine
// steps; where a region with more operands needs more, one allocation per fill takes their
// place, so no row allocates.
class SpanBuffers
{
public:
    explicit SpanBuffers(int capacity)
    {
        Q_ASSERT(capacity >= 1);
        Span* base = stack;
        if (capacity > StackSpans) {
            heap.resize(static_cast<std::size_t>(capacity) * 3);
            base = heap.data();
        }
        out = base;
        work = out + capacity;
        operand = work + capacity;
    }

    Span* out;
    Span* work;
    Span* operand;

private:
    static constexpr int StackSpans = 16;
    Span stack[3 * StackSpans];
    std::vector<Span> heap;
};

// Writes the spans of the rows, which are in the image's pixels moved by the offset, straight
// into the image.
void WriteRows(const RasterTarget& target, const RegionRows& rows, ARGB color, int offsetX,
               int offsetY)
{
    SpanBuffers buffers(rows.SpanCapacity());
    const bool vector = VectorTaken();
    const PixelRange range =
        Visit(rows.Bounds(),
              {target.clip.left() - offsetX, target.clip.top() - offsetY,
               target.clip.right() + 1 - offsetX, target.clip.bottom() + 1 - offsetY});
    const auto write = [&](int y, const Span* spans, int count) {
        quint32* line = target.Row(y + offsetY);
        // Row keeps its spans within the columns it is given, which are those of the clip, so
        // every pixel written lies in the clip and so in the image.
        Q_ASSERT(target.clip.top() <= y + offsetY && y + offsetY <= target.clip.bottom());
        for (int k = 0; k < count; ++k) {
            const Span& s = spans[k];
            Q_ASSERT(target.clip.left() <= s.x0 + offsetX
                     && s.x1 + offsetX <= target.clip.right() + 1);
            FillPixels(line + s.x0 + offsetX, s.x1 - s.x0, quint32{color}, vector);
        }
    };
    rows.EachRow(range.top, range.bottom, range.left, range.right, buffers.out, buffers.work,
                 buffers.operand, write);
}

// Any other target: the painter fills each span and applies its own transform and clip.
void PaintRows(QPainter& painter, const RegionRows& rows, ARGB color)
{
    SpanBuffers buffers(rows.SpanCapacity());
    bool invertible = false;
    const QTransform toLogical = painter.deviceTransform().inverted(&invertible);
    if (!invertible)
        return;
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!device)
        device = painter.device();
    QRectF visible;
    if (device)
        visible = toLogical.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        visible &= painter.clipBoundingRect();
    // Pixel (i, j) of the user space is [i, i + 1] x [j, j + 1]; one pixel of margin each way.
    const PixelRange range = Visit(
        rows.Bounds(),
        {ClampToInt(std::floor(visible.left())) - 1, ClampToInt(std::floor(visible.top())) - 1,
         ClampToInt(std::ceil(visible.right())) + 1, ClampToInt(std::ceil(visible.bottom())) + 1});
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor fill = QColor::fromRgba(color);
    const auto paint = [&](int y, const Span* spans, int count) {
        for (int k = 0; k < count; ++k)
            painter.fillRect(QRect(spans[k].x0, y, spans[k].x1 - spans[k].x0, 1), fill);
    };
    rows.EachRow(range.top, range.bottom, range.left, range.right, buffers.out, buffers.work,
                 buffers.operand, paint);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

}  // namespace

void FillRegionRows(QPainter& painter, const GpRegion& region, const Affine& world,
                    RegionRows& rows, ARGB color)
{
    // An opaque colour replaces what is there, so its spans can be written straight into the
    // image. Where whole pixels of the painter are whole pixels of the image, the rows are
    // worked out in the painter's pixels and moved; under a scale they are worked out in the
    // image's own.
    RasterTarget target{};
    if (qAlpha(color) == 255 && FindRasterTarget(painter, target) && Taken(FastPath::FillDirect)) {
        BeginDirectDrawing();
        int offsetX = 0;
        int offsetY = 0;
        if (target.IsPixelShift(offsetX, offsetY)) {
            rows.Prepare(region, world);
            WriteRows(target, rows, color, offsetX, offsetY);
        } else {
            rows.Prepare(region, world * target.CentreToCentre());
            WriteRows(target, rows, color, 0, 0);
        }
        return;
    }
    rows.Prepare(region, world);
    PaintRows(painter, rows, color);
}
