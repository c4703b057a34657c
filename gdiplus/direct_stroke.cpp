#include "gdiplus/direct_stroke_p.h"

#include <algorithm>
#include <cmath>

#include "gdiplus/objects_p.h"
#include "gdiplus/raster_target_p.h"

namespace {

// Where the shapes are placed: integer coordinates are the centres of the image's pixels, so
// pixel (i, j) is the point (i, j) here.
struct PixelSpace {
    RasterTarget target;
    Affine toPixels;
    double scale;  // lengths in world units times scale are lengths in pixels
};

bool FindPixelSpace(QPainter& painter, const Affine& world, ARGB color, PixelSpace& space)
{
    if (qAlpha(color) != 255 || !FindRasterTarget(painter, space.target)
        || !space.target.premultiplied)
        return false;
    // The painter puts pixel centres at +0.5, and the image's pixel i at [i, i + 1].
    space.toPixels = world * Affine::Translation(0.5, 0.5) * space.target.device
        * Affine::Translation(-0.5, -0.5);
    if (!IsSimilarity(space.toPixels))
        return false;
    space.scale = std::hypot(space.toPixels.m11, space.toPixels.m12);
    return space.scale > 0.0 && std::isfinite(space.scale);
}

int ClampToInt(double v)
{
    constexpr double limit = 1 << 30;
    return static_cast<int>(std::clamp(v, -limit, limit));
}

// The share of a pixel on the inner side of a straight edge, t being the signed distance from
// the pixel's centre to the edge (positive inside) and a >= b >= 0 the sizes of the components
// of the edge's unit normal. Exact for a box filter: the pixel's extent along the normal is
// a + b, with a quadratic part of length b at either end where a corner crosses the edge.
double EdgeCoverage(double t, double a, double b)
{
    const double u = t + 0.5 * (a + b);
    if (u <= 0.0)
        return 0.0;
    if (u >= a + b)
        return 1.0;
    if (u < b)
        return u * u / (2.0 * a * b);
    if (u <= a)
        return (u - 0.5 * b) / a;
    const double v = a + b - u;
    return 1.0 - v * v / (2.0 * a * b);
}

// How a pixel lies to the centre curve: signed distance (positive outside) and the sizes of the
// components of the curve's normal there, the larger first.
struct Footprint {
    double distance;
    double a;
    double b;
};

// The columns of one row that may meet the pen: the centres in [left, right] but, where there
// is a hole, not strictly inside (holeLeft, holeRight).
struct RowColumns {
    double left;
    double right;
    bool hole;
    double holeLeft;
    double holeRight;
};

class Band {
public:
    Band(const PixelSpace& space, ARGB color, double penWidth, bool antialiased)
        : target(space.target), color(color), halfWidth(penWidth / 2.0), antialiased(antialiased)
    {
    }

    // How far past the pen's edge a pixel centre can be and still be touched by the pen.
    static constexpr double Margin = 1.0;

    double HalfWidth() const { return halfWidth; }

    template <typename Shape>
    void Draw(const Shape& shape, double top, double bottom) const
    {
        const int y0 = std::max(target.clip.top(), ClampToInt(std::ceil(top)));
        const int y1 = std::min(target.clip.bottom(), ClampToInt(std::floor(bottom)));
        for (int y = y0; y <= y1; ++y) {
            RowColumns columns{};
            if (!shape.Columns(y, columns))
                continue;
            quint32* row = target.Row(y);
            const int x0 = ClampToInt(std::ceil(columns.left));
            const int x1 = ClampToInt(std::floor(columns.right));
            if (!columns.hole) {
                Span(shape, row, y, x0, x1);
                continue;
            }
            const int holeLeft = ClampToInt(std::floor(columns.holeLeft));
            const int holeRight = ClampToInt(std::ceil(columns.holeRight));
            Span(shape, row, y, x0, std::min(x1, holeLeft));
            Span(shape, row, y, std::max({x0, holeRight, holeLeft + 1}), x1);
        }
    }

private:
    // Pixels x0..x1 of the row, within the clip.
    template <typename Shape>
    void Span(const Shape& shape, quint32* row, int y, int x0, int x1) const
    {
        x0 = std::max(x0, target.clip.left());
        x1 = std::min(x1, target.clip.right());
        for (int x = x0; x <= x1; ++x)
            Paint(row[x], shape.At(x, y));
    }

    void Paint(quint32& pixel, const Footprint& f) const
    {
        if (!antialiased) {
            // Aliased: a pixel is in when its centre lies within the pen.
            if (-halfWidth <= f.distance && f.distance < halfWidth)
                pixel = color;
            return;
        }
        // The pen is the band between two parallel edges at the half width either side.
        const double coverage = EdgeCoverage(halfWidth - f.distance, f.a, f.b)
            + EdgeCoverage(halfWidth + f.distance, f.a, f.b) - 1.0;
        if (coverage >= 1.0)
            pixel = color;
        else if (coverage > 0.0)
            pixel = Blend(pixel, color, static_cast<int>(coverage * 255.0 + 0.5));
    }

    const RasterTarget& target;
    quint32 color;
    double halfWidth;
    bool antialiased;
};

class Circle {
public:
    Circle(double cx, double cy, double radius, double reach)
        : cx(cx), cy(cy), radius(radius), outer(radius + reach), inner(radius - reach)
    {
    }

    double Top() const { return cy - outer; }
    double Bottom() const { return cy + outer; }

    bool Columns(int y, RowColumns& columns) const
    {
        const double dy = y - cy;
        const double outerSquare = outer * outer - dy * dy;
        if (outerSquare < 0.0)
            return false;
        const double half = std::sqrt(outerSquare);
        columns.left = cx - half;
        columns.right = cx + half;
        const double innerSquare = inner > 0.0 ? inner * inner - dy * dy : -1.0;
        columns.hole = innerSquare > 0.0;
        if (columns.hole) {
            const double hole = std::sqrt(innerSquare);
            columns.holeLeft = cx - hole;
            columns.holeRight = cx + hole;
        }
        return true;
    }

    Footprint At(int x, int y) const
    {
        const double dx = std::abs(x - cx);
        const double dy = std::abs(y - cy);
        const double d = std::sqrt(dx * dx + dy * dy);
        if (!(d > 0.0))
            return {-radius, 1.0, 0.0};
        return {d - radius, std::max(dx, dy) / d, std::min(dx, dy) / d};
    }

private:
    double cx;
    double cy;
    double radius;
    double outer;
    double inner;
};

// A rectangle of half sizes (hx, hy) about its centre, its sides along the unit axes u and v.
// The distance is the larger of the distances to the two pairs of sides, which mitres the
// corners as the pen's joins do.
class Frame {
public:
    Frame(double cx, double cy, double ux, double uy, double hx, double hy, double reach)
        : cx(cx), cy(cy), ux(ux), uy(uy), hx(hx), hy(hy), reach(reach),
          a(std::max(std::abs(ux), std::abs(uy))), b(std::min(std::abs(ux), std::abs(uy)))
    {
    }

    double Top() const { return cy - Extent(hy + reach, hx + reach); }
    double Bottom() const { return cy + Extent(hy + reach, hx + reach); }

    bool Columns(int y, RowColumns& columns) const
    {
        const double dy = y - cy;
        if (!Across(dy, hx + reach, hy + reach, columns.left, columns.right))
            return false;
        columns.hole = hx > reach && hy > reach
            && Across(dy, hx - reach, hy - reach, columns.holeLeft, columns.holeRight);
        return true;
    }

    Footprint At(int x, int y) const
    {
        const double dx = x - cx;
        const double dy = y - cy;
        const double alongU = std::abs(dx * ux + dy * uy) - hx;
        const double alongV = std::abs(dy * ux - dx * uy) - hy;
        return {std::max(alongU, alongV), a, b};
    }

private:
    // The vertical extent of a box of these half sizes turned onto the axes.
    double Extent(double halfV, double halfU) const
    {
        return std::abs(ux) * halfV + std::abs(uy) * halfU;
    }

    // The columns of row dy (from the centre) within the box |u| <= ru, |v| <= rv.
    bool Across(double dy, double ru, double rv, double& left, double& right) const
    {
        double lo = -INFINITY;
        double hi = INFINITY;
        // u = dx ux + dy uy and v = dy ux - dx uy, each a linear function of dx.
        return Slab(ux, dy * uy, ru, lo, hi) && Slab(-uy, dy * ux, rv, lo, hi)
            && (left = cx + lo, right = cx + hi, true);
    }

    // Narrows [lo, hi] to the dx where |slope dx + offset| <= limit.
    static bool Slab(double slope, double offset, double limit, double& lo, double& hi)
    {
        if (std::abs(slope) < 1e-12)
            return std::abs(offset) <= limit;
        double t0 = (-limit - offset) / slope;
        double t1 = (limit - offset) / slope;
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        return lo <= hi;
    }

    double cx;
    double cy;
    double ux;
    double uy;
    double hx;
    double hy;
    double reach;
    double a;
    double b;
};

}  // namespace

bool DrawEllipsesDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                        const std::vector<EllipseFigure>& figures)
{
    PixelSpace space{};
    if (!FindPixelSpace(painter, world, pen.color, space))
        return false;
    const double penWidth = pen.width * space.scale;
    const auto drawable = [&](const EllipseFigure& f) {
        // A pen wider than the circle has no hole, which the band's two edges do not describe.
        return f.width == f.height && f.width * space.scale >= penWidth && penWidth > 0.0;
    };
    if (!std::all_of(figures.begin(), figures.end(), drawable))
        return false;
    const Band band(space, pen.color, penWidth, pen.antialiased);
    const double reach = band.HalfWidth() + Band::Margin;
    for (const EllipseFigure& f : figures) {
        const double mx = f.x + f.width / 2.0;
        const double my = f.y + f.height / 2.0;
        const Circle circle(space.toPixels.MapX(mx, my), space.toPixels.MapY(mx, my),
                            f.width / 2.0 * space.scale, reach);
        band.Draw(circle, circle.Top(), circle.Bottom());
    }
    return true;
}

bool DrawRectangleDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                         const GpRect& rect)
{
    PixelSpace space{};
    if (rect.Width <= 0 || rect.Height <= 0 || !FindPixelSpace(painter, world, pen.color, space))
        return false;
    const double penWidth = pen.width * space.scale;
    if (!(penWidth > 0.0))
        return false;
    const Band band(space, pen.color, penWidth, pen.antialiased);
    const double mx = rect.X + rect.Width / 2.0;
    const double my = rect.Y + rect.Height / 2.0;
    const Affine& m = space.toPixels;
    // The image of the rectangle's x axis; its y axis maps onto the perpendicular, mirrored or
    // not, which the distance does not tell apart.
    const Frame frame(m.MapX(mx, my), m.MapY(mx, my), m.m11 / space.scale, m.m12 / space.scale,
                      rect.Width / 2.0 * space.scale, rect.Height / 2.0 * space.scale,
                      band.HalfWidth() + Band::Margin);
    band.Draw(frame, frame.Top(), frame.Bottom());
    return true;
}

bool DrawDottedLineDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                          double x1, double y1, double x2, double y2)
{
    PixelSpace space{};
    if (!FindPixelSpace(painter, world, pen.color, space) || !space.toPixels.IsIdentityLinear()
        || pen.width != 1.0)
        return false;
    const double px1 = space.toPixels.MapX(x1, y1);
    const double py1 = space.toPixels.MapY(x1, y1);
    const double px2 = space.toPixels.MapX(x2, y2);
    const double py2 = space.toPixels.MapY(x2, y2);
    constexpr double limit = 1 << 30;
    for (double v : {px1, py1, px2, py2})
        if (v != std::floor(v) || std::abs(v) > limit)
            return false;
    if ((px1 != px2) == (py1 != py2))
        return false;  // slanted, or no length

    const int startX = static_cast<int>(px1);
    const int startY = static_cast<int>(py1);
    const int stepX = px2 > px1 ? 1 : px2 < px1 ? -1 : 0;
    const int stepY = py2 > py1 ? 1 : py2 < py1 ? -1 : 0;
    const int length = static_cast<int>(std::abs(px2 - px1) + std::abs(py2 - py1));
    const RasterTarget& target = space.target;
    const quint32 color = pen.color;
    // Dots and gaps of one pixel with the first dot centred on the start: every second pixel
    // from the start is covered whole, except that the line's flat ends cut the dots there in
    // half. Aliased, the half dot at the start keeps its pixel, whose centre it holds.
    for (int k = 0; k <= length; k += 2) {
        const int x = startX + k * stepX;
        const int y = startY + k * stepY;
        if (!target.clip.contains(x, y))
            continue;
        quint32& pixel = target.Row(y)[x];
        const bool end = k == 0 || k == length;
        if (!end)
            pixel = color;
        else if (pen.antialiased)
            pixel = Blend(pixel, color, 128);
        else if (k == 0)
            pixel = color;
    }
    return true;
}
