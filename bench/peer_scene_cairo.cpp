// SPDX-License-Identifier: MIT
// The scene with Cairo on an image surface.

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "bench/peer_scenes.h"
#include "bench/peer_scenes_p.h"

using namespace PeerScene;

namespace {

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
