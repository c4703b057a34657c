// SPDX-License-Identifier: MIT
#include "gdiplus/objects_p.h"

#include <cmath>
#include <limits>

GdiplusObjectCounts& LiveObjectCounts()
{
    static GdiplusObjectCounts counts;
    return counts;
}

Status GpMatrix::Prepend(const Affine& operation)
{
    const Affine result = operation * affine;
    if (!result.IsFinite())
        return ValueOverflow;
    affine = result;
    return Ok;
}

GpPen::GpPen(ARGB penColor, REAL penWidth) : color(penColor), width(penWidth)
{}

void GpPen::SetWidth(REAL newWidth)
{
    width = newWidth;
    qtPenCurrent = false;
}

void GpPen::SetDashStyle(DashStyle style)
{
    dashStyle = style;
    qtPenCurrent = false;
}

const QPen& GpPen::QtPen() const
{
    if (qtPenCurrent)
        return qtPen;
    // Flat caps and mitred joins are GDI+'s defaults; its miter limit is 10.
    QPen pen(QBrush(QColor::fromRgba(color)), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    if (dashStyle == DashStyleDot) {
        // Dots and gaps of one pen width. Half a dot of offset centres the first dot on the
        // line's start: a line from one pixel centre along a row then covers every second pixel
        // whole instead of all of them by half.
        pen.setDashPattern({1.0, 1.0});
        pen.setDashOffset(0.5);
    }
    qtPen = pen;
    qtPenCurrent = true;
    return qtPen;
}

void GpPath::AddEllipse(const EllipseFigure& figure)
{
    figures.push_back(figure);
    outlineCurrent = false;
}

Status GpPath::WorldBounds(GpRect& bounds, const Affine& matrix, REAL penWidth) const
{
    if (figures.empty()) {
        bounds = {0, 0, 0, 0};
        return Ok;
    }
    // Exact bounds of each mapped ellipse, widened by the mapped half pen: the extent of a
    // mapped disc along x is its radius times the length of (m11, m21).
    const double penX = penWidth / 2.0 * std::hypot(matrix.m11, matrix.m21);
    const double penY = penWidth / 2.0 * std::hypot(matrix.m12, matrix.m22);
    double left = INFINITY;
    double top = INFINITY;
    double right = -INFINITY;
    double bottom = -INFINITY;
    for (const EllipseFigure& f : figures) {
        const double rx = f.width / 2.0;
        const double ry = f.height / 2.0;
        const double cx = matrix.MapX(f.x + rx, f.y + ry);
        const double cy = matrix.MapY(f.x + rx, f.y + ry);
        const double halfWidth = std::hypot(rx * matrix.m11, ry * matrix.m21) + penX;
        const double halfHeight = std::hypot(rx * matrix.m12, ry * matrix.m22) + penY;
        left = std::min(left, cx - halfWidth);
        right = std::max(right, cx + halfWidth);
        top = std::min(top, cy - halfHeight);
        bottom = std::max(bottom, cy + halfHeight);
    }
    // The smallest integer rectangle that holds the bounds.
    const double x0 = std::floor(left);
    const double y0 = std::floor(top);
    const double x1 = std::ceil(right);
    const double y1 = std::ceil(bottom);
    constexpr double low = std::numeric_limits<INT>::min();
    constexpr double high = std::numeric_limits<INT>::max();
    if (!(x0 >= low && y0 >= low && x1 - x0 <= high && y1 - y0 <= high && x1 <= high && y1 <= high))
        return ValueOverflow;
    bounds = {static_cast<INT>(x0), static_cast<INT>(y0), static_cast<INT>(x1 - x0),
              static_cast<INT>(y1 - y0)};
    return Ok;
}

const QPainterPath& GpPath::Outline() const
{
    if (!outlineCurrent) {
        outline = QPainterPath();
        outline.setFillRule(Qt::OddEvenFill);
        for (const EllipseFigure& f : figures)
            outline.addEllipse(QRectF(f.x, f.y, f.width, f.height));
        outlineCurrent = true;
    }
    return outline;
}

void GpRegion::InitFromPath(const GpPath& path)
{
    InitBase(path.figures, false, {});
}

void GpRegion::InitFromRect(const GpRect& rect)
{
    InitBase({}, true, rect);
}

// The figures are copied before the call, so a copy that fails leaves the region as it was.
void GpRegion::InitBase(std::vector<EllipseFigure> figures, bool isRect, const GpRect& rect)
{
    baseFigures = std::move(figures);
    baseIsRect = isRect;
    baseRect = rect;
    baseMatrix = Affine{};
    steps.clear();
}

bool GpRegion::IsKnownEmpty() const
{
    if (!steps.empty())
        return false;
    return baseIsRect ? baseRect.Width <= 0 || baseRect.Height <= 0 : baseFigures.empty();
}

void GpRegion::Combine(const GpRect& rect, CombineMode mode)
{
    // The rectangle is given in the region's present coordinates, so it starts with no matrix.
    // What a step cannot change is not kept, and where a step leaves nothing, or nothing but its
    // rectangle, the steps before it go: a region combined many times fills only what still
    // counts. Each shortcut gives the rows that the full list of steps gives, pixel for pixel,
    // whatever the matrices the region is later turned by, and the same bounds.
    const bool emptyRect = rect.Width <= 0 || rect.Height <= 0;
    const bool empty = IsKnownEmpty();
    if (emptyRect) {
        // The region shares nothing with an empty rectangle, and none of the rectangle lies
        // outside the region; a union, xor or exclude with it changes nothing.
        if (mode == CombineModeIntersect || mode == CombineModeComplement)
            InitFromRect({0, 0, 0, 0});
        return;
    }
    if (empty) {
        // An intersect or exclude keeps nothing; a union, xor or complement gives the rectangle.
        if (mode != CombineModeIntersect && mode != CombineModeExclude)
            InitFromRect(rect);
        return;
    }
    if (!steps.empty()) {
        // Intersect, union and exclude give the same when repeated with the same rectangle. A
        // repeated xor undoes the one before, but both still widen the bounds that a fill visits,
        // where rounding may leave a pixel of the region outside its own bounds: both stay.
        const RegionStep& last = steps.back();
        const bool repeatable =
            mode == CombineModeIntersect || mode == CombineModeUnion || mode == CombineModeExclude;
        if (repeatable && last.mode == mode && last.rect.X == rect.X && last.rect.Y == rect.Y
            && last.rect.Width == rect.Width && last.rect.Height == rect.Height
            && last.matrix.IsIdentity())
            return;
    }
    steps.push_back({mode, rect, Affine{}});
}

Status GpRegion::Transform(const Affine& matrix)
{
    const Affine base = baseMatrix * matrix;
    bool finite = base.IsFinite();
    for (const RegionStep& step : steps)
        finite = finite && (step.matrix * matrix).IsFinite();
    if (!finite)
        return ValueOverflow;
    baseMatrix = base;
    for (RegionStep& step : steps)
        step.matrix = step.matrix * matrix;
    return Ok;
}
