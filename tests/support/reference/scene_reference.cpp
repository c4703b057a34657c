// SPDX-License-Identifier: MIT
#include "tests/support/reference/scene_reference.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace reference {

namespace {

constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb SkyBlue = 0xFF87CEEB;
constexpr int Diameter = 100;  // of the scene's circle, in the panel's pixels
constexpr int Radius = 50;
constexpr double DotWidth = 1;  // of the dotted centre lines: dots and gaps as long as this
constexpr double HalfDiagonal = 0.70710678118654752 + 1e-9;  // a pixel's square, from its centre

// The scene's centre, as the panel's Width div 2 and Height div 2 give it.
int CentreX(const Scene& s)
{
    return s.Width / 2;  // NOLINT(bugprone-integer-division)
}
int CentreY(const Scene& s)
{
    return s.Height / 2;  // NOLINT(bugprone-integer-division)
}

// Where the image's pixel-centre space puts the panel's logical origin: Qt's logical pixel q
// covers [q, q + 1], the scene's integer coordinates lie half a pixel into it, and the image's
// pixel i covers [i, i + 1] with its centre at i in pixel-centre space.
long double Origin(double scale, int offset)
{
    return static_cast<long double>(scale) * (0.5L + offset) - 0.5L;
}

// The rectangle that the scene draws and combines: the circle's bounds moved down by half their
// height, so that its top-left corner is the centre, it holds the circle's lower half and
// reaches as far again below it.
struct Box {
    long double x0, y0, x1, y1;
};
Box SceneRectangle(const Scene& s)
{
    return {static_cast<long double>(CentreX(s)), static_cast<long double>(CentreY(s)),
            static_cast<long double>(CentreX(s) + Diameter),
            static_cast<long double>(CentreY(s) + Diameter)};
}

Point MapPoint(const Map& m, long double x, long double y)
{
    return {m.ApplyX(x, y), m.ApplyY(x, y)};
}

ExactQuad MapBox(const Map& m, const Box& b)
{
    return {MapPoint(m, b.x0, b.y0), MapPoint(m, b.x1, b.y0), MapPoint(m, b.x1, b.y1),
            MapPoint(m, b.x0, b.y1)};
}

Quad Rounded(const ExactQuad& q)
{
    Quad out;
    for (std::size_t k = 0; k < 4; ++k)
        out[k] = QPointF(static_cast<double>(q[k].x), static_cast<double>(q[k].y));
    return out;
}

// How much of the pixel's span [c - 1/2, c + 1/2] the interval [a, b] covers.
double Overlap(double a, double b, double c)
{
    return std::max(0.0, std::min(b, c + 0.5) - std::max(a, c - 0.5));
}

// A convex quadrilateral with its edges' lines, for the distance of a point from it.
struct ConvexQuad {
    Quad corners;
    std::array<double, 4> nx, ny, offset;  // outward unit normals: n . p - offset

    explicit ConvexQuad(const Quad& q) : corners(q), nx(), ny(), offset()
    {
        double area2 = 0;
        for (std::size_t k = 0; k < 4; ++k)
            area2 += q[k].x() * q[(k + 1) % 4].y() - q[(k + 1) % 4].x() * q[k].y();
        // The outward side of an edge is its right where the corners run with a positive
        // shoelace sum, its left otherwise.
        const double sign = area2 > 0 ? 1.0 : -1.0;
        for (std::size_t k = 0; k < 4; ++k) {
            const QPointF& a = q[k];
            const QPointF& b = q[(k + 1) % 4];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            nx[k] = sign * (b.y() - a.y()) / length;
            ny[k] = -sign * (b.x() - a.x()) / length;
            offset[k] = nx[k] * a.x() + ny[k] * a.y();
        }
    }

    // The signed distance of p from the boundary, negative inside.
    double Distance(double x, double y) const
    {
        double d = -INFINITY;
        for (std::size_t k = 0; k < 4; ++k)
            d = std::max(d, nx[k] * x + ny[k] * y - offset[k]);
        return d;
    }
};

// The share of the pixel's square that a convex quadrilateral covers, skipping the clipping
// where the square is clearly inside or outside.
double QuadCoverage(const ConvexQuad& q, int i, int j)
{
    const double d = q.Distance(i, j);
    if (d >= HalfDiagonal)
        return 0.0;
    if (d <= -HalfDiagonal)
        return 1.0;
    return QuadBoxArea(q.corners, i - 0.5, j - 0.5, i + 0.5, j + 0.5);
}

double DiscCoverage(double cx, double cy, double r, int i, int j)
{
    const double d = std::hypot(i - cx, j - cy);
    if (d >= r + HalfDiagonal)
        return 0.0;
    if (d <= r - HalfDiagonal)
        return 1.0;
    return DiscBoxArea(cx, cy, r, i - 0.5, j - 0.5, i + 0.5, j + 0.5);
}

bool Keeps(int choice, bool inEllipse, bool inRectangle)
{
    switch (choice) {
    case 1: return inRectangle;                // the rectangle replaces the ellipse
    case 2: return inEllipse || inRectangle;   // union
    case 3: return inEllipse && inRectangle;   // intersect
    case 4: return inEllipse && !inRectangle;  // exclude
    case 5: return inEllipse != inRectangle;   // xor
    case 6: return inRectangle && !inEllipse;  // complement
    default: return inEllipse;
    }
}

// Pixels of the image within a box of pixel-centre space, grown by a pixel.
QRect PixelsNear(double x0, double y0, double x1, double y1)
{
    const auto clamped = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    return QRect(QPoint(clamped(std::floor(x0)) - 1, clamped(std::floor(y0)) - 1),
                 QPoint(clamped(std::ceil(x1)) + 1, clamped(std::ceil(y1)) + 1));
}

// The dots along [0, length] of a line: dots and gaps one pen width long, the first dot centred
// on the start, cut flat at both ends. Returns how much of the pixel's span [c - 1/2, c + 1/2]
// they cover, with the line's coordinates landing on scale * t + origin. The dots are mapped
// forward, so that at a dyadic scale every end and every share is exact.
double DottedOverlap(double length, double scale, double origin, int c)
{
    const double lo = (c - 0.5 - origin) / scale;
    const double hi = (c + 0.5 - origin) / scale;
    if (hi < 0 || lo > length)
        return 0;
    const auto first = static_cast<long>(std::floor((lo + DotWidth / 2) / (2 * DotWidth)));
    const auto last = static_cast<long>(std::ceil((hi + DotWidth / 2) / (2 * DotWidth)));
    double covered = 0;
    for (long k = std::max(0L, first - 1); k <= last + 1; ++k) {
        const double a = std::max(0.0, 2 * DotWidth * static_cast<double>(k) - DotWidth / 2);
        const double b = std::min(length, 2 * DotWidth * static_cast<double>(k) + DotWidth / 2);
        if (a < b)
            covered += Overlap(scale * a + origin, scale * b + origin, c);
    }
    return covered;
}

// What the strokes' coverage depends on, worked out once for a picture.
struct StrokeGeometry {
    QPointF circleCentre;
    double inner;  // radius of the annulus's inner circle
    double outer;
    ConvexQuad outerBox;
    ConvexQuad innerBox;
    // For the distance ramp: the centre curves in long doubles.
    Point exactCircleCentre;
    long double radius;
    long double halfPen;
    Point boxCentre;
    Point axisU;  // unit vectors along the rectangle's sides
    Point axisV;
    long double halfSide;
};

// The distance ramp's weight for a centre at the signed distance d from the centre curve, and
// whether it lies so close to a step of the rounding that the layer's doubles may take the
// other one.
std::pair<int, bool> RampWeight(long double d, long double halfPen)
{
    const auto edge = [](long double t) { return std::clamp(t + 0.5L, 0.0L, 1.0L); };
    const long double across = std::abs(d);
    const long double coverage = edge(halfPen - across) + edge(halfPen + across) - 1;
    const long double scaled = std::max(coverage, 0.0L) * 255 + 0.5L;
    const long double step = std::round(scaled);
    // A value on a step exactly is one that every quantity before it holds exactly (a turn by
    // quarters at a dyadic scale), which the layer's doubles hold too.
    return {static_cast<int>(scaled),
            scaled != step && std::abs(scaled - step) < 1e-7L && step > 0 && step <= 255};
}

StrokeGeometry StrokesOf(const Scene& scene, const Device& device);

std::pair<int, bool> EllipseRampAt(const StrokeGeometry& g, int i, int j)
{
    const long double x = i - g.exactCircleCentre.x;
    const long double y = j - g.exactCircleCentre.y;
    return RampWeight(std::sqrt(x * x + y * y) - g.radius, g.halfPen);
}

std::pair<int, bool> RectangleRampAt(const StrokeGeometry& g, int i, int j)
{
    const long double x = i - g.boxCentre.x;
    const long double y = j - g.boxCentre.y;
    const long double u = x * g.axisU.x + y * g.axisU.y;
    const long double v = x * g.axisV.x + y * g.axisV.y;
    return RampWeight(std::max(std::abs(u), std::abs(v)) - g.halfSide, g.halfPen);
}

double EllipseOutlineAt(const StrokeGeometry& g, int i, int j)
{
    return std::clamp(DiscCoverage(g.circleCentre.x(), g.circleCentre.y(), g.outer, i, j)
                          - DiscCoverage(g.circleCentre.x(), g.circleCentre.y(), g.inner, i, j),
                      0.0, 1.0);
}

double RectangleOutlineAt(const StrokeGeometry& g, int i, int j)
{
    return std::clamp(QuadCoverage(g.outerBox, i, j) - QuadCoverage(g.innerBox, i, j), 0.0, 1.0);
}

}  // namespace

QPointF Map::Apply(long double x, long double y) const
{
    return {static_cast<double>(ApplyX(x, y)), static_cast<double>(ApplyY(x, y))};
}

bool QuarterTurn(int angle)
{
    return angle % 90 == 0;
}

Map SceneMap(const Scene& scene, const Device& device, bool turned)
{
    long double c = 1;
    long double s = 0;
    if (turned) {
        const int turn = ((scene.RotateAngle % 360) + 360) % 360;
        if (turn == 90)
            c = 0, s = 1;
        else if (turn == 180)
            c = -1;
        else if (turn == 270)
            c = 0, s = -1;
        else if (turn != 0) {
            // The turn is held in doubles, as a matrix of the flat API holds it.
            const double radians = scene.RotateAngle * (3.14159265358979323846 / 180.0);
            c = std::cos(radians);
            s = std::sin(radians);
        }
    }
    // p -> R (p - centre) + centre, a positive angle clockwise on the screen (y grows down),
    // then the device's scale and move.
    const long double k = device.Scale;
    const long double px = CentreX(scene);
    const long double py = CentreY(scene);
    Map m;
    m.m11 = k * c;
    m.m12 = k * s;
    m.m21 = -k * s;
    m.m22 = k * c;
    m.dx = k * (px - px * c + py * s) + Origin(device.Scale, device.Offset.x());
    m.dy = k * (py - px * s - py * c) + Origin(device.Scale, device.Offset.y());
    return m;
}

Verdict InQuad(const ExactQuad& quad, int i, int j, long double band)
{
    int crossings = 0;
    bool tie = false;
    for (std::size_t k = 0; k < 4; ++k) {
        Point a = quad[k];
        Point b = quad[(k + 1) % 4];
        if (a.y == b.y)
            continue;  // an edge along a row holds no row
        if (a.y > b.y)
            std::swap(a, b);
        // The edge meets row j at x = a.x + (j - a.y) (b.x - a.x) / (b.y - a.y).
        const long double along = (j - a.y) * (b.x - a.x);
        const long double across = (i - a.x) * (b.y - a.y);
        if (band > 0 && j >= a.y - band && j < b.y + band
            && std::abs(along - across) < band * (b.y - a.y))
            tie = true;
        if (a.y <= j && j < b.y && along <= across)
            ++crossings;
    }
    if (tie)
        return Verdict::Tie;
    return crossings % 2 == 1 ? Verdict::In : Verdict::Out;
}

Verdict InCircle(Point centre, long double radius, int i, int j, long double band)
{
    const long double x = i - centre.x;
    const long double y = j - centre.y;
    const long double q = x * x + y * y - radius * radius;
    if (band > 0 && std::abs(std::sqrt(x * x + y * y) - radius) < band)
        return Verdict::Tie;
    // On the circle, a centre is on its row's left end (inside) or its right end (outside); the
    // top and the bottom are rows of no width.
    if (q < 0 || (q == 0 && x < 0))
        return Verdict::In;
    return Verdict::Out;
}

double DiscBoxArea(double cx, double cy, double r, double x0, double y0, double x1, double y1)
{
    // With the disc at the origin, the area is the integral over x of the box's column [b0, b1]
    // within the disc's chord [-h(x), h(x)], h = sqrt(r^2 - x^2). Between the points where the
    // chord's ends pass b0 or b1 each end is one of them throughout, and the integral of h has
    // a closed form.
    const double b0 = y0 - cy;
    const double b1 = y1 - cy;
    const double lo = std::max(x0 - cx, -r);
    const double hi = std::min(x1 - cx, r);
    if (!(lo < hi) || b0 >= r || b1 <= -r)
        return 0.0;
    std::vector<double> cuts{lo, hi};
    for (const double b : {b0, b1})
        if (std::abs(b) < r) {
            const double t = std::sqrt(r * r - b * b);
            for (const double x : {-t, t})
                if (lo < x && x < hi)
                    cuts.push_back(x);
        }
    std::sort(cuts.begin(), cuts.end());
    // (r - x) (r + x) and the angle by atan2 keep their precision near the disc's ends, where
    // r^2 - x^2 and asin(x / r) would lose it.
    const auto h = [r](double x) { return std::sqrt(std::max(0.0, (r - x) * (r + x))); };
    const auto integralOfH = [r, &h](double x) {
        const double y = h(x);
        return 0.5 * (x * y + r * r * std::atan2(x, y));
    };
    double area = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double u = cuts[k];
        const double v = cuts[k + 1];
        if (!(u < v))
            continue;
        const double middle = h((u + v) / 2);
        // Within a piece the chord's end passes a side of the box only where it touches it.
        const bool topIsChord = middle <= b1;
        const bool bottomIsChord = -middle >= b0;
        if ((topIsChord ? middle : b1) <= (bottomIsChord ? -middle : b0))
            continue;
        const double chord = integralOfH(v) - integralOfH(u);
        const double top = topIsChord ? chord : b1 * (v - u);
        const double bottom = bottomIsChord ? -chord : b0 * (v - u);
        area += top - bottom;
    }
    return std::clamp(area, 0.0, (x1 - x0) * (y1 - y0));
}

double QuadBoxArea(const Quad& quad, double x0, double y0, double x1, double y1)
{
    // Sutherland and Hodgman's clipping of the polygon by the box's four half-planes, then the
    // shoelace formula.
    std::vector<QPointF> polygon(quad.begin(), quad.end());
    const auto clip = [&polygon](auto inside, auto cross) {
        std::vector<QPointF> out;
        for (std::size_t k = 0; k < polygon.size(); ++k) {
            const QPointF& a = polygon[k];
            const QPointF& b = polygon[(k + 1) % polygon.size()];
            const bool ina = inside(a);
            const bool inb = inside(b);
            if (ina)
                out.push_back(a);
            if (ina != inb)
                out.push_back(cross(a, b));
        }
        polygon.swap(out);
    };
    const auto atX = [](double x) {
        return [x](const QPointF& a, const QPointF& b) {
            const double t = (x - a.x()) / (b.x() - a.x());
            return QPointF(x, a.y() + t * (b.y() - a.y()));
        };
    };
    const auto atY = [](double y) {
        return [y](const QPointF& a, const QPointF& b) {
            const double t = (y - a.y()) / (b.y() - a.y());
            return QPointF(a.x() + t * (b.x() - a.x()), y);
        };
    };
    clip([x0](const QPointF& p) { return p.x() >= x0; }, atX(x0));
    clip([x1](const QPointF& p) { return p.x() <= x1; }, atX(x1));
    clip([y0](const QPointF& p) { return p.y() >= y0; }, atY(y0));
    clip([y1](const QPointF& p) { return p.y() <= y1; }, atY(y1));
    double area2 = 0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const QPointF& a = polygon[k];
        const QPointF& b = polygon[(k + 1) % polygon.size()];
        area2 += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(area2) / 2;
}

namespace {

StrokeGeometry StrokesOf(const Scene& scene, const Device& device)
{
    const Map m = SceneMap(scene, device, scene.IsAllObject);
    const Box b = SceneRectangle(scene);
    const long double half = scene.PenWidth / 2;
    const double r = Radius * device.Scale;
    const double pen = scene.PenWidth / 2 * device.Scale;
    const long double k = device.Scale;
    return {m.Apply(CentreX(scene) + Radius, CentreY(scene)),
            r - pen,
            r + pen,
            ConvexQuad(Rounded(MapBox(m, {b.x0 - half, b.y0 - half, b.x1 + half, b.y1 + half}))),
            ConvexQuad(Rounded(MapBox(m, {b.x0 + half, b.y0 + half, b.x1 - half, b.y1 - half}))),
            MapPoint(m, CentreX(scene) + Radius, CentreY(scene)),
            Radius * k,
            half * k,
            MapPoint(m, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2),
            {m.m11 / k, m.m12 / k},
            {m.m21 / k, m.m22 / k},
            (b.x1 - b.x0) / 2 * k};
}

}  // namespace

double EllipseOutlineCoverage(const Scene& scene, const Device& device, int i, int j)
{
    return EllipseOutlineAt(StrokesOf(scene, device), i, j);
}

double RectangleOutlineCoverage(const Scene& scene, const Device& device, int i, int j)
{
    return RectangleOutlineAt(StrokesOf(scene, device), i, j);
}

double CentreLineCoverage(const Scene& scene, const Device& device, Qt::Orientation line, int i,
                          int j)
{
    // Worked out for the horizontal line; the vertical one is the same with the axes swapped.
    const bool horizontal = line == Qt::Horizontal;
    const double k = device.Scale;
    const auto ox = static_cast<double>(Origin(k, device.Offset.x()));
    const auto oy = static_cast<double>(Origin(k, device.Offset.y()));
    const double at = horizontal ? CentreY(scene) : CentreX(scene);
    const double originAcross = horizontal ? oy : ox;
    const double across = Overlap(k * (at - DotWidth / 2) + originAcross,
                                  k * (at + DotWidth / 2) + originAcross, horizontal ? j : i);
    if (across == 0)
        return 0;
    const double along =
        horizontal ? DottedOverlap(scene.Width, k, ox, i) : DottedOverlap(scene.Height, k, oy, j);
    return std::min(1.0, across * along);
}

int Weight(double coverage)
{
    return std::clamp(static_cast<int>(std::lround(coverage * 255.0)), 0, 255);
}

bool IsWeightTie(double coverage, bool dyadicScale)
{
    const double scaled = coverage * 255.0 + 0.5;
    const double step = std::round(scaled);
    return (scaled != step || !dyadicScale) && std::abs(scaled - step) < 1e-7 && step > 0
        && step <= 255;
}

bool IsDyadic(double scale)
{
    const double units = scale * 0x1p10;
    return units == std::floor(units);
}

QRgb BlendOver(QRgb pixel, QRgb colour, int weight)
{
    const auto channel = [weight](int p, int c) {
        const int t = p * (255 - weight) + c * weight;
        return (t + (t >> 8) + 128) >> 8;
    };
    return qRgb(channel(qRed(pixel), qRed(colour)), channel(qGreen(pixel), qGreen(colour)),
                channel(qBlue(pixel), qBlue(colour)));
}

Quad RectangleOuterCorners(const Scene& scene, const Device& device)
{
    return StrokesOf(scene, device).outerBox.corners;
}

Quad RectangleInnerCorners(const Scene& scene, const Device& device)
{
    return StrokesOf(scene, device).innerBox.corners;
}

std::pair<int, bool> EllipseRampWeight(const Scene& scene, const Device& device, int i, int j)
{
    return EllipseRampAt(StrokesOf(scene, device), i, j);
}

std::pair<int, bool> RectangleRampWeight(const Scene& scene, const Device& device, int i, int j)
{
    return RectangleRampAt(StrokesOf(scene, device), i, j);
}

int Picture::TieAt(int i, int j) const
{
    return Ties.constScanLine(j)[i];
}

int Layers::TieAt(int i, int j) const
{
    return Ties.constScanLine(j)[i];
}

Layers DrawLayers(const Scene& scene, const Device& device)
{
    Layers layers;
    const auto blank = [&device](QImage::Format format) {
        QImage image(device.Size, format);
        image.fill(format == QImage::Format_RGB32 ? White : 0);
        return image;
    };
    layers.Fill = blank(QImage::Format_RGB32);
    layers.Ties = blank(QImage::Format_Grayscale8);
    layers.RampTies = blank(QImage::Format_Grayscale8);
    layers.WeightTies = blank(QImage::Format_Grayscale8);
    const bool dyadic = IsDyadic(device.Scale);
    const QRect all(QPoint(0, 0), device.Size);
    const QRect clip = device.Clip.boundingRect() & all;
    const bool oneRectangle = device.Clip.rectCount() == 1;
    const auto inClip = [&](int i, int j) {
        return clip.contains(i, j) && (oneRectangle || device.Clip.contains(QPoint(i, j)));
    };

    // The fill: the verdict at every centre in the clip.
    const Map m = SceneMap(scene, device, true);
    const long double band = QuarterTurn(scene.RotateAngle) ? 0 : TieBand;
    const ExactQuad rect = MapBox(m, SceneRectangle(scene));
    const Point centre = MapPoint(m, CentreX(scene) + Radius, CentreY(scene));
    const long double radius = static_cast<long double>(Radius) * device.Scale;
    for (int j = clip.top(); j <= clip.bottom(); ++j) {
        auto* line = reinterpret_cast<QRgb*>(layers.Fill.scanLine(j));
        uchar* ties = layers.Ties.scanLine(j);
        for (int i = clip.left(); i <= clip.right(); ++i) {
            if (!inClip(i, j))
                continue;
            const Verdict e = InCircle(centre, radius, i, j, band);
            const Verdict r = InQuad(rect, i, j, band);
            if (band == 0) {
                const long double x = i - centre.x;
                const long double y = j - centre.y;
                if (x * x + y * y == radius * radius)
                    ties[i] = OnCircle;
            }
            if (e == Verdict::Tie || r == Verdict::Tie) {
                // A tie of one shape decides nothing where the other settles the pixel; it is a
                // tie where its two answers give different colours.
                bool filled[2][2];
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        filled[a][b] = Keeps(scene.RegionCombine,
                                             e == Verdict::Tie ? a == 1 : e == Verdict::In,
                                             r == Verdict::Tie ? b == 1 : r == Verdict::In);
                const bool same = filled[0][0] == filled[0][1] && filled[0][0] == filled[1][0]
                    && filled[0][0] == filled[1][1];
                if (!same)
                    ties[i] = RoundingTie;
                else if (filled[0][0])
                    line[i] = SkyBlue;
                continue;
            }
            if (Keeps(scene.RegionCombine, e == Verdict::In, r == Verdict::In))
                line[i] = SkyBlue;
        }
    }

    // Each stroke's weights, within a box about it.
    const auto weigh = [&](QRect area, WeightTie tie, auto coverage) {
        QImage weights = blank(QImage::Format_Grayscale8);
        area &= clip;
        for (int j = area.top(); j <= area.bottom(); ++j) {
            uchar* line = weights.scanLine(j);
            uchar* ties = layers.WeightTies.scanLine(j);
            for (int i = area.left(); i <= area.right(); ++i)
                if (inClip(i, j)) {
                    const double covered = coverage(i, j);
                    line[i] = static_cast<uchar>(Weight(covered));
                    ties[i] |= IsWeightTie(covered, dyadic) ? static_cast<uchar>(tie) : uchar{0};
                }
        }
        return weights;
    };
    const double k = device.Scale;
    const StrokeGeometry strokes = StrokesOf(scene, device);
    {
        const QPointF c = strokes.circleCentre;
        const double reach = strokes.outer;
        const QRect near =
            PixelsNear(c.x() - reach, c.y() - reach, c.x() + reach, c.y() + reach) & clip;
        layers.EllipseOutline = blank(QImage::Format_Grayscale8);
        layers.EllipseRamp = blank(QImage::Format_Grayscale8);
        // Only the pixels within two pixels of the pen's band, a row's two runs about the
        // circle: every other one is clear of it in both models.
        const double outer = strokes.outer + 2;
        const double inner = std::max(0.0, strokes.inner - 2);
        for (int j = near.top(); j <= near.bottom(); ++j) {
            const double dy = j - c.y();
            if (std::abs(dy) > outer)
                continue;
            const double far = std::sqrt(outer * outer - dy * dy);
            const double hole = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0.0;
            for (int i = std::max(near.left(), static_cast<int>(std::floor(c.x() - far)));
                 i <= std::min(near.right(), static_cast<int>(std::ceil(c.x() + far))); ++i) {
                if (std::abs(i - c.x()) < hole || !inClip(i, j))
                    continue;
                const double covered = EllipseOutlineAt(strokes, i, j);
                layers.EllipseOutline.scanLine(j)[i] = static_cast<uchar>(Weight(covered));
                layers.WeightTies.scanLine(j)[i] |=
                    IsWeightTie(covered, dyadic) ? uchar{EllipseWeightTie} : uchar{0};
                const auto [weight, tie] = EllipseRampAt(strokes, i, j);
                layers.EllipseRamp.scanLine(j)[i] = static_cast<uchar>(weight);
                layers.RampTies.scanLine(j)[i] |= tie ? uchar{EllipseRampTie} : uchar{0};
            }
        }
    }
    {
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const QPointF& p : strokes.outerBox.corners) {
            x0 = std::min(x0, p.x());
            y0 = std::min(y0, p.y());
            x1 = std::max(x1, p.x());
            y1 = std::max(y1, p.y());
        }
        layers.RectangleOutline =
            weigh(PixelsNear(x0, y0, x1, y1), RectangleWeightTie,
                  [&](int i, int j) { return RectangleOutlineAt(strokes, i, j); });
        layers.RectangleRamp = blank(QImage::Format_Grayscale8);
        const QRect area = PixelsNear(x0, y0, x1, y1) & clip;
        for (int j = area.top(); j <= area.bottom(); ++j)
            for (int i = area.left(); i <= area.right(); ++i)
                if (inClip(i, j)) {
                    const auto [weight, tie] = RectangleRampAt(strokes, i, j);
                    layers.RectangleRamp.scanLine(j)[i] = static_cast<uchar>(weight);
                    layers.RampTies.scanLine(j)[i] |= tie ? uchar{RectangleRampTie} : uchar{0};
                }
    }
    {
        const auto ox = static_cast<double>(Origin(k, device.Offset.x()));
        const auto oy = static_cast<double>(Origin(k, device.Offset.y()));
        const double y = k * CentreY(scene) + oy;
        const double x = k * CentreX(scene) + ox;
        const QImage horizontal = weigh(
            PixelsNear(ox, y - k, k * scene.Width + ox, y + k), HorizontalLineWeightTie,
            [&](int i, int j) { return CentreLineCoverage(scene, device, Qt::Horizontal, i, j); });
        const QImage vertical = weigh(
            PixelsNear(x - k, oy, x + k, k * scene.Height + oy), VerticalLineWeightTie,
            [&](int i, int j) { return CentreLineCoverage(scene, device, Qt::Vertical, i, j); });
        layers.HorizontalLine = horizontal;
        layers.VerticalLine = vertical;
    }
    return layers;
}

Picture Draw(const Scene& scene, const Device& device, unsigned parts)
{
    const Layers layers = DrawLayers(scene, device);
    return {Compose(layers, parts), layers.Ties};
}

QImage Compose(const Layers& layers, unsigned parts)
{
    Picture picture{
        (parts & FillPart) ? layers.Fill : QImage(layers.Fill.size(), QImage::Format_RGB32), {}};
    if (!(parts & FillPart))
        picture.Image.fill(White);
    // In the order the scene draws them, each over what is there.
    const auto over = [&picture](const QImage& weights) {
        for (int j = 0; j < picture.Image.height(); ++j) {
            auto* line = reinterpret_cast<QRgb*>(picture.Image.scanLine(j));
            const uchar* w = weights.constScanLine(j);
            for (int i = 0; i < picture.Image.width(); ++i)
                if (w[i] > 0)
                    line[i] = BlendOver(line[i], Black, w[i]);
        }
    };
    if (parts & EllipseOutlinePart)
        over(layers.EllipseOutline);
    if (parts & RectangleOutlinePart)
        over(layers.RectangleOutline);
    if (parts & CentreLinesPart) {
        over(layers.HorizontalLine);
        over(layers.VerticalLine);
    }
    return picture.Image;
}

}  // namespace reference
