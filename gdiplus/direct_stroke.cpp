// SPDX-License-Identifier: MIT
#include "gdiplus/direct_stroke_p.h"

#include <algorithm>
#include <cmath>

#include "gdiplus/band_stroke_p.h"
#include "gdiplus/fast_paths_p.h"
#include "gdiplus/objects_p.h"
#include "gdiplus/raster_target_p.h"

bool FindPixelSpace(QPainter& painter, const Affine& world, ARGB color, PixelSpace& space)
{
    if (qAlpha(color) != 255 || !FindRasterTarget(painter, space.target)
        || !space.target.premultiplied)
        return false;
    space.toPixels = world * space.target.CentreToCentre();
    if (!IsSimilarity(space.toPixels))
        return false;
    space.scale = std::hypot(space.toPixels.m11, space.toPixels.m12);
    if (!(space.scale > 0.0 && std::isfinite(space.scale)))
        return false;
    BeginDirectDrawing();
    return true;
}

namespace {

// The painter draws pens thinner than two pixels lighter than the area they cover; its picture
// is the one to keep for those. A pen that covers some pixels whole also keeps the zones of a
// row in order.
bool IsWideEnough(double penWidth)
{
    return penWidth >= 2.0 && std::isfinite(penWidth);
}

// The pen's width in the image's pixels. A turn's cosine and sine are rounded, so the scale of a
// turned similarity can come out a unit in the last place below a whole number: a pen of two
// pixels turned by 120 degrees would be a hair narrower than two and go to the painter, which
// draws it lighter than the same pen unturned is drawn here. Within that rounding, two is two.
double PenPixels(double width, double scale)
{
    const double pixels = width * scale;
    return pixels < 2.0 && pixels > 2.0 - 1e-12 ? 2.0 : pixels;
}

}  // namespace

bool DrawEllipsesDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                        const std::vector<EllipseFigure>& figures)
{
    PixelSpace space{};
    if (!FindPixelSpace(painter, world, pen.color, space))
        return false;
    const double penWidth = PenPixels(pen.width, space.scale);
    if (!IsWideEnough(penWidth))
        return false;
    const auto drawable = [&](const EllipseFigure& f) {
        // A pen wider than the circle has no hole, which the band's two edges do not describe.
        return f.width == f.height && f.width * space.scale >= penWidth;
    };
    if (!std::all_of(figures.begin(), figures.end(), drawable) || !Taken(FastPath::StrokeDirect))
        return false;
    const Band band(space, pen.color, penWidth, pen.antialiased);
    for (const EllipseFigure& f : figures) {
        const double mx = f.x + f.width / 2.0;
        const double my = f.y + f.height / 2.0;
        const double cx = space.toPixels.MapX(mx, my);
        const double cy = space.toPixels.MapY(mx, my);
        const double radius = f.width / 2.0 * space.scale;
        // On the grid: both coordinates on pixel centres, or both half a pixel off them.
        const double fx = cx - FloorToInt(cx);
        const double fy = cy - FloorToInt(cy);
        const bool onGrid = fx == fy && (fx == 0.0 || fx == 0.5);
        if (!onGrid || !band.DrawCircleOnGrid(cx, cy, radius))
            band.Draw(Circle(cx, cy, radius));
    }
    return true;
}

bool DrawRectangleDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                         const GpRect& rect)
{
    PixelSpace space{};
    if (rect.Width <= 0 || rect.Height <= 0 || !FindPixelSpace(painter, world, pen.color, space))
        return false;
    const double penWidth = PenPixels(pen.width, space.scale);
    if (!IsWideEnough(penWidth) || !Taken(FastPath::StrokeDirect))
        return false;
    const Band band(space, pen.color, penWidth, pen.antialiased);
    const double mx = rect.X + rect.Width / 2.0;
    const double my = rect.Y + rect.Height / 2.0;
    const Affine& m = space.toPixels;
    // The image of the rectangle's x axis; its y axis maps onto the perpendicular, mirrored or
    // not, which the distance does not tell apart.
    const double cx = m.MapX(mx, my);
    const double cy = m.MapY(mx, my);
    const double ux = m.m11 / space.scale;
    const double uy = m.m12 / space.scale;
    const double hx = rect.Width / 2.0 * space.scale;
    const double hy = rect.Height / 2.0 * space.scale;
    // Its sides along the pixels' rows and columns, the x axis onto either.
    if (uy == 0.0 && std::abs(ux) == 1.0 && Taken(FastPath::StrokeUpright)
        && band.DrawUpright(cx, cy, hx, hy))
        return true;
    if (ux == 0.0 && std::abs(uy) == 1.0 && Taken(FastPath::StrokeUpright)
        && band.DrawUpright(cx, cy, hy, hx))
        return true;
    band.Draw(Frame(cx, cy, ux, uy, hx, hy));
    return true;
}
