// SPDX-License-Identifier: MIT
// The scene with QPainter alone, and the floor under every paint.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <cstring>

#include "bench/peer_scenes.h"
#include "bench/peer_scenes_p.h"

using namespace PeerScene;

namespace {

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

void FillAndCopy(unsigned char* buffer, unsigned char* screen, std::size_t bytes)
{
    std::memset(buffer, 0xFF, bytes);
    std::memcpy(screen, buffer, bytes);
}
