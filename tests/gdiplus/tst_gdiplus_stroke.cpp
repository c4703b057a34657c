// SPDX-License-Identifier: MIT
#include <QDir>
#include <QPaintEngine>
#include <QPixmap>
#include <QTest>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "gdiplus/band_p.h"
#include "gdiplus/direct_stroke_p.h"
#include "gdiplus/objects_p.h"
#include "gdiplus/row_cutter_sse2_p.h"
#include "tests/support/colour_distance.h"
#include "tests/support/gdiplus_fixtures.h"

namespace {

constexpr ARGB Black = 0xFF000000;

// The painter's state before the graphics object draws: a move, a turn, a clip.
using Setup = std::function<void(QPainter&)>;

enum class Shape { Rectangle, Circle, DottedLines };

struct Stroke {
    Shape shape;
    REAL angle;  // of the world transform, about the shape's centre; 0 for none
    bool antialiased;
    REAL width = 3.0f;  // of the pen round the circle and the rectangle
};

struct Device {
    Setup setup{};
    QRegion systemClip;  // as a window's backing store has one
};

// The scene's outlines at a smaller size: a 3-pixel pen round a circle and a rectangle that
// starts at the circle's centre, here (45, 40), and 1-pixel dotted lines through the centre.
void Draw(GpGraphics* graphics, const Stroke& stroke)
{
    GpPen* pen = nullptr;
    GdipCreatePen1(Black, stroke.width, UnitWorld, &pen);
    if (stroke.shape == Shape::DottedLines) {
        GdipSetPenDashStyle(pen, DashStyleDot);
        GdipSetPenWidth(pen, 1.0f);
    }
    if (stroke.antialiased)
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    if (stroke.angle != 0.0f) {
        GpMatrix* matrix = TurnAbout(stroke.angle, 45.0f, 40.0f);
        GdipSetWorldTransform(graphics, matrix);
        GdipDeleteMatrix(matrix);
    }
    if (stroke.shape == Shape::Circle) {
        GpPath* path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathEllipse(path, 15.0f, 10.0f, 60.0f, 60.0f);
        GdipDrawPath(graphics, pen, path);
        GdipDeletePath(path);
    } else if (stroke.shape == Shape::DottedLines) {
        // Inside every clip: where a clip cuts off a line's start, the painter begins the dots
        // anew at the cut.
        GdipDrawLine(graphics, pen, 22.0f, 40.0f, 66.0f, 40.0f);
        GdipDrawLine(graphics, pen, 45.0f, 58.0f, 45.0f, 17.0f);
    } else {
        GdipDrawRectangleI(graphics, pen, 45, 40, 40, 20);
    }
    GdipDeletePen(pen);
}

QImage Render(QImage::Format format, const Stroke& stroke, const Device& device)
{
    return DrawInto(QSize(100, 90), format, device.systemClip, device.setup,
                    [&stroke](GpGraphics* graphics) { Draw(graphics, stroke); });
}

struct Difference {
    int largest = 0;        // over all pixels and channels, out of 255
    int beyondQuarter = 0;  // pixels that differ by more than a quarter of full coverage
    int differing = 0;
    double ink = 0.0;      // the second picture's darkness, summed over its pixels
    double moreInk = 0.0;  // the first picture's darkness over the second's
};

Difference Compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = ChannelDistance(p, q);
            d.largest = std::max(d.largest, most);
            d.beyondQuarter += most > 64;
            d.differing += most > 0;
            d.ink += (255 - qGray(q)) / 255.0;
            d.moreInk += (qGray(q) - qGray(p)) / 255.0;
        }
    return d;
}

void Keep(const QImage& image, const char* name)
{
    KeepPicture("gdiplus_stroke", image, name);
}

// Empty where two drawings of one outline agree within a level of rounding and hold more than
// minInk of ink; else what differs, with both pictures kept for a look.
QString Disagreement(const QImage& a, const char* aName, const QImage& b, const char* bName,
                     double minInk)
{
    const Difference d = Compare(a, b);
    if (d.largest > 1) {
        Keep(a, aName);
        Keep(b, bName);
    }
    if (d.largest <= 1 && d.ink > minInk)
        return {};
    return QStringLiteral("largest difference %1 over %2 differing pixels, ink %3")
        .arg(d.largest)
        .arg(d.differing)
        .arg(d.ink);
}

}  // namespace

enum class Call { Circle, Ellipse, Rectangle, DottedLine, SlantedDottedLine, DottedLineOffCentre };

struct Attempt {
    Call call;
    QImage::Format format = QImage::Format_RGB32;
    Affine world{};
    Setup setup{};
    ARGB color = Black;
    REAL width = 3.0f;
    bool pixmap = false;
};

// Offers one outline to the direct drawing and says whether it drew.
bool DrawsDirectly(const Attempt& attempt)
{
    QImage image(60, 50, attempt.format);
    image.fill(Qt::white);
    QPixmap pixmap(60, 50);
    QPainter painter;
    if (attempt.pixmap)
        painter.begin(&pixmap);
    else
        painter.begin(&image);
    if (attempt.setup)
        attempt.setup(painter);
    const StrokeStyle pen{attempt.color, attempt.width, true};
    switch (attempt.call) {
    case Call::Circle: return DrawEllipsesDirect(painter, attempt.world, pen, {{10, 10, 30, 30}});
    case Call::Ellipse: return DrawEllipsesDirect(painter, attempt.world, pen, {{10, 10, 30, 20}});
    case Call::Rectangle: return DrawRectangleDirect(painter, attempt.world, pen, {10, 10, 30, 20});
    case Call::DottedLine: return DrawDottedLineDirect(painter, attempt.world, pen, 0, 20, 60, 20);
    case Call::SlantedDottedLine:
        return DrawDottedLineDirect(painter, attempt.world, pen, 0, 20, 60, 21);
    case Call::DottedLineOffCentre:
        return DrawDottedLineDirect(painter, attempt.world, pen, 0, 20.5, 60, 20.5);
    }
    return false;
}

// A circle of the radius a, or a rectangle of the half sizes a and b turned by the angle, about
// (cx, cy) in pixel coordinates.
struct BandShape {
    bool circle;
    double cx;
    double cy;
    double a;
    double b = 0.0;
    double angle = 0.0;  // in degrees
};

enum class Zone { Untouched, Weighed, Filled };

const char* ZoneName(Zone zone)
{
    switch (zone) {
    case Zone::Untouched: return "untouched";
    case Zone::Weighed: return "weighed";
    case Zone::Filled: return "filled";
    }
    return "?";
}

// What the stroker does with pixel x of a row cut into the zones.
Zone ZoneIn(const RowZones& zones, int x)
{
    const auto in = [x](const Span& span) { return span.x0 <= x && x < span.x1; };
    if (!in(zones.touched) || in(zones.missed))
        return Zone::Untouched;
    return in(zones.full) && !in(zones.hole) ? Zone::Filled : Zone::Weighed;
}

// Compares the zones of every row with what the pen's coverage asks of each pixel centre in a
// box of the given reach about (cx, cy), and describes the first of the mismatches.
template <typename Shape>
int ZoneMismatches(const Shape& shape, double cx, double cy, double reach, double halfWidth,
                   QString& first)
{
    const double inner = halfWidth - PixelReach;
    const double outer = halfWidth + PixelReach;
    int mismatches = 0;
    const auto rows = RowCutter(shape, halfWidth);
    for (int y = FloorToInt(cy - reach); y <= CeilToInt(cy + reach); ++y) {
        // The stroker's cutter, which works out the four chords of a row together, must cut
        // it as CutRow does chord by chord.
#if GDIPLUS_VECTOR
        const RowZones zones = ZonesOf(rows.Ends(y));
#else
        const RowZones zones = rows.Cut(y);
#endif
        const RowZones each = CutRow(shape, y, halfWidth);
        const auto same = [](const Span& a, const Span& b) {
            return (a.IsEmpty() && b.IsEmpty()) || (a.x0 == b.x0 && a.x1 == b.x1);
        };
        if (!(same(zones.touched, each.touched) && same(zones.full, each.full)
              && same(zones.hole, each.hole) && same(zones.missed, each.missed))
            && mismatches++ == 0)
            first = QStringLiteral("row %1 is cut otherwise than chord by chord").arg(y);
        for (int x = FloorToInt(cx - reach); x <= CeilToInt(cx + reach); ++x) {
            const double across = std::abs(shape.DistanceAt(x, y));
            // A centre a rounding error off a bound may fall either way; one on it may not.
            const auto near = [across](double bound) {
                return across != bound && std::abs(across - bound) < 1e-6;
            };
            if (near(inner) || near(outer))
                continue;
            const Zone expected = across <= inner ? Zone::Filled
                : across >= outer                 ? Zone::Untouched
                                                  : Zone::Weighed;
            const Zone got = ZoneIn(zones, x);
            if (got != expected && mismatches++ == 0)
                first = QStringLiteral("(%1, %2) at %3 from the curve is %4, not %5")
                            .arg(x)
                            .arg(y)
                            .arg(across)
                            .arg(ZoneName(got), ZoneName(expected));
        }
    }
    return mismatches;
}

Q_DECLARE_METATYPE(Stroke)
Q_DECLARE_METATYPE(Device)
Q_DECLARE_METATYPE(Attempt)
Q_DECLARE_METATYPE(BandShape)

class TestGdiplusStroke : public QObject
{
    Q_OBJECT

private slots:
    void init() { QCOMPARE(session.status, Ok); }

    void directMatchesPainter_data();
    void directMatchesPainter();
    void painterDrawsWhatDirectCannot_data();
    void painterDrawsWhatDirectCannot();
    void circleAboutAPixelCornerIsTheBandsCircle_data();
    void circleAboutAPixelCornerIsTheBandsCircle();
    void uprightRectangleIsTheBandsRectangle_data();
    void uprightRectangleIsTheBandsRectangle();
    void scaledDottedLineCoversItsArea_data();
    void scaledDottedLineCoversItsArea();
    void pixmapGetsTheImagesPicture();
    void hugeOutlinesDrawWhatTheImageShows();
    void bandZonesFollowCoverage_data();
    void bandZonesFollowCoverage();
    void clipKeepsEachPixelOfTheOutline_data();
    void clipKeepsEachPixelOfTheOutline();

private:
    GdiplusSession session;
};

void TestGdiplusStroke::directMatchesPainter_data()
{
    QTest::addColumn<Stroke>("stroke");
    QTest::addColumn<Device>("device");

    const QRect clip(20, 15, 50, 45);
    const std::pair<const char*, Device> devices[] = {
        {"plain", {}},
        {"clipped", {[clip](QPainter& p) { p.setClipRect(clip); }, {}}},
        {"moved", {[](QPainter& p) { p.translate(7, -3); }, {}}},
        {"moved by a fraction", {[](QPainter& p) { p.translate(0.25, 0.375); }, {}}},
        {"moved and clipped",
         {[clip](QPainter& p) {
              p.translate(-6, 4);
              p.setClipRect(clip);
          },
          {}}},
        // A widget's painter is moved to the widget's place and clipped to what is exposed.
        {"window's backing store", {[](QPainter& p) { p.translate(9, 5); }, QRegion(9, 5, 70, 60)}},
        {"turned painter",
         {[](QPainter& p) {
              p.translate(45, 40);
              p.rotate(20);
              p.translate(-45, -40);
          },
          {}}},
        {"scaled painter", {[](QPainter& p) { p.scale(0.8, 0.8); }, {}}},
    };
    const auto name = [](Shape shape) {
        return shape == Shape::Circle   ? "circle"
            : shape == Shape::Rectangle ? "rectangle"
                                        : "dotted lines";
    };
    for (Shape shape : {Shape::Rectangle, Shape::Circle, Shape::DottedLines})
        for (REAL angle : {0.0f, 30.0f, 90.0f, -135.0f})
            for (bool antialiased : {true, false})
                for (const auto& [where, device] : devices) {
                    // Dotted lines that miss the pixel centres are weighed by their area, which
                    // scaledDottedLineCoversItsArea checks; the painter's own are sharper along
                    // the line there.
                    if (shape == Shape::DottedLines
                        && (angle != 0.0f || std::strcmp(where, "moved by a fraction") == 0))
                        continue;
                    const QString turn = angle == 0.0f
                        ? QStringLiteral("unturned")
                        : QStringLiteral("world turned %1").arg(angle);
                    QTest::addRow("%s, %s, %s, %s", name(shape), qPrintable(turn),
                                  antialiased ? "antialiased" : "aliased", where)
                        << Stroke{shape, angle, antialiased} << device;
                }
    for (Shape shape : {Shape::Rectangle, Shape::Circle})
        for (REAL width : {2.0f, 5.5f})
            for (REAL angle : {0.0f, 30.0f})
                QTest::addRow("%s, %g-pixel pen, %s", name(shape), double(width),
                              angle == 0.0f ? "unturned" : "world turned 30")
                    << Stroke{shape, angle, true, width} << devices[0].second;
}

// Drawn straight into the image, an outline is the painter's own picture up to small
// differences of coverage along its edges.
void TestGdiplusStroke::directMatchesPainter()
{
    QFETCH(Stroke, stroke);
    QFETCH(Device, device);

    // Non-premultiplied pixels are left to the painter, which gives its own picture there.
    const QImage painted = Render(QImage::Format_ARGB32, stroke, device);
    const QImage direct = Render(QImage::Format_RGB32, stroke, device);
    const Difference d = Compare(direct, painted);
    const bool close = stroke.antialiased
        // Coverage differs by less than half a pixel's, by more than a quarter only at a few
        // corners, and the ink in all by less than 8 %: the painter's curves are polygons.
        ? d.largest < 128 && d.beyondQuarter <= 4 && std::abs(d.moreInk) <= 0.08 * d.ink
        // Only pixels whose centres lie close to the pen's edges can go either way.
        : d.differing <= 40 && std::abs(d.moreInk) <= 0.08 * d.ink;
    if (!close) {
        Keep(direct, "direct");
        Keep(painted, "painted");
    }
    QVERIFY2(close,
             qPrintable(QStringLiteral("largest difference %1, %2 beyond a quarter, %3 "
                                       "differing, ink %4 more of %5")
                            .arg(d.largest)
                            .arg(d.beyondQuarter)
                            .arg(d.differing)
                            .arg(d.moreInk)
                            .arg(d.ink)));
}

void TestGdiplusStroke::painterDrawsWhatDirectCannot_data()
{
    QTest::addColumn<Attempt>("attempt");
    QTest::addColumn<bool>("direct");

    const Affine turned = Affine::Rotation(30.0);
    const Affine uneven{2, 0, 0, 1, 0, 0};
    const Affine mirrored{-1.5, 0, 0, 1.5, 60, 0};
    const Setup twoRects = [](QPainter& p) {
        p.setClipRegion(QRegion(0, 0, 20, 20) + QRegion(30, 30, 20, 20));
    };
    const Setup turnedAndClipped = [](QPainter& p) {
        p.rotate(10);
        p.setClipRect(5, 5, 40, 30);
    };
    for (Call call : {Call::Circle, Call::Rectangle}) {
        const char* what = call == Call::Circle ? "circle" : "rectangle";
        QTest::addRow("%s, plain", what) << Attempt{.call = call} << true;
        QTest::addRow("%s, world turned", what) << Attempt{.call = call, .world = turned} << true;
        QTest::addRow("%s, world mirrored and scaled", what)
            << Attempt{.call = call, .world = mirrored} << true;
        QTest::addRow("%s, premultiplied", what)
            << Attempt{.call = call, .format = QImage::Format_ARGB32_Premultiplied} << true;
        QTest::addRow("%s, world scaled unevenly", what)
            << Attempt{.call = call, .world = uneven} << false;
        QTest::addRow("%s, painter scaled unevenly", what)
            << Attempt{.call = call, .setup = [](QPainter& p) { p.scale(1, 2); }} << false;
        QTest::addRow("%s, painter sheared", what)
            << Attempt{.call = call, .setup = [](QPainter& p) { p.shear(0.2, 0); }} << false;
        QTest::addRow("%s, 24-bit image", what)
            << Attempt{.call = call, .format = QImage::Format_RGB888} << false;
        QTest::addRow("%s, non-premultiplied", what)
            << Attempt{.call = call, .format = QImage::Format_ARGB32} << false;
        // The raster platform keeps a pixmap's pixels in a 32-bit image.
        QTest::addRow("%s, pixmap", what) << Attempt{.call = call, .pixmap = true} << true;
        QTest::addRow("%s, clip of two rectangles", what)
            << Attempt{.call = call, .setup = twoRects} << false;
        QTest::addRow("%s, clip under a turned painter", what)
            << Attempt{.call = call, .setup = turnedAndClipped} << false;
        QTest::addRow("%s, translucent pen", what)
            << Attempt{.call = call, .color = 0x80000000} << false;
        QTest::addRow("%s, translucent painter", what)
            << Attempt{.call = call, .setup = [](QPainter& p) { p.setOpacity(0.5); }} << false;
        QTest::addRow("%s, no pen width", what) << Attempt{.call = call, .width = 0.0f} << false;
        // The painter draws thin pens lighter than their area: its picture is kept.
        QTest::addRow("%s, pen thinner than two pixels", what)
            << Attempt{.call = call, .width = 1.9f} << false;
        QTest::addRow("%s, pen two pixels wide after the scale", what)
            << Attempt{.call = call, .world = {2, 0, 0, 2, 0, 0}, .width = 1.0f} << true;
        // The turn's cosine and sine make its scale a unit in the last place short of 1.
        QTest::addRow("%s, two-pixel pen turned by 120 degrees", what)
            << Attempt{.call = call, .world = Affine::Rotation(120.0), .width = 2.0f} << true;
    }
    QTest::newRow("ellipse that is no circle") << Attempt{.call = Call::Ellipse} << false;
    QTest::newRow("circle narrower than the pen")
        << Attempt{.call = Call::Circle, .width = 40.0f} << false;

    const Attempt dotted{.call = Call::DottedLine, .width = 1.0f};
    QTest::newRow("dotted line, plain") << dotted << true;
    Attempt moved = dotted;
    moved.world = Affine::Translation(3, -2);
    QTest::newRow("dotted line, moved by whole pixels") << moved << true;
    Attempt quarter = dotted;
    quarter.world = Affine::Rotation(90.0);
    QTest::newRow("dotted line, world turned") << quarter << false;
    Attempt fraction = dotted;
    fraction.setup = [](QPainter& p) { p.translate(0.5, 0); };
    QTest::newRow("dotted line, moved by half a pixel") << fraction << true;
    for (double scale : {1.25, 1.5, 2.0}) {
        Attempt scaled = dotted;
        scaled.setup = [scale](QPainter& p) { p.scale(scale, scale); };
        QTest::addRow("dotted line, painter scaled by %g", scale) << scaled << true;
    }
    Attempt thin = dotted;
    thin.setup = [](QPainter& p) { p.scale(0.8, 0.8); };
    QTest::newRow("dotted line, thinner than a pixel after the scale") << thin << false;
    Attempt wide = dotted;
    wide.width = 2.0f;
    QTest::newRow("dotted line, 2-pixel pen") << wide << false;
    Attempt slanted = dotted;
    slanted.call = Call::SlantedDottedLine;
    QTest::newRow("dotted line, slanted") << slanted << false;
    Attempt offCentre = dotted;
    offCentre.call = Call::DottedLineOffCentre;
    QTest::newRow("dotted line, between pixel centres") << offCentre << true;
    Attempt turnedPainter = dotted;
    turnedPainter.setup = [](QPainter& p) { p.rotate(90); };
    QTest::newRow("dotted line, painter turned") << turnedPainter << false;
    Attempt inPixmap = dotted;
    inPixmap.pixmap = true;
    QTest::newRow("dotted line, pixmap") << inPixmap << true;
}

// The direct drawing declines every target, transform and pen whose picture it would not draw
// as the painter does, and the painter draws those.
void TestGdiplusStroke::painterDrawsWhatDirectCannot()
{
    QFETCH(Attempt, attempt);
    QFETCH(bool, direct);

    QCOMPARE(DrawsDirectly(attempt), direct);
}

void TestGdiplusStroke::circleAboutAPixelCornerIsTheBandsCircle_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<REAL>("width");
    QTest::newRow("scale 1, moved by half a pixel") << 1.0 << 3.0f;
    QTest::newRow("scale 2, as on a screen at 200 %") << 2.0 << 3.0f;
    QTest::newRow("scale 2, a wide pen") << 2.0 << 9.0f;
}

// A circle whose centre lies on a pixel corner is worked out one octant at a time and mirrored;
// moved off the corner by a hair it is drawn row by row through the band. Both give the same
// pixels, up to the rounding of a coverage that the hair moves.
void TestGdiplusStroke::circleAboutAPixelCornerIsTheBandsCircle()
{
    QFETCH(double, scale);
    QFETCH(REAL, width);

    const auto draw = [&](double nudge) {
        // At scale 1 the half pixel comes from the painter; at scale 2 the scale puts the
        // graphics object's pixel centres on the image's pixel corners.
        const double move = scale == 1.0 ? 0.5 : 0.0;
        return DrawInto(
            QSize(qCeil(100 * scale), qCeil(90 * scale)), QImage::Format_RGB32, {},
            [&](QPainter& p) {
                p.scale(scale, scale);
                p.translate(move + nudge, move + nudge);
            },
            [&](GpGraphics* graphics) {
                GpPen* pen = nullptr;
                GdipCreatePen1(Black, width, UnitWorld, &pen);
                GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
                GpPath* path = nullptr;
                GdipCreatePath(FillModeAlternate, &path);
                GdipAddPathEllipse(path, 20.0f, 15.0f, 60.0f, 60.0f);
                GdipDrawPath(graphics, pen, path);
                GdipDeletePath(path);
                GdipDeletePen(pen);
            });
    };
    const QString disagreement = Disagreement(draw(0.0), "corner", draw(1e-9), "band", 100.0);
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
}

void TestGdiplusStroke::uprightRectangleIsTheBandsRectangle_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("move");  // of the painter, in its own units before the scale
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("turn");  // of the world about the rectangle's centre, in degrees
    QTest::addColumn<bool>("antialiased");

    for (double scale : {1.0, 1.5, 2.0})
        for (QPointF move : {QPointF(0, 0), QPointF(0.3, 0.55)})
            for (double width : {2.0, 3.0, 5.5})
                for (double turn : {0.0, 90.0})
                    QTest::addRow("scale %g, moved by (%g, %g), %g-pixel pen, turned %g", scale,
                                  move.x(), move.y(), width, turn)
                        << scale << move << width << turn << true;
    // Off the pixel centres no centre lies on the pen's edge, where aliased pixels could go
    // either way.
    QTest::newRow("aliased, scale 1.5") << 1.5 << QPointF(0.3, 0.55) << 3.0 << 0.0 << false;
    QTest::newRow("narrower than the pen") << 1.5 << QPointF(0.3, 0.55) << 3.0 << 90.0 << true;
}

// A rectangle whose sides lie along the pixels' rows and columns is drawn from its rows' and
// columns' own coverages; turned by a hair it is drawn pixel by pixel through the band. Both give
// the same pixels, up to the rounding of a coverage that the hair moves.
void TestGdiplusStroke::uprightRectangleIsTheBandsRectangle()
{
    QFETCH(double, scale);
    QFETCH(QPointF, move);
    QFETCH(double, width);
    QFETCH(double, turn);
    QFETCH(bool, antialiased);

    const bool narrow = QByteArray(QTest::currentDataTag()) == "narrower than the pen";
    const GpRect rect = narrow ? GpRect{44, 15, 2, 30} : GpRect{20, 15, 50, 30};
    const auto draw = [&](double degrees) {
        QImage image(qCeil(100 * scale), qCeil(80 * scale), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        painter.translate(move);
        const Affine world =
            Affine::Translation(-45, -30) * Affine::Rotation(degrees) * Affine::Translation(45, 30);
        const bool drawn = DrawRectangleDirect(painter, world, {Black, width, antialiased}, rect);
        painter.end();
        return drawn ? image : QImage();
    };
    const QImage upright = draw(turn);
    const QImage band = draw(turn + 1e-6);
    QVERIFY(!upright.isNull() && !band.isNull());
    const QString disagreement = Disagreement(upright, "upright", band, "band", 50.0);
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
}

void TestGdiplusStroke::scaledDottedLineCoversItsArea_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("move");  // of the painter, in its own units before the scale
    QTest::addColumn<QLineF>("line");

    const QLineF across(4, 10, 40, 10);
    const QLineF down(20, 2, 20, 30);
    for (double scale : {1.0, 1.25, 1.5, 2.0, 3.0})
        for (QPointF move : {QPointF(0, 0), QPointF(0.3, 0.7)}) {
            if (scale == 1.0 && move.isNull())
                continue;  // through pixel centres: hugeOutlinesDrawWhatTheImageShows
            const QString where = QStringLiteral("scale %1, moved by (%2, %3)")
                                      .arg(scale)
                                      .arg(move.x())
                                      .arg(move.y());
            QTest::addRow("%s, along a row", qPrintable(where)) << scale << move << across;
            QTest::addRow("%s, along a row backwards", qPrintable(where))
                << scale << move << QLineF(across.p2(), across.p1());
            QTest::addRow("%s, down a column", qPrintable(where)) << scale << move << down;
        }
}

// Scaled or moved off the pixel centres, each pixel of a dotted line is as dark as the share of
// its square that the dots cover: 1-unit dots and gaps, the first dot centred on the start, the
// line cut flat at both ends, all of it scaled onto the image's pixels.
void TestGdiplusStroke::scaledDottedLineCoversItsArea()
{
    QFETCH(double, scale);
    QFETCH(QPointF, move);
    QFETCH(QLineF, line);

    const QSize size(qCeil(50 * scale), qCeil(40 * scale));
    const QImage image = DrawInto(
        size, QImage::Format_RGB32, {},
        [&](QPainter& p) {
            p.scale(scale, scale);
            p.translate(move);
        },
        [&](GpGraphics* graphics) {
            GpPen* pen = nullptr;
            GdipCreatePen1(Black, 1.0f, UnitWorld, &pen);
            GdipSetPenDashStyle(pen, DashStyleDot);
            GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
            GdipDrawLine(graphics, pen, REAL(line.x1()), REAL(line.y1()), REAL(line.x2()),
                         REAL(line.y2()));
            GdipDeletePen(pen);
        });

    // The dots as rectangles of the image, whose pixel i covers [i, i + 1]: the graphics
    // object's pixel centres lie half a unit into the painter's pixels.
    const auto toImageX = [&](double x) { return scale * (x + 0.5 + move.x()); };
    const auto toImageY = [&](double y) { return scale * (y + 0.5 + move.y()); };
    const bool horizontal = line.y1() == line.y2();
    const double start = horizontal ? line.x1() : line.y1();
    const double end = horizontal ? line.x2() : line.y2();
    const double direction = end > start ? 1.0 : -1.0;
    QVector<QRectF> dots;
    for (int dot = 0; 2.0 * dot <= std::abs(end - start) + 0.5; ++dot) {
        const double t = 2.0 * dot;
        const double a = start + direction * std::max(t - 0.5, 0.0);
        const double b = start + direction * std::min(t + 0.5, std::abs(end - start));
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        const QPointF topLeft = horizontal ? QPointF(toImageX(lo), toImageY(line.y1() - 0.5))
                                           : QPointF(toImageX(line.x1() - 0.5), toImageY(lo));
        const QPointF bottomRight = horizontal ? QPointF(toImageX(hi), toImageY(line.y1() + 0.5))
                                               : QPointF(toImageX(line.x1() + 0.5), toImageY(hi));
        dots.append(QRectF(topLeft, bottomRight));
    }

    int faults = 0;
    QString first;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            double covered = 0.0;
            for (const QRectF& dot : dots) {
                const QRectF both = dot & QRectF(x, y, 1, 1);
                covered += both.width() * both.height();
            }
            const int want = 255 - static_cast<int>(std::lround(covered * 255.0));
            const int got = qRed(image.pixel(x, y));
            if (std::abs(got - want) > 1 && faults++ == 0)
                first =
                    QStringLiteral("pixel (%1, %2) is %3, not %4").arg(x).arg(y).arg(got).arg(want);
        }
    if (faults != 0)
        Keep(image, "dotted");
    QVERIFY2(faults == 0,
             qPrintable(QStringLiteral("%1 pixels off, the first: %2").arg(faults).arg(first)));
}

// A pixmap on the raster platform is drawn into through the image that holds its pixels.
void TestGdiplusStroke::pixmapGetsTheImagesPicture()
{
    const Stroke stroke{Shape::Circle, 30.0f, true};
    QPixmap pixmap(100, 90);
    pixmap.fill(Qt::white);
    {
        QPainter painter(&pixmap);
        HDC__ dc(painter);
        GpGraphics* graphics = nullptr;
        GdipCreateFromHDC(&dc, &graphics);
        Draw(graphics, stroke);
        GdipDeleteGraphics(graphics);
    }
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_RGB32),
             Render(QImage::Format_RGB32, stroke, {}));
}

// Outlines far larger than the image cost only the image's pixels: the image lies inside a huge
// circle's hole, a huge rectangle's top edge crosses it as three black rows, and a long dotted
// line through row 20 from an even column leaves dots on the even columns.
void TestGdiplusStroke::hugeOutlinesDrawWhatTheImageShows()
{
    Canvas canvas(QSize(100, 90));
    GdipSetSmoothingMode(canvas.Graphics(), SmoothingModeAntiAlias);
    GpPen* pen = nullptr;
    GdipCreatePen1(Black, 3.0f, UnitWorld, &pen);
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    GdipAddPathEllipse(path, 50.0f - 1e7f, 45.0f - 1e7f, 2e7f, 2e7f);
    QCOMPARE(GdipDrawPath(canvas.Graphics(), pen, path), Ok);
    QCOMPARE(GdipDrawRectangleI(canvas.Graphics(), pen, -10000000, 40, 20000000, 20000000), Ok);
    GdipSetPenDashStyle(pen, DashStyleDot);
    GdipSetPenWidth(pen, 1.0f);
    QCOMPARE(GdipDrawLine(canvas.Graphics(), pen, -1e9f, 20.0f, 1e9f, 20.0f), Ok);
    GdipDeletePath(path);
    GdipDeletePen(pen);
    const QImage& image = canvas.Finish();

    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = (y >= 39 && y <= 41) || (y == 20 && x % 2 == 0);
            const QRgb expected = ink ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            QCOMPARE(image.pixel(x, y), expected);
        }
}

void TestGdiplusStroke::bandZonesFollowCoverage_data()
{
    QTest::addColumn<BandShape>("shape");
    QTest::addColumn<double>("penWidth");

    // About a pixel centre with whole sizes, the centres on the axes lie exactly on the zones'
    // bounds: with a 3-pixel pen, those at 1 and 2 pixels from the curve on either side.
    QTest::newRow("circle, bounds on pixel centres") << BandShape{true, 50, 50, 10} << 3.0;
    QTest::newRow("circle, wide pen") << BandShape{true, 40, 40, 20} << 5.0;
    QTest::newRow("circle, even pen") << BandShape{true, 40, 40, 12} << 4.0;
    QTest::newRow("circle off the pixels") << BandShape{true, 40.25, 39.5, 15.3} << 3.7;
    QTest::newRow("rectangle, bounds on pixel centres") << BandShape{false, 50, 40, 20, 10} << 3.0;
    QTest::newRow("rectangle, even pen") << BandShape{false, 50.5, 40.5, 20.5, 9.5} << 4.0;
    QTest::newRow("rectangle turned") << BandShape{false, 50, 40, 20, 10, 30} << 3.0;
    QTest::newRow("rectangle turned a quarter") << BandShape{false, 50, 40, 20, 10, 90} << 3.0;
    QTest::newRow("rectangle turned off the pixels")
        << BandShape{false, 50.3, 40.7, 20.5, 9.25, 17} << 4.5;
}

// The four chords cut a row so that a pixel is filled exactly when the pen covers it whole,
// skipped exactly when the pen misses it, and weighed otherwise, also for a pixel centre that
// lies exactly on a bound between two zones.
void TestGdiplusStroke::bandZonesFollowCoverage()
{
    QFETCH(BandShape, shape);
    QFETCH(double, penWidth);

    const double halfWidth = penWidth / 2.0;
    const double reach = std::max(shape.a, shape.b) * 1.5 + penWidth + 2.0;
    QString first;
    int mismatches = 0;
    if (shape.circle) {
        mismatches = ZoneMismatches(Circle(shape.cx, shape.cy, shape.a), shape.cx, shape.cy, reach,
                                    halfWidth, first);
    } else {
        const double radians = shape.angle * M_PI / 180.0;
        // A quarter turn's cosine is not quite 0 in doubles; the zones must hold all the same.
        const Frame frame(shape.cx, shape.cy, std::cos(radians), std::sin(radians), shape.a,
                          shape.b);
        mismatches = ZoneMismatches(frame, shape.cx, shape.cy, reach, halfWidth, first);
    }
    QVERIFY2(mismatches == 0,
             qPrintable(QStringLiteral("%1 mismatches, first %2").arg(mismatches).arg(first)));
}

void TestGdiplusStroke::clipKeepsEachPixelOfTheOutline_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<REAL>("turn");
    QTest::addColumn<REAL>("width");
    QTest::addColumn<bool>("antialiased");

    QTest::newRow("turned 30, at 100 %") << 1.0 << 30.0f << 3.0f << true;
    QTest::newRow("turned 30, at 150 %") << 1.5 << 30.0f << 3.0f << true;
    QTest::newRow("turned 17, a wide pen at 125 %") << 1.25 << 17.0f << 5.5f << true;
    QTest::newRow("turned 30, aliased at 150 %") << 1.5 << 30.0f << 3.0f << false;
}

// A circle and a rectangle turned off the pixel grid, drawn whole and drawn into the left half
// of the image alone: a row that the clip cuts goes through the zones and their intersections
// with the clip, a row within the image the short way of a row across the hole. The two give
// each pixel inside the clip the same colour, to the bit, and leave every pixel outside it as
// it was.
void TestGdiplusStroke::clipKeepsEachPixelOfTheOutline()
{
    QFETCH(double, scale);
    QFETCH(REAL, turn);
    QFETCH(REAL, width);
    QFETCH(bool, antialiased);

    const QSize size(qCeil(100 * scale), qCeil(90 * scale));
    const QRect clip(0, 0, size.width() / 2, size.height());
    const auto draw = [&](const QRegion& systemClip) {
        return DrawInto(
            size, QImage::Format_RGB32, systemClip, [&](QPainter& p) { p.scale(scale, scale); },
            [&](GpGraphics* graphics) {
                GpPen* pen = nullptr;
                GdipCreatePen1(Black, width, UnitWorld, &pen);
                GdipSetSmoothingMode(graphics,
                                     antialiased ? SmoothingModeAntiAlias : SmoothingModeDefault);
                GpMatrix* matrix = TurnAbout(turn, 43.0f, 38.0f);
                GdipSetWorldTransform(graphics, matrix);
                GpPath* path = nullptr;
                GdipCreatePath(FillModeAlternate, &path);
                GdipAddPathEllipse(path, 20.0f, 15.0f, 60.0f, 60.0f);
                GdipDrawPath(graphics, pen, path);
                GdipDrawRectangleI(graphics, pen, 30, 30, 40, 25);
                GdipDeletePath(path);
                GdipDeleteMatrix(matrix);
                GdipDeletePen(pen);
            });
    };
    const QImage whole = draw({});
    const QImage clipped = draw(QRegion(clip));
    int differing = 0;
    int inked = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb expected = clip.contains(x, y) ? whole.pixel(x, y) : qRgb(255, 255, 255);
            differing += clipped.pixel(x, y) != expected ? 1 : 0;
            inked += clip.contains(x, y) && whole.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
    if (differing != 0) {
        Keep(whole, "whole");
        Keep(clipped, "clipped");
    }
    QCOMPARE(differing, 0);
    // Both outlines cross the clip: it cuts rows of ink, not white.
    QVERIFY(inked > 100);
}

QTEST_MAIN(TestGdiplusStroke)
#include "tst_gdiplus_stroke.moc"
