// SPDX-License-Identifier: MIT
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gdiplus/diagnostics.h"
#include "gdiplus/direct_stroke_p.h"
#include "gdiplus/objects_p.h"
#include "gdiplus/region_fill_p.h"

namespace {

QTransform ToQt(const Affine& m)
{
    return QTransform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
}

// Puts the painter into the graphics object's state for one outline and back afterwards, so
// that whoever lent the painter finds it as it was.
class OutlineScope
{
public:
    OutlineScope(QPainter& target, const Affine& world, SmoothingMode smoothing, const QPen& pen)
        : painter(target),
          transform(target.worldTransform()),
          antialiased(target.testRenderHint(QPainter::Antialiasing)),
          oldPen(target.pen()),
          oldBrush(target.brush())
    {
        // Integer coordinates lie on pixel centres, which QPainter puts at +0.5.
        painter.setWorldTransform(ToQt(world) * QTransform::fromTranslate(0.5, 0.5) * transform);
        painter.setRenderHint(QPainter::Antialiasing, smoothing == SmoothingModeAntiAlias);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }

    ~OutlineScope()
    {
        painter.setBrush(oldBrush);
        painter.setPen(oldPen);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.setWorldTransform(transform);
    }

    OutlineScope(const OutlineScope&) = delete;
    OutlineScope& operator=(const OutlineScope&) = delete;

private:
    QPainter& painter;
    QTransform transform;
    bool antialiased;
    QPen oldPen;
    QBrush oldBrush;
};

// Qt's rasterizer takes device coordinates within this bound; a shape that reaches beyond it
// Qt first cuts with its general path clipper, which takes seconds for the long outline of a
// wide pen and fails on some with infinite coordinates.
constexpr double RasterLimit = 32767.0;

bool IsFinite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21())
        && std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// How far the transform stretches a length at most: the larger singular value of its linear
// part.
double LargestStretch(const QTransform& t)
{
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double sum = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    return std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4.0 * det * det))) / 2.0);
}

// Copies the parts of an outline that come within a box of the device, in device coordinates,
// and leaves out the rest: a segment is cut where it crosses the box, a curve that crosses it
// is halved until its pieces lie inside or outside. The pieces kept are the outline's own
// points and exact pieces of its curves; where a piece ends at a cut, the pen's cap lies
// outside the box, out of the device's reach.
class OutlineCutter
{
public:
    // A dashed outline keeps where each piece begins along its figure, for the pattern's phase.
    OutlineCutter(const QTransform& toDevice, const QRectF& box, bool dashed)
        : toDevice(toDevice), box(box), dashed(dashed)
    {}

    // Where each subpath of the cut outline begins along the figure it was cut from.
    const std::vector<double>& PieceStarts() const { return pieceStarts; }

    QPainterPath Cut(const QPainterPath& outline)
    {
        for (int k = 0; k < outline.elementCount(); ++k) {
            const QPainterPath::Element e = outline.elementAt(k);
            if (e.type == QPainterPath::MoveToElement) {
                CutSubpath();
                start = QPointF(e.x, e.y);
            } else if (e.type == QPainterPath::LineToElement) {
                segments.push_back({false, {}, {}, QPointF(e.x, e.y)});
            } else if (e.type == QPainterPath::CurveToElement) {
                const QPainterPath::Element c2 = outline.elementAt(k + 1);
                const QPainterPath::Element end = outline.elementAt(k + 2);
                segments.push_back(
                    {true, QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y)});
                k += 2;
            }
        }
        CutSubpath();
        return result;
    }

private:
    struct Segment {
        bool curve;
        QPointF c1;
        QPointF c2;
        QPointF end;
    };

    bool Inside(const QPointF& point) const
    {
        const QPointF d = toDevice.map(point);
        return d.x() >= box.left() && d.x() <= box.right() && d.y() >= box.top()
            && d.y() <= box.bottom();
    }

    // A closed figure is joined where it starts, not capped: cut, it is begun at a corner out of
    // reach, so that every cap of its pieces lies out of reach too.
    void CutSubpath()
    {
        std::size_t first = 0;
        // A dashed figure is not turned: its pattern begins where the figure does, and its
        // dashes end in caps there as anywhere.
        if (!dashed && !segments.empty() && segments.back().end == start) {
            for (std::size_t k = 0; k < segments.size(); ++k) {
                if (!Inside(segments[k].end)) {
                    first = k + 1;
                    break;
                }
            }
        }
        QPointF current = first == 0 ? start : segments[first - 1].end;
        penDown = false;
        travelled = 0.0;
        for (std::size_t n = 0; n < segments.size(); ++n) {
            const Segment& segment = segments[(first + n) % segments.size()];
            if (segment.curve)
                Curve(current, segment.c1, segment.c2, segment.end, 0);
            else
                Line(current, segment.end);
            current = segment.end;
        }
        segments.clear();
    }

    void MoveIfUp(const QPointF& from, double along)
    {
        if (!penDown) {
            result.moveTo(from);
            pieceStarts.push_back(travelled + along);
        }
        penDown = true;
    }

    // Liang and Barsky's clipping of the segment's device image against the box.
    void Line(const QPointF& p0, const QPointF& p1)
    {
        const QPointF d0 = toDevice.map(p0);
        const QPointF d1 = toDevice.map(p1);
        double t0 = 0.0;
        double t1 = 1.0;
        const double dx = d1.x() - d0.x();
        const double dy = d1.y() - d0.y();
        const auto edge = [&](double p, double q) {
            if (p == 0.0)
                return q >= 0.0;
            const double t = q / p;
            if (p < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            return t0 <= t1;
        };
        const bool finite = std::isfinite(d0.x()) && std::isfinite(d0.y()) && std::isfinite(d1.x())
            && std::isfinite(d1.y());
        const double length = QLineF(p0, p1).length();
        if (!finite || !edge(-dx, d0.x() - box.left()) || !edge(dx, box.right() - d0.x())
            || !edge(-dy, d0.y() - box.top()) || !edge(dy, box.bottom() - d0.y())) {
            penDown = false;
            travelled += length;
            return;
        }
        if (t0 > 0.0)
            penDown = false;
        MoveIfUp(t0 > 0.0 ? p0 + (p1 - p0) * t0 : p0, t0 * length);
        result.lineTo(t1 < 1.0 ? p0 + (p1 - p0) * t1 : p1);
        if (t1 < 1.0)
            penDown = false;
        travelled += length;
    }

    void Curve(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p1,
               int depth)
    {
        const QPointF points[] = {toDevice.map(p0), toDevice.map(c1), toDevice.map(c2),
                                  toDevice.map(p1)};
        double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        if (!(std::isfinite(left) && std::isfinite(right) && std::isfinite(top)
              && std::isfinite(bottom))
            || right < box.left() || left > box.right() || bottom < box.top()
            || top > box.bottom()) {
            penDown = false;
            return;
        }
        // A curve inside the box, or one halved so often that it is a few pixels long, is kept.
        constexpr int MaxDepth = 40;
        if ((left >= box.left() && right <= box.right() && top >= box.top()
             && bottom <= box.bottom())
            || depth == MaxDepth) {
            MoveIfUp(p0, 0.0);
            result.cubicTo(c1, c2, p1);
            return;
        }
        // de Casteljau at one half: the two halves are the same curve.
        const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p1) / 2;
        const QPointF ab = (a + b) / 2, bc = (b + c) / 2, middle = (ab + bc) / 2;
        Curve(p0, a, ab, middle, depth + 1);
        Curve(middle, bc, c, p1, depth + 1);
    }

    QTransform toDevice;
    QRectF box;
    QPainterPath result;
    bool dashed;
    bool penDown = false;
    double travelled = 0.0;  // along the subpath, to the segment at hand
    std::vector<double> pieceStarts;
    QPointF start;
    std::vector<Segment> segments;  // of the subpath that begins at `start`
};

// Strokes an outline with the painter as set up, at a cost bounded by what can reach the
// device: `drawWhole` draws it as it is, which an outline near the device always is, and an
// outline wholly out of reach is not drawn at all. A pen wider than a pixel has the rest of its
// outline cut; a thinner one Qt draws with its cosmetic stroker, which cuts lines to the device
// itself.
template <typename DrawWhole>
void StrokeWithinReach(QPainter& painter, const QPainterPath& outline, DrawWhole&& drawWhole)
{
    const QTransform toDevice = painter.deviceTransform();
    QPen pen = painter.pen();
    const QPaintDevice* device = painter.device();
    if (!IsFinite(toDevice) || !device) {
        drawWhole();
        return;
    }
    const QRectF deviceRect(0, 0, std::min<double>(device->width(), RasterLimit),
                            std::min<double>(device->height(), RasterLimit));
    const double stretch = LargestStretch(toDevice);
    double width = pen.isCosmetic() ? std::max(1.0, pen.widthF()) : pen.widthF() * stretch;
    // A pen wider than four times the device's diagonal covers, from wherever its outline is
    // near enough to be seen, every device pixel it would cover at that width: it is drawn at
    // that width, so that its outline stays finite and within the rasterizer's bound.
    const double widest = 4.0 * std::hypot(deviceRect.width(), deviceRect.height()) + 64.0;
    if (!pen.isCosmetic() && width > widest) {
        pen.setWidthF(widest / stretch);
        painter.setPen(pen);
        width = widest;
    }
    // A point of the outline further than this from the device cannot colour a pixel of it:
    // half the pen, lengthened by the longest miter a join may have.
    const double reach = width / 2.0 * std::max(1.0, pen.miterLimit()) + 2.0;
    const QRectF reachable = deviceRect.adjusted(-reach, -reach, reach, reach);
    const QRectF bounds = toDevice.map(outline).controlPointRect();
    const bool finite = std::isfinite(bounds.left()) && std::isfinite(bounds.right())
        && std::isfinite(bounds.top()) && std::isfinite(bounds.bottom());
    if (finite
        && !(bounds.right() >= reachable.left() && bounds.left() <= reachable.right()
             && bounds.bottom() >= reachable.top() && bounds.top() <= reachable.bottom()))
        return;
    // An outline is cut only where it reaches thousands of pixels beyond the device, with its
    // stroke still inside the rasterizer's bound: a cut moves the ends of the edges that the
    // rasterizer rounds, and so the antialiasing of the device's pixels by a level or two.
    const double room = std::clamp(
        (RasterLimit - std::max(deviceRect.width(), deviceRect.height())) / 2.0 - 2.0 * reach, 0.0,
        8192.0);
    const QRectF box = reachable.adjusted(-room, -room, room, room);
    const bool dashed = pen.style() != Qt::SolidLine;
    // A dash pattern follows a figure's length, which Qt measures along its flattened curves:
    // a dashed outline is cut only where it has no curve.
    bool curved = false;
    for (int k = 0; k < outline.elementCount() && dashed && !curved; ++k)
        curved = outline.elementAt(k).type == QPainterPath::CurveToElement;
    if (width <= 1.0 || curved || (finite && box.contains(bounds))) {
        drawWhole();
        return;
    }
    OutlineCutter cutter(toDevice, box, dashed);
    const QPainterPath cut = cutter.Cut(outline);
    if (!dashed) {
        painter.drawPath(cut);
        return;
    }
    // Each piece takes up the pattern where its figure had it there; the pieces are stroked
    // alike and filled in one step, so that a translucent pen covers their overlaps once.
    QPainterPathStroker stroker(pen);
    QPainterPath strokes;
    strokes.setFillRule(Qt::WindingFill);
    const double unit = pen.widthF() > 0.0 ? pen.widthF() : 1.0;
    const std::vector<double>& starts = cutter.PieceStarts();
    for (int k = 0, piece = -1; k < cut.elementCount(); ++k) {
        if (cut.elementAt(k).type != QPainterPath::MoveToElement)
            continue;
        QPainterPath figure(QPointF(cut.elementAt(k).x, cut.elementAt(k).y));
        for (int j = k + 1;
             j < cut.elementCount() && cut.elementAt(j).type == QPainterPath::LineToElement; ++j)
            figure.lineTo(cut.elementAt(j).x, cut.elementAt(j).y);
        stroker.setDashOffset(pen.dashOffset() + starts[std::size_t(++piece)] / unit);
        strokes.addPath(stroker.createStroke(figure));
    }
    painter.fillPath(strokes, pen.brush());
}

StrokeStyle StyleOf(const GpPen& pen, SmoothingMode smoothing)
{
    return {pen.Color(), pen.Width(), smoothing == SmoothingModeAntiAlias};
}

// Kept from fill to fill, up to KeptScratchBytes, so that a paint does not allocate for its
// region.
RegionRows& ScratchRows()
{
    thread_local RegionRows rows;
    return rows;
}

}  // namespace

std::size_t GdiplusScratchBytes()
{
    return ScratchRows().ScratchBytes() + DottedLineScratchBytes();
}

// Regions are filled aliased in every smoothing mode, as GDI+ fills them: their pixels are
// exactly those whose centres lie inside.
Status GpGraphics::FillRegion(const SolidFill& brush, const GpRegion& region)
{
    if (!painter->isActive())
        return WrongState;
    RegionRows& rows = ScratchRows();
    FillRegionRows(*painter, region, world, rows, brush.color);
    rows.ReleaseAbove(KeptScratchBytes);
    return Ok;
}

Status GpGraphics::DrawPath(const GpPen& pen, const GpPath& path)
{
    if (!painter->isActive())
        return WrongState;
    if (pen.Dash() == DashStyleSolid
        && DrawEllipsesDirect(*painter, world, StyleOf(pen, smoothing), path.figures))
        return Ok;
    const QPainterPath& outline = path.Outline();
    OutlineScope scope(*painter, world, smoothing, pen.QtPen());
    StrokeWithinReach(*painter, outline, [&] { painter->drawPath(outline); });
    return Ok;
}

Status GpGraphics::DrawRectangle(const GpPen& pen, INT x, INT y, INT width, INT height)
{
    if (!painter->isActive())
        return WrongState;
    if (pen.Dash() == DashStyleSolid
        && DrawRectangleDirect(*painter, world, StyleOf(pen, smoothing), {x, y, width, height}))
        return Ok;
    OutlineScope scope(*painter, world, smoothing, pen.QtPen());
    const QRectF rect(x, y, width, height);
    QPainterPath outline;
    outline.addRect(rect);
    StrokeWithinReach(*painter, outline, [&] { painter->drawRect(rect); });
    return Ok;
}

Status GpGraphics::DrawLine(const GpPen& pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    if (!painter->isActive())
        return WrongState;
    if (pen.Dash() == DashStyleDot
        && DrawDottedLineDirect(*painter, world, StyleOf(pen, smoothing), x1, y1, x2, y2))
        return Ok;
    OutlineScope scope(*painter, world, smoothing, pen.QtPen());
    const QLineF line(x1, y1, x2, y2);
    QPainterPath outline(line.p1());
    outline.lineTo(line.p2());
    StrokeWithinReach(*painter, outline, [&] { painter->drawLine(line); });
    return Ok;
}
