// SPDX-License-Identifier: MIT
#include <QPainter>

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

StrokeStyle StyleOf(const GpPen& pen, SmoothingMode smoothing)
{
    return {pen.Color(), pen.Width(), smoothing == SmoothingModeAntiAlias};
}

// Kept from fill to fill so that a paint does not allocate for its region.
RegionRows& ScratchRows()
{
    thread_local RegionRows rows;
    return rows;
}

}  // namespace

// Regions are filled aliased in every smoothing mode, as GDI+ fills them: their pixels are
// exactly those whose centres lie inside.
Status GpGraphics::FillRegion(const SolidFill& brush, const GpRegion& region)
{
    if (!painter->isActive())
        return WrongState;
    FillRegionRows(*painter, region, world, ScratchRows(), brush.color);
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
    painter->drawPath(outline);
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
    painter->drawRect(QRectF(x, y, width, height));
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
    painter->drawLine(QLineF(x1, y1, x2, y2));
    return Ok;
}
