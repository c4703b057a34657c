// SPDX-License-Identifier: MIT
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gdiplus/fast_paths_p.h"
#include "gdiplus/raster_target_p.h"
#include "region/region_scene.h"
#include "tests/support/colour_distance.h"
#include "tests/support/gdiplus_fixtures.h"
#include "tests/support/reference/scene_reference.h"
#include "tests/support/scene_oracle.h"

// Random scenes drawn by the graphics layer, each held to the plain reference: the program's
// whole paint as the panel calls it, and each of its parts alone, on the layer's direct paths,
// on its general path through the painter, and with each path that hands over to the painter
// switched off. Every path that promises the pixels of the way it shortcuts is then held to
// that way bit for bit, on the same scenes and on random regions of many steps.
//
// REGION_DEMO_REFERENCE_CASES sets how many scenes each path draws (the default keeps the test
// to a few seconds in a release build) and REGION_DEMO_REFERENCE_SEED the first case's seed:
// case k is drawn from seed + k, so a failure's seed with one case draws it again alone.

namespace {

using reference::Device;
using reference::Scene;

constexpr ARGB Black = 0xFF000000;
constexpr ARGB SkyBlue = 0xFF87CEEB;
constexpr ARGB HalfSkyBlue = 0x8087CEEB;
constexpr QRgb White = 0xFFFFFFFF;
constexpr std::uint64_t DefaultSeed = 20250;
constexpr int DefaultCases = 700;
// A pixel of the rectangle's outline belongs to a corner when its centre lies this close, in
// image pixels, to the tip of one of the mitred outer corners.
constexpr double CornerRadius = 2.0;

enum class Path {
    Direct,   // a 32-bit image with one clip rectangle: the layer writes the pixels itself
    General,  // a clip of two rectangles, which the direct paths leave to the painter
};

// What a path achieves against the exact-area reference: the largest difference of a weight
// (out of 255), by where the pixel lies.
struct Bounds {
    int ellipseOutline;
    int rectangleEdges;
    int uprightRectangleEdges;  // outlines along the pixels' rows and columns
    int rectangleOuterCorners;
    int rectangleInnerCorners;
    int centreLines;
    int sceneEdges;  // the whole paint, where a stroke touches the pixel
    int sceneOuterCorners;
    int sceneInnerCorners;
};

// What the paths achieve over 14,000 cases from seven seeds, with pens of 2 to 7.25 units, at
// scales of 1 to 2, 1.1 among them. The fill has no bound: it matches the reference at every pixel
// centre on both paths (the general one at scale 1). Where the reference's weight is a tie, the
// weight on either side of it counts as the reference's.
//
// The direct strokes weigh a pixel by the distance ramp (reference::EllipseRampWeight), which
// they match to the level at every pixel, and which is the exact area along an upright edge and
// within 12 levels of it at any angle. At the rectangle's corners two edges cross one pixel:
// at an outer corner the ramp gives the pixel half where the exact area gives a quarter, at an
// inner corner the converse. The dotted lines are the exact area. The whole paint adds a few
// levels where strokes overlap, as the errors of two blends add up.
constexpr Bounds DirectBounds{12, 11, 0, 69, 69, 0, 22, 66, 69};
// The painter's own picture, which no test holds to the level: its outline of a circle, the
// stroke of its curves, is lighter along the edges than the exact area, by 16 levels on average
// and by up to 152 at 125 % to 200 %; at 110 % its dots are up to 5 levels off.
constexpr Bounds GeneralBounds{152, 6, 2, 10, 65, 5, 83, 25, 64};
// With one path switched off, some parts are drawn directly and others by the painter; a
// painter's outline over a direct fill at a scale differs from the whole reference as much as
// the outline alone.
constexpr Bounds EitherBounds{152, 11, 2, 69, 69, 5, 152, 66, 69};

struct Case {
    std::uint64_t seed;
    Scene scene;
    double scale;
    QPoint offset;  // of the panel in the image, in logical pixels
};

// Switches the named paths off for its lifetime, and every path on again after it.
class PathsOff
{
public:
    explicit PathsOff(const char* names)
    {
        std::string error;
        if (!SetFastPathsOff(names, error))
            qFatal("%s", error.c_str());
    }
    ~PathsOff()
    {
        std::string error;
        SetFastPathsOff("", error);
    }
    PathsOff(const PathsOff&) = delete;
    PathsOff& operator=(const PathsOff&) = delete;
};

QString Describe(const Case& c)
{
    return QStringLiteral("seed %1: %2x%3 %4 %5deg%6 x%7 at (%8, %9), pen %10")
        .arg(c.seed)
        .arg(c.scene.Width)
        .arg(c.scene.Height)
        .arg(ChoiceName(c.scene.RegionCombine))
        .arg(c.scene.RotateAngle)
        .arg(c.scene.IsAllObject ? QStringLiteral(" all") : QString())
        .arg(c.scale)
        .arg(c.offset.x())
        .arg(c.offset.y())
        .arg(c.scene.PenWidth);
}

// A case's numbers, drawn from its seed: the generator's own numbers taken modulo, so that a
// seed draws the same case with any standard library.
class CasePicker
{
public:
    explicit CasePicker(std::uint64_t seed) : random(seed) {}

    int operator()(int lo, int hi)
    {
        return lo + static_cast<int>(random() % static_cast<std::uint64_t>(hi - lo + 1));
    }

    // A screen's scale: 100 %, 110 %, 125 %, 150 %, 175 % or 200 %.
    double Scale()
    {
        static constexpr double scales[] = {1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
        return scales[(*this)(0, 5)];
    }

private:
    std::mt19937_64 random;
};

Case MakeCase(std::uint64_t seed)
{
    CasePicker pick(seed);
    Case c{};
    c.seed = seed;
    c.scene.Width = pick(8, 260);
    c.scene.Height = pick(8, 200);
    switch (pick(0, 3)) {
    case 0: c.scene.RotateAngle = 90 * pick(-8, 8); break;
    case 1: c.scene.RotateAngle = 15 * pick(-48, 48); break;
    default: c.scene.RotateAngle = pick(-720, 720); break;
    }
    // Now and then a choice outside the radio group's, which draws the ellipse.
    c.scene.RegionCombine = pick(0, 20) == 0 ? pick(7, 9) : pick(0, 6);
    c.scene.IsAllObject = pick(0, 1) == 1;
    c.scale = pick.Scale();
    c.offset = QPoint(pick(0, 3), pick(0, 3));
    // Mostly the program's pen; now and then another, thin to wide, all of at least the two
    // device pixels that the direct strokes take.
    static const double pens[] = {2.0, 2.5, 4.0, 5.5, 7.25};
    if (pick(0, 2) == 0)
        c.scene.PenWidth = pens[pick(0, 4)];
    return c;
}

Device DeviceOf(const Case& c)
{
    Device d;
    d.Scale = c.scale;
    d.Offset = c.offset;
    const auto device = [&c](int logical) {
        return static_cast<int>(std::lround(logical * c.scale));
    };
    d.Size =
        QSize(device(c.scene.Width + c.offset.x()) + 2, device(c.scene.Height + c.offset.y()) + 2);
    d.Clip = QRegion(device(c.offset.x()), device(c.offset.y()), device(c.scene.Width),
                     device(c.scene.Height));
    return d;
}

// The scene's calls as PaintRegionScene makes them, with only the parts asked for drawn: every
// object, matrix and mode is set as in the whole paint, so each part is drawn in the state the
// whole paint draws it in.
void PaintSceneParts(HDC dc, const Scene& scene, unsigned parts)
{
    const auto cx = static_cast<REAL>(scene.Width / 2);   // NOLINT(bugprone-integer-division)
    const auto cy = static_cast<REAL>(scene.Height / 2);  // NOLINT(bugprone-integer-division)
    GpGraphics* graphics = nullptr;
    GpPen* pen = nullptr;
    GpSolidFill* brush = nullptr;
    GpPath* path = nullptr;
    GpRegion* region = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    GdipCreatePen1(Black, 1.0f, UnitWorld, &pen);
    GdipCreateSolidFill(SkyBlue, &brush);
    GdipCreatePath(FillModeAlternate, &path);
    GdipAddPathEllipse(path, cx, cy - 50.0f, 100.0f, 100.0f);
    GdipCreateRegionPath(path, &region);
    GpRect rect{};
    GdipGetPathWorldBoundsI(path, &rect, nullptr, nullptr);
    rect.Y = rect.Y + rect.Height / 2;
    static const CombineMode modes[] = {CombineModeUnion, CombineModeIntersect, CombineModeExclude,
                                        CombineModeXor, CombineModeComplement};
    if (scene.RegionCombine == 1) {
        GdipDeleteRegion(region);
        region = nullptr;
        GdipCreateRegionRectI(&rect, &region);
    } else if (scene.RegionCombine >= 2 && scene.RegionCombine <= 6) {
        GdipCombineRegionRectI(region, &rect, modes[scene.RegionCombine - 2]);
    }
    GpMatrix* matrix = TurnAbout(static_cast<REAL>(scene.RotateAngle), cx, cy);
    if (scene.IsAllObject)
        GdipSetWorldTransform(graphics, matrix);
    else
        GdipTransformRegion(region, matrix);
    if (parts & reference::FillPart)
        GdipFillRegion(graphics, brush, region);
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    GdipSetPenWidth(pen, static_cast<REAL>(scene.PenWidth));
    if (parts & reference::EllipseOutlinePart)
        GdipDrawPath(graphics, pen, path);
    if (parts & reference::RectangleOutlinePart)
        GdipDrawRectangleI(graphics, pen, rect.X, rect.Y, rect.Width, rect.Height);
    GdipResetWorldTransform(graphics);
    GdipSetPenDashStyle(pen, DashStyleDot);
    GdipSetPenWidth(pen, 1.0f);
    if (parts & reference::CentreLinesPart) {
        GdipDrawLine(graphics, pen, 0.0f, cy, static_cast<REAL>(scene.Width), cy);
        GdipDrawLine(graphics, pen, cx, 0.0f, cx, static_cast<REAL>(scene.Height));
    }
    GdipDeleteGraphics(graphics);
    GdipDeletePen(pen);
    GdipDeletePath(path);
    GdipDeleteBrush(brush);
    GdipDeleteRegion(region);
    GdipDeleteMatrix(matrix);
}

// Draws through the layer as the panel's paint cycle does: a white image of device pixels,
// the painter scaled to the screen's ratio and moved to the panel's place, clipped to the
// panel. The general path's clip leaves out the panel's top-left pixel, which makes it two
// rectangles. Says whether the layer could draw directly on that painter.
QImage PaintThroughLayer(const Case& c, Path path, const std::function<void(HDC)>& paint,
                         bool& direct)
{
    const Device d = DeviceOf(c);
    QImage image(d.Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRegion clip = d.Clip;
    if (path == Path::General)
        clip -= QRect(d.Clip.boundingRect().topLeft(), QSize(1, 1));
    image.paintEngine()->setSystemClip(clip);
    {
        QPainter painter(&image);
        painter.scale(c.scale, c.scale);
        painter.translate(c.offset);
        RasterTarget target{};
        direct = FindRasterTarget(painter, target);
        HDC__ dc(painter);
        paint(&dc);
    }
    return image;
}

// The largest differences and the pixels that differ, by where they lie.
struct Measure {
    int fillMismatches = 0;  // centres where the reference's verdict is plain
    int rampMismatches = 0;  // outline pixels off the distance ramp, away from rounding ties
    int rampTies = 0;
    int onCircleMismatches = 0;  // of those, centres exactly on the circle at a quarter turn
    int onCircleFilled = 0;      // and of these, the ones filled that the top-left rule leaves out
    int ties = 0;
    int ellipseOutline = 0;
    int rectangleEdges = 0;
    int uprightRectangleEdges = 0;
    int rectangleOuterCorners = 0;
    int rectangleInnerCorners = 0;
    int centreLines = 0;
    int sceneUntouchedMismatches = 0;  // the whole paint, where no stroke touches the pixel
    int sceneEdges = 0;
    int sceneOuterCorners = 0;
    int sceneInnerCorners = 0;
    void Merge(const Measure& m)
    {
        fillMismatches += m.fillMismatches;
        rampMismatches += m.rampMismatches;
        rampTies += m.rampTies;
        onCircleMismatches += m.onCircleMismatches;
        onCircleFilled += m.onCircleFilled;
        ties += m.ties;
        ellipseOutline = std::max(ellipseOutline, m.ellipseOutline);
        rectangleEdges = std::max(rectangleEdges, m.rectangleEdges);
        uprightRectangleEdges = std::max(uprightRectangleEdges, m.uprightRectangleEdges);
        rectangleOuterCorners = std::max(rectangleOuterCorners, m.rectangleOuterCorners);
        rectangleInnerCorners = std::max(rectangleInnerCorners, m.rectangleInnerCorners);
        centreLines = std::max(centreLines, m.centreLines);
        sceneUntouchedMismatches += m.sceneUntouchedMismatches;
        sceneEdges = std::max(sceneEdges, m.sceneEdges);
        sceneOuterCorners = std::max(sceneOuterCorners, m.sceneOuterCorners);
        sceneInnerCorners = std::max(sceneInnerCorners, m.sceneInnerCorners);
    }

    QString Text() const
    {
        return QStringLiteral("fill mismatches %1 (on the circle %2, %13 of them filled, ties "
                              "%3); largest "
                              "differences: ellipse outline %4, rectangle edges %5, outer "
                              "corners %6, inner corners %7, centre lines %8; whole paint: "
                              "untouched mismatches %9, edges %10, outer corners %11, inner "
                              "corners %12; ")
                   .arg(fillMismatches)
                   .arg(onCircleMismatches)
                   .arg(ties)
                   .arg(ellipseOutline)
                   .arg(rectangleEdges)
                   .arg(rectangleOuterCorners)
                   .arg(rectangleInnerCorners)
                   .arg(centreLines)
                   .arg(sceneUntouchedMismatches)
                   .arg(sceneEdges)
                   .arg(sceneOuterCorners)
                   .arg(sceneInnerCorners)
                   .arg(onCircleFilled)
            + QStringLiteral("upright rectangle edges %1; off the distance ramp %2 (ties %3); ")
                  .arg(uprightRectangleEdges)
                  .arg(rampMismatches)
                  .arg(rampTies);
    }
};

QImage PaintWhole(const Case& c, Path path, bool& direct)
{
    const Scene& s = c.scene;
    return PaintThroughLayer(
        c, path,
        [&s](HDC dc) {
            PaintRegionScene(dc,
                             {s.Width, s.Height, s.RotateAngle, s.RegionCombine, s.IsAllObject});
        },
        direct);
}

bool Near(const reference::Quad& corners, int i, int j)
{
    return std::any_of(corners.begin(), corners.end(), [i, j](const QPointF& p) {
        const double x = p.x() - i;
        const double y = p.y() - j;
        return x * x + y * y < CornerRadius * CornerRadius;
    });
}

// The reference's pictures of one case, which both paths are held to.
struct Expected {
    explicit Expected(const Case& c)
        : device(DeviceOf(c)),
          layers(reference::DrawLayers(c.scene, device)),
          whole(reference::Compose(layers, reference::AllParts)),
          outer(reference::RectangleOuterCorners(c.scene, device)),
          inner(reference::RectangleInnerCorners(c.scene, device))
    {}

    Device device;
    reference::Layers layers;
    QImage whole;
    reference::Quad outer;
    reference::Quad inner;
};

// What one case's pictures show against the reference. The general path fills the painter's own
// pixels, each a square of the image under a scale, so its fill is held to the reference's
// centres only at scale 1.
Measure MeasureCase(const Case& c, Path path, bool fillDirect, const Expected& expected,
                    QString& problem)
{
    const Scene& s = c.scene;
    const Device& d = expected.device;
    bool direct = false;
    const auto layer = [&](unsigned parts) {
        return PaintThroughLayer(c, path, [&](HDC dc) { PaintSceneParts(dc, s, parts); }, direct);
    };
    // The program paints with its own pen; with another the parts drawn together are the whole.
    const bool programPen = s.PenWidth == 3.0;
    const QImage together = layer(reference::AllParts);
    const QImage whole = programPen ? PaintWhole(c, path, direct) : together;
    if (direct != (path == Path::Direct))
        problem = QStringLiteral(" the layer found %1 raster target;")
                      .arg(direct ? QStringLiteral("a") : QStringLiteral("no"));
    if (together != whole)
        problem += QStringLiteral(" the scene's calls drawn part by part are not its paint;");
    const QImage fill = layer(reference::FillPart);
    const QImage ellipse = layer(reference::EllipseOutlinePart);
    const QImage rectangle = layer(reference::RectangleOutlinePart);
    const QImage lines = layer(reference::CentreLinesPart);

    const reference::Layers& ref = expected.layers;
    const QImage& wholeRef = expected.whole;
    const reference::Quad& outer = expected.outer;
    const reference::Quad& inner = expected.inner;
    const QPoint skipped = d.Clip.boundingRect().topLeft();
    // The painter fills whole logical pixels, which are device pixels only at a scale of 1.
    const bool fillHeld = fillDirect || c.scale == 1.0;
    const bool upright = !s.IsAllObject || reference::QuarterTurn(s.RotateAngle);

    Measure m;
    for (int j = 0; j < d.Size.height(); ++j) {
        const auto* wholeLine = reinterpret_cast<const QRgb*>(whole.constScanLine(j));
        const auto* wholeRefLine = reinterpret_cast<const QRgb*>(wholeRef.constScanLine(j));
        const auto* fillLine = reinterpret_cast<const QRgb*>(fill.constScanLine(j));
        const auto* fillRefLine = reinterpret_cast<const QRgb*>(ref.Fill.constScanLine(j));
        const auto* ellipseLine = reinterpret_cast<const QRgb*>(ellipse.constScanLine(j));
        const auto* rectangleLine = reinterpret_cast<const QRgb*>(rectangle.constScanLine(j));
        const auto* linesLine = reinterpret_cast<const QRgb*>(lines.constScanLine(j));
        const uchar* ellipseRef = ref.EllipseOutline.constScanLine(j);
        const uchar* rectangleRef = ref.RectangleOutline.constScanLine(j);
        const uchar* horizontalRef = ref.HorizontalLine.constScanLine(j);
        const uchar* verticalRef = ref.VerticalLine.constScanLine(j);
        const uchar* weightTies = ref.WeightTies.constScanLine(j);
        for (int i = 0; i < d.Size.width(); ++i) {
            if (path == Path::General && QPoint(i, j) == skipped)
                continue;
            const int kind = ref.TieAt(i, j);
            const bool tie = kind == reference::RoundingTie;
            const bool onCircle = kind == reference::OnCircle;
            m.ties += tie;
            if (fillHeld && !tie && fillLine[i] != fillRefLine[i]) {
                ++m.fillMismatches;
                m.onCircleMismatches += onCircle;
                m.onCircleFilled += onCircle && fillLine[i] == SkyBlue;
            }

            // Black over white: a stroke's weight is what the red channel lost. The two
            // dotted lines cross at one dot, which the reference blends twice.
            const int e = 255 - qRed(ellipseLine[i]);
            const int r = 255 - qRed(rectangleLine[i]);
            const int l = 255 - qRed(linesLine[i]);
            const int lRef = 255
                - qRed(reference::BlendOver(
                    reference::BlendOver(White, 0xFF000000, horizontalRef[i]), 0xFF000000,
                    verticalRef[i]));
            const bool outerCorner = Near(outer, i, j);
            const bool innerCorner = !outerCorner && Near(inner, i, j);
            // Where the reference's weight is a tie, the weight on either side of it is right.
            const auto off = [&](int weight, int expected, unsigned ties) {
                return std::max(0,
                                std::abs(weight - expected) - std::popcount(weightTies[i] & ties));
            };
            const int ellipseOff = off(e, ellipseRef[i], reference::EllipseWeightTie);
            const int rectangleOff = off(r, rectangleRef[i], reference::RectangleWeightTie);
            m.ellipseOutline = std::max(m.ellipseOutline, ellipseOff);
            int& rectangleAt = outerCorner ? m.rectangleOuterCorners
                : innerCorner              ? m.rectangleInnerCorners
                                           : m.rectangleEdges;
            rectangleAt = std::max(rectangleAt, rectangleOff);
            if (upright && !outerCorner && !innerCorner)
                m.uprightRectangleEdges = std::max(m.uprightRectangleEdges, rectangleOff);
            m.centreLines = std::max(
                m.centreLines,
                off(l, lRef,
                    reference::HorizontalLineWeightTie | reference::VerticalLineWeightTie));
            const int rampTie = ref.RampTies.constScanLine(j)[i];
            m.rampTies += rampTie != 0;
            if (!(rampTie & reference::EllipseRampTie))
                m.rampMismatches += e != ref.EllipseRamp.constScanLine(j)[i];
            if (!(rampTie & reference::RectangleRampTie))
                m.rampMismatches += r != ref.RectangleRamp.constScanLine(j)[i];

            // The whole paint: the fill alone where no stroke touches the pixel in either
            // picture, the strokes over it elsewhere.
            if (!fillHeld || tie)
                continue;
            const bool touched = e || r || l || ellipseRef[i] || rectangleRef[i] || horizontalRef[i]
                || verticalRef[i];
            const int w = ChannelDistance(wholeLine[i], wholeRefLine[i]);
            if (!touched) {
                m.sceneUntouchedMismatches += w != 0;
                continue;
            }
            int& sceneAt = outerCorner ? m.sceneOuterCorners
                : innerCorner          ? m.sceneInnerCorners
                                       : m.sceneEdges;
            sceneAt = std::max(sceneAt, w);
        }
    }
    return m;
}

std::uint64_t FirstSeed()
{
    bool ok = false;
    const qulonglong seed = qEnvironmentVariable("REGION_DEMO_REFERENCE_SEED").toULongLong(&ok);
    return ok ? seed : DefaultSeed;
}

int CaseCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("REGION_DEMO_REFERENCE_CASES", &ok);
    return ok && count > 0 ? count : DefaultCases;
}

// A region of random steps: a rectangle or up to three ellipses, then up to seven combine
// steps with rectangles that are empty, inside, around, far off or across what is there, each
// under a matrix of its own, and a world transform, drawn at a screen's scale. It reaches the
// fill's pruning and its general rows, which the program's own regions do not. An opaque colour
// is written into the image; any other is filled through the painter, span by span.
struct RegionCase {
    std::uint64_t seed;
    double scale;
    QRect clip;
    std::function<void(HDC)> paint;
};

RegionCase MakeRegionCase(std::uint64_t seed, ARGB color)
{
    CasePicker pick(seed);
    RegionCase c{
        seed, pick.Scale(), QRect(pick(0, 20), pick(0, 20), pick(60, 200), pick(60, 200)), {}};
    struct Step {
        int mode;
        GpRect rect;
        int angle;  // of the region's turn after the step, about (60, 60); 0 for none
    };
    const bool baseIsRect = pick(0, 2) == 0;
    GpRect base{pick(0, 80), pick(0, 80), pick(0, 100), pick(0, 100)};
    std::vector<GpRect> ellipses(static_cast<std::size_t>(pick(1, 3)));
    for (GpRect& e : ellipses)
        e = {pick(-10, 100), pick(-10, 100), pick(1, 120), pick(1, 120)};
    std::vector<Step> steps(static_cast<std::size_t>(pick(0, 7)));
    const int angles[] = {0, 0, 90, 180, -90, 30, -45};
    for (Step& step : steps) {
        step.mode = pick(0, 4);
        switch (pick(0, 4)) {
        case 0:
            step.rect = {pick(0, 100), pick(0, 100), pick(0, 1) * pick(0, 3), pick(0, 3)};
            break;
        case 1: step.rect = {-200, -200, 600, 600}; break;
        case 2: step.rect = {pick(300, 900), pick(-50, 50), pick(1, 50), pick(1, 50)}; break;
        default: step.rect = {pick(-20, 120), pick(-20, 120), pick(1, 120), pick(1, 120)}; break;
        }
        step.angle = angles[pick(0, 6)];
    }
    const int worldAngle = angles[pick(0, 6)];
    c.paint = [=](HDC dc) {
        GpGraphics* graphics = nullptr;
        GpSolidFill* brush = nullptr;
        GpRegion* region = nullptr;
        GpPath* path = nullptr;
        GdipCreateFromHDC(dc, &graphics);
        GdipCreateSolidFill(color, &brush);
        if (baseIsRect) {
            GdipCreateRegionRectI(&base, &region);
        } else {
            GdipCreatePath(FillModeAlternate, &path);
            for (const GpRect& e : ellipses)
                GdipAddPathEllipse(path, static_cast<REAL>(e.X), static_cast<REAL>(e.Y),
                                   static_cast<REAL>(e.Width), static_cast<REAL>(e.Height));
            GdipCreateRegionPath(path, &region);
        }
        for (const Step& step : steps) {
            GdipCombineRegionRectI(region, &step.rect, static_cast<CombineMode>(step.mode));
            if (step.angle != 0) {
                GpMatrix* turn = TurnAbout(static_cast<REAL>(step.angle), 60.0f, 60.0f);
                GdipTransformRegion(region, turn);
                GdipDeleteMatrix(turn);
            }
        }
        GpMatrix* world = TurnAbout(static_cast<REAL>(worldAngle), 70.0f, 70.0f);
        GdipSetWorldTransform(graphics, world);
        GdipFillRegion(graphics, brush, region);
        GdipDeleteMatrix(world);
        GdipDeleteRegion(region);
        if (path)
            GdipDeletePath(path);
        GdipDeleteBrush(brush);
        GdipDeleteGraphics(graphics);
    };
    return c;
}

// Outlines of random rectangles and circles, thin to wide, small to large, at odd places under a
// world transform that moves them by a fraction of a pixel and may turn them a quarter or more,
// antialiased or not: they reach the short ways of the strokes where the scene's two do not.
RegionCase MakeStrokeCase(std::uint64_t seed)
{
    CasePicker pick(seed ^ 0x5EEDF00DULL);
    RegionCase c{
        seed, pick.Scale(), QRect(pick(0, 30), pick(0, 30), pick(100, 240), pick(100, 240)), {}};
    const GpRect rect{pick(5, 100), pick(5, 100), pick(1, 90), pick(1, 90)};
    const auto circle = QPointF(pick(20, 200) / 2.0, pick(20, 200) / 2.0);
    const REAL diameter = static_cast<REAL>(pick(6, 160)) / 2.0f;
    const REAL pen = static_cast<REAL>(pick(4, 18)) / 2.0f;
    const REAL moveX = static_cast<REAL>(pick(0, 7)) / 8.0f;
    const REAL moveY = pick(0, 1) == 0 ? moveX : static_cast<REAL>(pick(0, 7)) / 8.0f;
    const int angles[] = {0, 0, 90, 180, -90, 30, 135};
    const int angle = angles[pick(0, 6)];
    const bool antialiased = pick(0, 3) != 0;
    c.paint = [=](HDC dc) {
        GpGraphics* graphics = nullptr;
        GpPen* stroke = nullptr;
        GpPath* path = nullptr;
        GdipCreateFromHDC(dc, &graphics);
        GdipCreatePen1(Black, pen, UnitWorld, &stroke);
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathEllipse(path, static_cast<REAL>(circle.x()), static_cast<REAL>(circle.y()),
                           diameter, diameter);
        GpMatrix* world = TurnAbout(static_cast<REAL>(angle), 90.0f, 90.0f);
        GdipTranslateMatrix(world, moveX, moveY, MatrixOrderPrepend);
        GdipSetWorldTransform(graphics, world);
        GdipSetSmoothingMode(graphics, antialiased ? SmoothingModeAntiAlias : SmoothingModeDefault);
        GdipDrawRectangleI(graphics, stroke, rect.X, rect.Y, rect.Width, rect.Height);
        GdipDrawPath(graphics, stroke, path);
        GdipDeleteMatrix(world);
        GdipDeletePath(path);
        GdipDeletePen(stroke);
        GdipDeleteGraphics(graphics);
    };
    return c;
}

// A picture drawn into an image as a paint cycle would: a white image of device pixels, the
// painter scaled to the screen's ratio, clipped to one rectangle.
QImage PaintClipped(double scale, QSize size, const QRect& clip,
                    const std::function<void(HDC)>& paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.paintEngine()->setSystemClip(QRegion(clip));
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        HDC__ dc(painter);
        paint(&dc);
    }
    return image;
}

// The pictures that a path must leave as they are: every part of a scene alone and the whole
// paint, on the panel's clip and on a clip that cuts the scene's rows, a random region written
// into the image and the same through the painter, and random outlines.
std::vector<QImage> PathPictures(std::uint64_t seed)
{
    const Case c = MakeCase(seed);
    const Device d = DeviceOf(c);
    std::vector<QImage> pictures;
    const Scene& s = c.scene;
    QRect cut = d.Clip.boundingRect();
    cut.setWidth(cut.width() / 2 + static_cast<int>(seed % 7));
    for (const QRect& clip : {d.Clip.boundingRect(), cut}) {
        for (const unsigned parts :
             {unsigned{reference::FillPart}, unsigned{reference::EllipseOutlinePart},
              unsigned{reference::RectangleOutlinePart}, unsigned{reference::CentreLinesPart}}) {
            pictures.push_back(PaintClipped(c.scale, d.Size, clip, [&](HDC dc) {
                dc->painter->translate(c.offset);
                PaintSceneParts(dc, s, parts);
            }));
        }
        pictures.push_back(PaintClipped(c.scale, d.Size, clip, [&](HDC dc) {
            dc->painter->translate(c.offset);
            PaintRegionScene(dc,
                             {s.Width, s.Height, s.RotateAngle, s.RegionCombine, s.IsAllObject});
        }));
    }
    for (const RegionCase& r :
         {MakeRegionCase(seed, SkyBlue), MakeRegionCase(seed, HalfSkyBlue), MakeStrokeCase(seed)}) {
        const QSize size(static_cast<int>(260 * r.scale), static_cast<int>(260 * r.scale));
        pictures.push_back(PaintClipped(r.scale, size, r.clip, r.paint));
    }
    return pictures;
}
}  // namespace

class TestGdiplusDifferential : public QObject
{
    Q_OBJECT

    GdiplusSession session;

private slots:
    void init() { QCOMPARE(session.status, Ok); }
    void pathsHoldToTheReference();
    void pathsOffDrawTheSame();
    void switchNamesPaths_data();
    void switchNamesPaths();
    void unknownNameInTheEnvironmentLeavesPathsOn();
};

// Each case is drawn on both paths and held to one drawing of the reference.
void TestGdiplusDifferential::pathsHoldToTheReference()
{
    const std::uint64_t first = FirstSeed();
    const int count = CaseCount();
    QElapsedTimer timer;
    timer.start();
    // The direct paths, the general one, and the direct ones with each path that hands over
    // to the painter switched off, which then draws that part as on the general path.
    struct Run {
        Path path;
        const char* off;  // the paths switched off, as GDIPLUS_FAST_PATHS_OFF names them
        const Bounds& bounds;
        Measure all;
        int failures = 0;
        QString firstFailure;
    } runs[] = {{Path::Direct, "", DirectBounds, {}, 0, {}},
                {Path::General, "", GeneralBounds, {}, 0, {}},
                {Path::Direct, "fill-direct", EitherBounds, {}, 0, {}},
                {Path::Direct, "stroke-direct", EitherBounds, {}, 0, {}},
                {Path::Direct, "dotted-direct", EitherBounds, {}, 0, {}}};
    const auto nameOf = [](const Run& run) {
        return run.path == Path::General ? QStringLiteral("general")
            : *run.off == 0              ? QStringLiteral("direct")
                                         : QStringLiteral("%1 off").arg(QLatin1String(run.off));
    };
    for (int k = 0; k < count; ++k) {
        const Case c = MakeCase(first + static_cast<std::uint64_t>(k));
        const Expected expected(c);
        for (Run& run : runs) {
            QString problem;
            const PathsOff off(run.off);
            const bool fillDirect = run.path == Path::Direct && Taken(FastPath::FillDirect);
            const bool strokeDirect = run.path == Path::Direct && Taken(FastPath::StrokeDirect);
            const Measure m = MeasureCase(c, run.path, fillDirect, expected, problem);
            run.all.Merge(m);
            const Bounds& b = run.bounds;
            if (m.fillMismatches > 0 || m.sceneUntouchedMismatches > 0)
                problem += QStringLiteral(" the fill differs from the reference at a centre;");
            if (strokeDirect && m.rampMismatches > 0)
                problem += QStringLiteral(" an outline is off the distance ramp;");
            if (m.ellipseOutline > b.ellipseOutline || m.rectangleEdges > b.rectangleEdges
                || m.uprightRectangleEdges > b.uprightRectangleEdges
                || m.rectangleOuterCorners > b.rectangleOuterCorners
                || m.rectangleInnerCorners > b.rectangleInnerCorners
                || m.centreLines > b.centreLines || m.sceneEdges > b.sceneEdges
                || m.sceneOuterCorners > b.sceneOuterCorners
                || m.sceneInnerCorners > b.sceneInnerCorners)
                problem += QStringLiteral(" a stroke is beyond its bound;");
            if (problem.isEmpty() || ++run.failures > 5)
                continue;
            const QString what = QStringLiteral("%1 path, %2:%3 %4")
                                     .arg(nameOf(run), Describe(c), problem, m.Text());
            qWarning("%s", qPrintable(what));
            if (run.firstFailure.isEmpty())
                run.firstFailure = what;
            bool direct = false;
            const QByteArray name = QStringLiteral("seed-%1-%2")
                                        .arg(c.seed)
                                        .arg(nameOf(run))
                                        .toLatin1()
                                        .replace(' ', '-');
            KeepPicture("gdiplus_differential", PaintWhole(c, run.path, direct), name.constData());
            KeepPicture("gdiplus_differential",
                        reference::Compose(expected.layers, reference::AllParts),
                        (name + "-reference").constData());
        }
    }
    QString verdict;
    for (const Run& run : runs) {
        qInfo("%s path, %d cases from seed %llu: %s", qPrintable(nameOf(run)), count,
              static_cast<unsigned long long>(first), qPrintable(run.all.Text()));
        if (run.failures > 0)
            verdict += QStringLiteral("%1 of %2 cases failed on the %3 path, the first %4; ")
                           .arg(run.failures)
                           .arg(count)
                           .arg(nameOf(run), run.firstFailure);
    }
    qInfo("in %lld ms", static_cast<long long>(timer.elapsed()));
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

// Each path that promises the pixels of the way it shortcuts is switched off alone and every
// picture compared with the one drawn with all paths on, bit for bit. The cases must take the
// path, or the comparison would prove nothing.
void TestGdiplusDifferential::pathsOffDrawTheSame()
{
    const std::uint64_t first = FirstSeed();
    const int count = std::max(1, CaseCount() / 4);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::vector<QImage>> withAll;
    withAll.reserve(static_cast<std::size_t>(count));
    ResetFastPathUses();
    for (int k = 0; k < count; ++k)
        withAll.push_back(PathPictures(first + static_cast<std::uint64_t>(k)));
    QString verdict;
    for (const FastPathRow& row : FastPaths) {
        if (row.promise != Promise::SameAsGeneral)
            continue;
        const unsigned uses = FastPathUses(row.path);
        if (uses == 0)
            verdict += QStringLiteral("no case takes %1; ")
                           .arg(QLatin1String(row.name.data(), row.name.size()));
        const std::string names(row.name);
        const PathsOff off(names.c_str());
        int differing = 0;
        for (int k = 0; k < count; ++k) {
            const std::uint64_t seed = first + static_cast<std::uint64_t>(k);
            const std::vector<QImage> without = PathPictures(seed);
            for (std::size_t p = 0; p < without.size(); ++p) {
                if (without[p] == withAll[static_cast<std::size_t>(k)][p])
                    continue;
                if (++differing <= 3) {
                    const QString what = QStringLiteral("%1 off: seed %2, picture %3 differs")
                                             .arg(QLatin1String(names.c_str()))
                                             .arg(seed)
                                             .arg(p);
                    qWarning("%s", qPrintable(what));
                    verdict += what + QStringLiteral("; ");
                    const QByteArray name = QStringLiteral("seed-%1-%2-%3")
                                                .arg(seed)
                                                .arg(p)
                                                .arg(QLatin1String(names.c_str()))
                                                .toLatin1();
                    KeepPicture("gdiplus_paths", without[p], (name + "-off").constData());
                    KeepPicture("gdiplus_paths", withAll[static_cast<std::size_t>(k)][p],
                                (name + "-on").constData());
                }
            }
        }
        qInfo("%s: taken %u times over %d cases, %d pictures differ with it off", names.c_str(),
              uses, count, differing);
    }
    qInfo("in %lld ms", static_cast<long long>(timer.elapsed()));
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

void TestGdiplusDifferential::switchNamesPaths_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("off");

    QTest::newRow("none") << QString() << true << QStringList();
    QTest::newRow("blanks only") << QStringLiteral(" \t,\n") << true << QStringList();
    QTest::newRow("one") << QStringLiteral("vector") << true
                         << QStringList{QStringLiteral("vector")};
    QTest::newRow("commas and blanks")
        << QStringLiteral(" stroke-upright,, vector ") << true
        << QStringList{QStringLiteral("stroke-upright"), QStringLiteral("vector")};
    QTest::newRow("all") << QStringLiteral("all") << true << QStringList{QStringLiteral("all")};
    QTest::newRow("a name twice") << QStringLiteral("vector vector") << true
                                  << QStringList{QStringLiteral("vector")};
    QTest::newRow("unknown") << QStringLiteral("vectors") << false << QStringList();
    QTest::newRow("unknown after known")
        << QStringLiteral("vector,fill-everything") << false << QStringList();
    QTest::newRow("case matters") << QStringLiteral("Vector") << false << QStringList();
}

// A list of names switches exactly those paths off; a list with a name the table lacks switches
// nothing and says which name it was.
void TestGdiplusDifferential::switchNamesPaths()
{
    QFETCH(QString, names);
    QFETCH(bool, valid);
    QFETCH(QStringList, off);
    const QByteArray text = names.toUtf8();
    std::uint32_t mask = 0xDEAD;
    std::string error;
    QCOMPARE(ParseFastPathsOff(std::string_view(text.constData(), text.size()), mask, error),
             valid);
    if (!valid) {
        QCOMPARE(mask, std::uint32_t{0xDEAD});
        QVERIFY2(error.find('"') != std::string::npos, error.c_str());
        QVERIFY2(QString::fromStdString(error).contains(text.split(',').last().trimmed()),
                 error.c_str());
        return;
    }
    std::uint32_t expected = 0;
    for (const FastPathRow& row : FastPaths) {
        if (off.contains(QStringLiteral("all"))
            || off.contains(QLatin1String(row.name.data(), row.name.size())))
            expected |= std::uint32_t{1} << static_cast<unsigned>(row.path);
    }
    QCOMPARE(mask, expected);
}

// Started with a list it cannot read, the layer warns once and takes every path.
void TestGdiplusDifferential::unknownNameInTheEnvironmentLeavesPathsOn()
{
    qputenv("GDIPLUS_FAST_PATHS_OFF", "vector,\x01nonsense");
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^GDIPLUS_FAST_PATHS_OFF: no fast path is called "
                                          "\"\\?nonsense\".*every path stays on$")));
    {
        const GdiplusSession another;
        QCOMPARE(another.status, Ok);
        for (const FastPathRow& row : FastPaths)
            QVERIFY(Taken(row.path));
    }
    qputenv("GDIPLUS_FAST_PATHS_OFF", "stroke-upright");
    {
        const GdiplusSession another;
        QVERIFY(!Taken(FastPath::StrokeUpright));
        QVERIFY(Taken(FastPath::Vector));
    }
    qunsetenv("GDIPLUS_FAST_PATHS_OFF");
    std::string error;
    SetFastPathsOff("", error);
}

QTEST_MAIN(TestGdiplusDifferential)
#include "tst_gdiplus_differential.moc"
