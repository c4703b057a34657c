// SPDX-License-Identifier: MIT
#include "bench/peer_scenes.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double EllipseSize = 100.0;
constexpr QRgb SkyBlue = 0xFF87CEEB;

// The scene puts pixel centres on integer coordinates; QPainter and Cairo put them half a pixel
// further, so both peers draw the geometry through this offset.
constexpr double PixelCentre = 0.5;

struct SceneGeometry {
    double Cx;
    double Cy;
    double Angle;  // degrees, clockwise on the screen
    double Width;
    double Height;
};

SceneGeometry GeometryOf(const TRegionScene& scene)
{
    return {static_cast<double>(scene.Width / 2), static_cast<double>(scene.Height / 2),
            static_cast<double>(static_cast<float>(scene.RotateAngle)),
            static_cast<double>(scene.Width), static_cast<double>(scene.Height)};
}

// The ellipse's box has its left edge on the centre and is cut in half by the horizontal
// centre line; the rectangle shares its box but starts at its middle.
QRectF EllipseBox(const SceneGeometry& g)
{
    return {g.Cx, g.Cy - EllipseSize / 2, EllipseSize, EllipseSize};
}

QRectF CombineBox(const SceneGeometry& g)
{
    return {g.Cx, g.Cy, EllipseSize, EllipseSize};
}

QPainterPath CombinedRegion(const QPainterPath& ellipse, const QPainterPath& box, int choice)
{
    switch (choice) {
    case 1: return box;
    case 2: return ellipse.united(box);
    case 3: return ellipse.intersected(box);
    case 4: return ellipse.subtracted(box);
    case 5: return ellipse.subtracted(box).united(box.subtracted(ellipse));
    case 6: return box.subtracted(ellipse);
    default: return ellipse;
    }
}

void AddCairoEllipse(cairo_t* cr, const QRectF& box)
{
    cairo_save(cr);
    cairo_translate(cr, box.center().x(), box.center().y());
    cairo_scale(cr, box.width() / 2, box.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void AddCairoRectangle(cairo_t* cr, const QRectF& box)
{
    cairo_rectangle(cr, box.x(), box.y(), box.width(), box.height());
}

void TurnCairo(cairo_t* cr, const SceneGeometry& g)
{
    cairo_translate(cr, g.Cx, g.Cy);
    cairo_rotate(cr, g.Angle * std::numbers::pi / 180.0);
    cairo_translate(cr, -g.Cx, -g.Cy);
}

// Both paths run clockwise on the screen, so the non-zero rule fills their union and the
// even-odd rule their exclusive or; a clip to one of them turns the even-odd fill into a
// difference.
void FillCairoRegion(cairo_t* cr, const QRectF& ellipse, const QRectF& box, int choice)
{
    switch (choice) {
    case 1: AddCairoRectangle(cr, box); break;
    case 2:
        AddCairoRectangle(cr, box);
        AddCairoEllipse(cr, ellipse);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        break;
    case 3:
        AddCairoRectangle(cr, box);
        cairo_clip(cr);
        AddCairoEllipse(cr, ellipse);
        break;
    case 4:
        AddCairoEllipse(cr, ellipse);
        cairo_clip(cr);
        AddCairoRectangle(cr, box);
        AddCairoEllipse(cr, ellipse);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        break;
    case 5:
        AddCairoRectangle(cr, box);
        AddCairoEllipse(cr, ellipse);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        break;
    case 6:
        AddCairoRectangle(cr, box);
        cairo_clip(cr);
        AddCairoRectangle(cr, box);
        AddCairoEllipse(cr, ellipse);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        break;
    default: AddCairoEllipse(cr, ellipse); break;
    }
    cairo_fill(cr);
}

}  // namespace

void PaintQPainterScene(QPainter& painter, const TRegionScene& scene)
{
    const SceneGeometry g = GeometryOf(scene);
    const QRectF ellipseBox = EllipseBox(g);
    const QRectF combineBox = CombineBox(g);

    QPainterPath ellipse;
    ellipse.addEllipse(ellipseBox);
    QPainterPath box;
    box.addRect(combineBox);
    QPainterPath region = CombinedRegion(ellipse, box, scene.RegionCombine);

    // Each step acts before the ones already there: p -> R(p - c) + c.
    QTransform turn;
    turn.translate(g.Cx, g.Cy);
    turn.rotate(g.Angle);
    turn.translate(-g.Cx, -g.Cy);

    painter.save();
    painter.translate(PixelCentre, PixelCentre);
    if (scene.IsAllObject)
        painter.setTransform(turn, true);
    else
        region = turn.map(region);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(region, QColor::fromRgb(SkyBlue));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 3.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ellipse);
    painter.drawRect(combineBox);
    painter.restore();

    // Through pixel centres across the line and from pixel edge to pixel edge along it, so that
    // every dot covers one whole pixel and the line reads as dotted rather than grey.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen dots(Qt::black, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dots.setDashPattern({1.0, 1.0});
    painter.setPen(dots);
    painter.drawLine(QPointF(0.0, g.Cy + PixelCentre), QPointF(g.Width, g.Cy + PixelCentre));
    painter.drawLine(QPointF(g.Cx + PixelCentre, 0.0), QPointF(g.Cx + PixelCentre, g.Height));
    painter.restore();
}

void PaintCairoScene(cairo_t* cr, const TRegionScene& scene)
{
    const SceneGeometry g = GeometryOf(scene);
    const QRectF ellipseBox = EllipseBox(g);
    const QRectF combineBox = CombineBox(g);

    cairo_save(cr);
    cairo_translate(cr, PixelCentre, PixelCentre);

    // The fill turns either way; the clips it may set end with this state.
    cairo_save(cr);
    TurnCairo(cr, g);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, qRed(SkyBlue) / 255.0, qGreen(SkyBlue) / 255.0,
                         qBlue(SkyBlue) / 255.0);
    FillCairoRegion(cr, ellipseBox, combineBox, scene.RegionCombine);
    cairo_restore(cr);

    if (scene.IsAllObject)
        TurnCairo(cr, g);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_set_line_width(cr, 3.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    AddCairoEllipse(cr, ellipseBox);
    cairo_stroke(cr);
    AddCairoRectangle(cr, combineBox);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Placed as the QPainter version places them, so that every dot covers one whole pixel.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const double dot = 1.0;
    cairo_set_dash(cr, &dot, 1, 0.0);
    cairo_move_to(cr, 0.0, g.Cy + PixelCentre);
    cairo_line_to(cr, g.Width, g.Cy + PixelCentre);
    cairo_stroke(cr);
    cairo_move_to(cr, g.Cx + PixelCentre, 0.0);
    cairo_line_to(cr, g.Cx + PixelCentre, g.Height);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void FillAndCopy(unsigned char* buffer, unsigned char* screen, std::size_t bytes)
{
    std::memset(buffer, 0xFF, bytes);
    std::memcpy(screen, buffer, bytes);
}
