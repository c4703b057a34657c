// SPDX-License-Identifier: MIT
#include <QDir>
#include <QPaintEngine>
#include <QTest>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "gdiplus/objects_p.h"
#include "gdiplus/pixel_blend_p.h"
#include "gdiplus/region_fill_p.h"
#include "tests/support/gdiplus_fixtures.h"

namespace {

constexpr ARGB Black = 0xFF000000;
constexpr ARGB SkyBlue = 0xFF87CEEB;
constexpr QRgb White = 0xFFFFFFFF;

QString Describe(int x, int y, QRgb got)
{
    return QStringLiteral("pixel (%1, %2) is #%3").arg(x).arg(y).arg(got, 8, 16, QLatin1Char('0'));
}

void Keep(const QImage& image, const char* name)
{
    KeepPicture("gdiplus_raster", image, name);
}

int Grey(QRgb pixel)
{
    return qGray(pixel);
}

// The test's two shapes, with (cx, cy) the leftmost point of the circle (cx, cy - 50, 100, 100)
// and the top-left corner of the rectangle (cx, cy, 100, 50): the lower half of the circle's
// bounds. The scene's rectangle is twice as tall and reaches below the circle; this one keeps
// every edge of both shapes in a small image.
enum class Operands {
    Circle,     // the circle alone
    Rectangle,  // the rectangle alone
    Combined,   // the circle combined with the rectangle by the mode
};

// A region of the test's shapes; the mode only counts where both are combined.
GpRegion* MakeRegion(Operands operands, CombineMode mode, int cx, int cy)
{
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    GdipAddPathEllipse(path, REAL(cx), REAL(cy - 50), 100.0f, 100.0f);
    GpRegion* region = nullptr;
    const GpRect rect{cx, cy, 100, 50};
    if (operands == Operands::Rectangle)
        GdipCreateRegionRectI(&rect, &region);
    else
        GdipCreateRegionPath(path, &region);
    if (operands == Operands::Combined)
        GdipCombineRegionRectI(region, &rect, mode);
    GdipDeletePath(path);
    return region;
}

void Fill(GpGraphics* graphics, GpRegion* region, ARGB color = SkyBlue)
{
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(color, &brush);
    GdipFillRegion(graphics, brush, region);
    GdipDeleteBrush(brush);
}

struct Verdict {
    bool inside;
    bool nearEdge;
};

// The set formula for MakeRegion's region at one point, in double precision, with no shared
// code.
Verdict InsideRegion(Operands operands, CombineMode mode, double x, double y, double cx, double cy)
{
    constexpr double eps = 1e-3;
    const double d = std::hypot(x - (cx + 50.0), y - cy);
    const bool inE = d < 50.0;
    const bool nearE = std::abs(d - 50.0) < eps;
    const bool inR = cx <= x && x < cx + 100.0 && cy <= y && y < cy + 50.0;
    const bool nearR = std::abs(x - cx) < eps || std::abs(x - cx - 100.0) < eps
        || std::abs(y - cy) < eps || std::abs(y - cy - 50.0) < eps;
    switch (operands) {
    case Operands::Circle: return {inE, nearE};
    case Operands::Rectangle: return {inR, nearR};
    case Operands::Combined: break;
    }
    const bool nearEither = nearE || nearR;
    switch (mode) {
    case CombineModeIntersect: return {inE && inR, nearEither};
    case CombineModeUnion: return {inE || inR, nearEither};
    case CombineModeXor: return {inE != inR, nearEither};
    case CombineModeExclude: return {inE && !inR, nearEither};
    case CombineModeComplement: return {inR && !inE, nearEither};
    }
    return {inE, nearE};
}

using Setup = std::function<void(QPainter&)>;
using Expectation = std::function<QImage(const QImage&)>;

struct Target {
    Target(QImage::Format f = QImage::Format_RGB32, QSize s = {120, 90}, Setup set = {},
           QRegion system = {})
        : format(f), size(s), setup(std::move(set)), systemClip(std::move(system))
    {}

    QImage::Format format;
    QSize size;
    Setup setup;
    QRegion systemClip;
};

// The union of the test's circle and rectangle, turned by 30 degrees, filled into a white image.
QImage RenderRegion(const Target& target)
{
    return DrawInto(target.size, target.format, target.systemClip, target.setup,
                    [](GpGraphics* graphics) {
                        GpRegion* region = MakeRegion(Operands::Combined, CombineModeUnion, 10, 40);
                        GpMatrix* matrix = TurnAbout(30.0f, 10.0f, 40.0f);
                        GdipTransformRegion(region, matrix);
                        Fill(graphics, region);
                        GdipDeleteMatrix(matrix);
                        GdipDeleteRegion(region);
                    });
}

QImage Whiten(QImage image, const QRegion& keep)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!keep.contains(QPoint(x, y)))
                image.setPixel(x, y, White);
    return image;
}

}  // namespace

Q_DECLARE_METATYPE(Operands)
Q_DECLARE_METATYPE(CombineMode)
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Expectation)
Q_DECLARE_METATYPE(Affine)

class TestGdiplusRaster : public QObject
{
    Q_OBJECT

private slots:
    void init() { QCOMPARE(session.status, Ok); }

    void aliasedRectFill_data();
    void aliasedRectFill();
    void turnedRegionEdges_data();
    void turnedRegionEdges();
    void centresOnTheCircleFollowTheTopLeftRule_data();
    void centresOnTheCircleFollowTheTopLeftRule();
    void rectangleOutline_data();
    void rectangleOutline();
    void antialiasedLineAlongPixels_data();
    void antialiasedLineAlongPixels();
    void worldTransformScalesPen();
    void dottedLines_data();
    void dottedLines();
    void repeatedCoveragesBlendAsEachPixel_data();
    void repeatedCoveragesBlendAsEachPixel();
    void smoothing();
    void directFillMatchesPainterFill_data();
    void directFillMatchesPainterFill();
    void scaledFillIsExactInImagePixels_data();
    void scaledFillIsExactInImagePixels();
    void combineSpansOfOneRow_data();
    void combineSpansOfOneRow();
    void figuresFillEvenOdd_data();
    void figuresFillEvenOdd();
    void stepsKept_data();
    void stepsKept();
    void shortenedStepsFillLikeEveryStep_data();
    void shortenedStepsFillLikeEveryStep();
    void regionMadeAgainIsItsBaseAlone();

private:
    GdiplusSession session;
};

void TestGdiplusRaster::aliasedRectFill_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::newRow("inside") << QRect(3, 4, 7, 5);
    QTest::newRow("one pixel") << QRect(6, 6, 1, 1);
    QTest::newRow("at the origin") << QRect(0, 0, 4, 3);
    QTest::newRow("over the top-left edges") << QRect(-3, -2, 6, 5);
    QTest::newRow("over the bottom-right edges") << QRect(15, 12, 10, 10);
    QTest::newRow("no width") << QRect(5, 5, 0, 4);
    QTest::newRow("no height") << QRect(5, 5, 4, 0);
}

// Integer coordinates are pixel centres: the rectangle (x, y, w, h) fills x..x+w-1, y..y+h-1.
void TestGdiplusRaster::aliasedRectFill()
{
    QFETCH(QRect, rect);

    Canvas canvas(QSize(20, 16));
    const GpRect r{rect.x(), rect.y(), rect.width(), rect.height()};
    GpRegion* region = nullptr;
    QCOMPARE(GdipCreateRegionRectI(&r, &region), Ok);
    Fill(canvas.Graphics(), region);
    GdipDeleteRegion(region);
    const QImage& image = canvas.Finish();

    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = rect.contains(x, y) ? SkyBlue : White;
            QVERIFY2(image.pixel(x, y) == expected, qPrintable(Describe(x, y, image.pixel(x, y))));
        }
}

void TestGdiplusRaster::turnedRegionEdges_data()
{
    QTest::addColumn<Operands>("operands");
    QTest::addColumn<CombineMode>("mode");
    QTest::addColumn<REAL>("angle");
    QTest::addColumn<bool>("byWorldTransform");

    const struct {
        const char* name;
        Operands operands;
        CombineMode mode;
    } regions[] = {
        {"circle", Operands::Circle, CombineModeIntersect},
        {"rectangle", Operands::Rectangle, CombineModeIntersect},
        {"intersect", Operands::Combined, CombineModeIntersect},
        {"union", Operands::Combined, CombineModeUnion},
        {"xor", Operands::Combined, CombineModeXor},
        {"exclude", Operands::Combined, CombineModeExclude},
        {"complement", Operands::Combined, CombineModeComplement},
    };
    for (const auto& region : regions)
        for (REAL angle : {30.0f, -30.0f, 90.0f, 1000.0f, 0.0f})
            for (bool world : {false, true})
                QTest::addRow("%s %g %s", region.name, double(angle), world ? "world" : "region")
                    << region.operands << region.mode << angle << world;
}

// Every pixel whose centre is clear of an edge is filled exactly when the set formula says its
// centre is inside the turned region, whether the region or the world turns.
void TestGdiplusRaster::turnedRegionEdges()
{
    QFETCH(Operands, operands);
    QFETCH(CombineMode, mode);
    QFETCH(REAL, angle);
    QFETCH(bool, byWorldTransform);

    const int cx = 162;
    const int cy = 118;
    Canvas canvas(QSize(324, 236));
    GpRegion* region = MakeRegion(operands, mode, cx, cy);
    GpMatrix* matrix = TurnAbout(angle, REAL(cx), REAL(cy));
    if (byWorldTransform)
        GdipSetWorldTransform(canvas.Graphics(), matrix);
    else
        GdipTransformRegion(region, matrix);
    Fill(canvas.Graphics(), region);
    GdipDeleteMatrix(matrix);
    GdipDeleteRegion(region);
    const QImage& image = canvas.Finish();

    const double radians = double(angle) * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    int mismatches = 0;
    QString first;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Turn the pixel centre back by the angle to test it against the unturned shapes.
            const double ux = x - cx;
            const double uy = y - cy;
            const Verdict v =
                InsideRegion(operands, mode, cx + ux * c + uy * s, cy - ux * s + uy * c, cx, cy);
            if (v.nearEdge)
                continue;
            const QRgb expected = v.inside ? SkyBlue : White;
            if (image.pixel(x, y) != expected && mismatches++ == 0)
                first = Describe(x, y, image.pixel(x, y));
        }
    if (mismatches)
        Keep(image, "turned-region");
    QVERIFY2(mismatches == 0,
             qPrintable(QStringLiteral("%1 mismatches, first %2").arg(mismatches).arg(first)));
}

void TestGdiplusRaster::centresOnTheCircleFollowTheTopLeftRule_data()
{
    QTest::addColumn<int>("cx");
    QTest::addColumn<int>("angle");

    // Where the turned circle's centre lies decides how its inverse matrix rounds: these put
    // centres on the circle on both sides of the roots of its rows.
    for (const int cx : {100, 58, 31})
        for (const int angle : {0, 90, 180, 270})
            QTest::addRow("circle at %d, turned by %d", cx, angle) << cx << angle;
}

// The circle of radius 50 passes through pixel centres wherever (dx, dy) from its centre is a
// Pythagorean pair: (30, 40), (40, 30), (14, 48), (48, 14), (50, 0), (0, 50). Turned by a quarter
// turn it still does, exactly. Such a centre is in at its row's left end and out at the right
// end, and the top and bottom are rows of no width; the inverse of the circle's matrix, through
// which the rows' ends are found, holds 1 / 50, which no double does.
void TestGdiplusRaster::centresOnTheCircleFollowTheTopLeftRule()
{
    QFETCH(int, cx);
    QFETCH(int, angle);

    constexpr int cy = 100;
    Canvas canvas(QSize(340, 260));
    canvas.painter.translate(80, 0);
    GpRegion* region = MakeRegion(Operands::Circle, CombineModeIntersect, cx, cy);
    GpMatrix* matrix = TurnAbout(REAL(angle), REAL(cx), REAL(cy));
    GdipTransformRegion(region, matrix);
    Fill(canvas.Graphics(), region);
    GdipDeleteMatrix(matrix);
    GdipDeleteRegion(region);
    const QImage& image = canvas.Finish();

    // The circle's centre (cx + 50, cy) turned about (cx, cy).
    const int turns = angle / 90;
    const int ox = cx + (turns == 0 ? 50 : turns == 2 ? -50 : 0);
    const int oy = cy + (turns == 1 ? 50 : turns == 3 ? -50 : 0);
    const int pairs[][2] = {{30, 40}, {40, 30}, {14, 48}, {48, 14}, {50, 0}, {0, 50}};
    for (const auto& pair : pairs)
        for (const int sx : {-1, 1})
            for (const int sy : {-1, 1}) {
                const int dx = sx * pair[0];
                const int dy = sy * pair[1];
                const bool inside = dx < 0;
                const int x = 80 + ox + dx;
                const int y = oy + dy;
                QVERIFY2((image.pixel(x, y) == SkyBlue) == inside,
                         qPrintable(QStringLiteral("(%1, %2) from the centre: %3")
                                        .arg(dx)
                                        .arg(dy)
                                        .arg(Describe(x, y, image.pixel(x, y)))));
            }
}

void TestGdiplusRaster::rectangleOutline_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("antialiased");
    QTest::newRow("square, antialiased") << QRect(10, 10, 20, 20) << true;
    QTest::newRow("wide, antialiased") << QRect(5, 8, 40, 10) << true;
    QTest::newRow("small, antialiased") << QRect(6, 6, 3, 3) << true;
    QTest::newRow("square, aliased") << QRect(10, 10, 20, 20) << false;
}

// A 3-pixel outline of an unturned integer rectangle covers three whole pixel columns and rows
// on each edge, centred on it, with square corners and no grey fringe.
void TestGdiplusRaster::rectangleOutline()
{
    QFETCH(QRect, rect);
    QFETCH(bool, antialiased);

    Canvas canvas(QSize(50, 40));
    GpPen* pen = nullptr;
    GdipCreatePen1(Black, 3.0f, UnitWorld, &pen);
    if (antialiased)
        GdipSetSmoothingMode(canvas.Graphics(), SmoothingModeAntiAlias);
    QCOMPARE(
        GdipDrawRectangleI(canvas.Graphics(), pen, rect.x(), rect.y(), rect.width(), rect.height()),
        Ok);
    GdipDeletePen(pen);
    const QImage& image = canvas.Finish();

    const QRect outer(QPoint(rect.left() - 1, rect.top() - 1),
                      QPoint(rect.left() + rect.width() + 1, rect.top() + rect.height() + 1));
    const QRect inner(QPoint(rect.left() + 2, rect.top() + 2),
                      QPoint(rect.left() + rect.width() - 2, rect.top() + rect.height() - 2));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = outer.contains(x, y) && !inner.contains(x, y);
            const QRgb expected = ink ? qRgb(0, 0, 0) : White;
            if (image.pixel(x, y) != expected)
                Keep(image, "outline");
            QVERIFY2(image.pixel(x, y) == expected, qPrintable(Describe(x, y, image.pixel(x, y))));
        }
}

void TestGdiplusRaster::antialiasedLineAlongPixels_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::newRow("along row 5") << QLineF(2, 5, 30, 5);
    QTest::newRow("along column 7") << QLineF(7, 1, 7, 25);
    QTest::newRow("along row 0, right to left") << QLineF(30, 0, 2, 0);
}

// A 1-pixel antialiased line along a row of pixel centres covers that one row.
void TestGdiplusRaster::antialiasedLineAlongPixels()
{
    QFETCH(QLineF, line);

    Canvas canvas(QSize(40, 30));
    GpPen* pen = nullptr;
    GdipCreatePen1(Black, 1.0f, UnitWorld, &pen);
    GdipSetSmoothingMode(canvas.Graphics(), SmoothingModeAntiAlias);
    GdipDrawLine(canvas.Graphics(), pen, REAL(line.x1()), REAL(line.y1()), REAL(line.x2()),
                 REAL(line.y2()));
    GdipDeletePen(pen);
    const QImage& image = canvas.Finish();

    const bool horizontal = line.y1() == line.y2();
    const int row = int(horizontal ? line.y1() : line.x1());
    const int from =
        int(std::min(horizontal ? line.x1() : line.y1(), horizontal ? line.x2() : line.y2()));
    const int to =
        int(std::max(horizontal ? line.x1() : line.y1(), horizontal ? line.x2() : line.y2()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int across = horizontal ? y : x;
            const int along = horizontal ? x : y;
            if (across == row && (along == from || along == to))
                continue;  // half covered: the line starts and ends at the pixel's centre
            const bool inside = across == row && along > from && along < to;
            const QRgb expected = inside ? qRgb(0, 0, 0) : White;
            QVERIFY2(image.pixel(x, y) == expected, qPrintable(Describe(x, y, image.pixel(x, y))));
        }
}

// Pens are in world units: a world transform that scales by 3 makes a 1-pixel line 3 rows
// wide, and a quarter turn maps a 3-pixel outline onto whole pixels.
void TestGdiplusRaster::worldTransformScalesPen()
{
    Canvas canvas(QSize(40, 40));
    GpPen* pen = nullptr;
    GdipCreatePen1(Black, 1.0f, UnitWorld, &pen);
    GdipSetSmoothingMode(canvas.Graphics(), SmoothingModeAntiAlias);
    GpMatrix* scale = nullptr;
    GdipCreateMatrix(&scale);
    scale->affine = Affine{3, 0, 0, 3, 0, 0};  // the flat API has no scaling of its own
    GdipSetWorldTransform(canvas.Graphics(), scale);
    GdipDrawLine(canvas.Graphics(), pen, 2.0f, 5.0f, 10.0f, 5.0f);
    GdipResetWorldTransform(canvas.Graphics());
    GdipDrawLine(canvas.Graphics(), pen, 2.0f, 30.0f, 10.0f, 30.0f);
    GdipDeleteMatrix(scale);
    GdipDeletePen(pen);
    const QImage& image = canvas.Finish();

    for (int y = 10; y < 35; ++y)
        for (int x = 7; x < 30; ++x) {
            const bool scaled = y >= 14 && y <= 16;
            const bool plain = y == 30 && x >= 3 && x <= 9;
            const bool edge = y == 30 && (x == 2 || x == 10);
            if (edge)
                continue;
            const QRgb expected = scaled || plain ? qRgb(0, 0, 0) : White;
            QVERIFY2(image.pixel(x, y) == expected, qPrintable(Describe(x, y, image.pixel(x, y))));
        }

    // The same outline drawn turned by a quarter about its own centre is the same ring.
    Canvas turned(QSize(50, 40));
    Canvas plain(QSize(50, 40));
    GdipCreatePen1(Black, 3.0f, UnitWorld, &pen);
    GpMatrix* quarter = TurnAbout(90.0f, 20.0f, 20.0f);
    for (Canvas* c : {&turned, &plain}) {
        GdipSetSmoothingMode(c->Graphics(), SmoothingModeAntiAlias);
        if (c == &turned)
            GdipSetWorldTransform(c->Graphics(), quarter);
        GdipDrawRectangleI(c->Graphics(), pen, 10, 10, 20, 20);
    }
    GdipDeleteMatrix(quarter);
    GdipDeletePen(pen);
    QCOMPARE(turned.Finish(), plain.Finish());
}

void TestGdiplusRaster::dottedLines_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<int>("width");
    QTest::newRow("horizontal from the left edge") << QPoint(0, 10) << QPoint(40, 10) << 1;
    QTest::newRow("vertical from the top edge") << QPoint(10, 0) << QPoint(10, 30) << 1;
    QTest::newRow("horizontal from an odd column") << QPoint(3, 7) << QPoint(37, 7) << 1;
    QTest::newRow("the scene's centre line, 325 wide") << QPoint(162, 0) << QPoint(162, 30) << 1;
    QTest::newRow("3 pixels wide: dots centred on the start")
        << QPoint(2, 10) << QPoint(40, 10) << 3;
}

// A dotted line reads as dots of one pen width: along it whole pixels alternate between near
// black and near white, a 1-pixel pen with period 2, the first dot centred on the start.
void TestGdiplusRaster::dottedLines()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(int, width);

    Canvas canvas(QSize(std::max(end.x(), start.x()) + 5, std::max(end.y(), start.y()) + 5));
    GpPen* pen = nullptr;
    GdipCreatePen1(Black, 3.0f, UnitWorld, &pen);
    GdipSetPenDashStyle(pen, DashStyleDot);
    GdipSetPenWidth(pen, REAL(width));
    GdipSetSmoothingMode(canvas.Graphics(), SmoothingModeAntiAlias);
    GdipDrawLine(canvas.Graphics(), pen, REAL(start.x()), REAL(start.y()), REAL(end.x()),
                 REAL(end.y()));
    GdipDeletePen(pen);
    const QImage& image = canvas.Finish();

    const QPoint step = start.x() == end.x() ? QPoint(0, 1) : QPoint(1, 0);
    const QPoint across = QPoint(step.y(), step.x()) * ((width + 1) / 2);
    const int length = std::max(end.x() - start.x(), end.y() - start.y());
    for (int k = 1; k < length; ++k) {
        const QPoint p = start + k * step;
        const int grey = Grey(image.pixel(p));
        if ((k + (width - 1) / 2) % (2 * width) < width)
            QVERIFY2(grey < 64, qPrintable(Describe(p.x(), p.y(), image.pixel(p))));
        else
            QVERIFY2(grey > 191, qPrintable(Describe(p.x(), p.y(), image.pixel(p))));
        if (image.rect().contains(p + across))
            QCOMPARE(image.pixel(p + across), White);
        if (image.rect().contains(p - across))
            QCOMPARE(image.pixel(p - across), White);
    }
}

void TestGdiplusRaster::repeatedCoveragesBlendAsEachPixel_data()
{
    QTest::addColumn<QVector<int>>("pattern");

    // The patterns of scaled dotted lines: whole pixels at 200 %, one coverage at 150 %, two
    // dots in five pixels at 125 %, and the longest, partial and whole coverages mixed.
    QTest::newRow("every pixel whole") << QVector<int>{255};
    QTest::newRow("whole dots") << QVector<int>{255, 255, 0, 0};
    QTest::newRow("one share") << QVector<int>{143, 143, 0};
    QTest::newRow("two dots in five") << QVector<int>{64, 255, 191, 0, 0};
    QTest::newRow("whole dots in seven") << QVector<int>{0, 255, 255, 255, 0, 0, 0};
    QTest::newRow("longest") << QVector<int>{1,   255, 254, 0, 128, 0,   255, 77,
                                             200, 0,   0,   3, 255, 255, 90,  12};
}

// A row, or a narrow block down the rows, whose coverages repeat takes Blend's colour at every
// pixel, whatever the pixels and the run's length, and the pixels around it stay as they were.
void TestGdiplusRaster::repeatedCoveragesBlendAsEachPixel()
{
    QFETCH(QVector<int>, pattern);
    const int period = static_cast<int>(pattern.size());
    QVERIFY(period <= MaxRepeat);
    constexpr quint32 Color = 0xFF102030;
    std::mt19937 random(period);
    const auto pixels = [&](int count) {
        std::vector<quint32> made(static_cast<std::size_t>(count));
        for (quint32& pixel : made)
            pixel = 0xFF000000 | (random() & 0xFFFFFF);
        return made;
    };

    for (int count : {1, 3, 4, 7, 21, 64, 67}) {
        const std::vector<quint32> before = pixels(count + 2);
        std::vector<quint32> row = before;
        BlendRepeating(row.data() + 1, pattern.data(), period, count, Color);
        for (int k = 0; k < count + 2; ++k) {
            const std::size_t at = static_cast<std::size_t>(k);
            const bool inside = k >= 1 && k <= count;
            const quint32 want =
                inside ? Blend(before[at], Color, pattern[(k - 1) % period]) : before[at];
            QVERIFY2(row[at] == want,
                     qPrintable(QStringLiteral("row of %1, pixel %2").arg(count).arg(k - 1)));
        }
    }

    // Pixel c of row r takes the pattern's entry r + c on.
    for (int width : {1, 2, 3, 4, 5, 9})
        for (int rows : {1, 2, 5, 2 * period + 1}) {
            const int stride = width + 3;
            std::vector<int> coverage;
            for (int r = 0; r < period; ++r)
                for (int c = 0; c < width; ++c)
                    coverage.push_back(pattern[(r + c) % period]);
            const std::vector<quint32> before = pixels(stride * rows);
            std::vector<quint32> block = before;
            BlendRepeatingBlocks(block.data() + 1, stride, width, coverage.data(), period, rows,
                                 Color);
            std::size_t at = 0;
            for (int r = 0; r < rows; ++r)
                for (int x = 0; x < stride; ++x, ++at) {
                    const bool inside = x >= 1 && x <= width;
                    const quint32 want = inside
                        ? Blend(before[at], Color, pattern[(r + x - 1) % period])
                        : before[at];
                    QVERIFY2(block[at] == want,
                             qPrintable(QStringLiteral("%1 x %2 block, pixel (%3, %4)")
                                            .arg(width)
                                            .arg(rows)
                                            .arg(x - 1)
                                            .arg(r)));
                }
        }
}

// A new graphics object draws aliased; antialiasing turns on with SmoothingModeAntiAlias, and
// region fills stay aliased in it.
void TestGdiplusRaster::smoothing()
{
    auto greys = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) != White && image.pixel(x, y) != qRgb(0, 0, 0)
                    && image.pixel(x, y) != SkyBlue;
        return count;
    };

    for (bool antialiased : {false, true}) {
        Canvas canvas(QSize(60, 60));
        GpPen* pen = nullptr;
        GdipCreatePen1(Black, 1.0f, UnitWorld, &pen);
        if (antialiased)
            GdipSetSmoothingMode(canvas.Graphics(), SmoothingModeAntiAlias);
        GdipDrawLine(canvas.Graphics(), pen, 1.0f, 1.0f, 50.0f, 20.0f);
        GdipDeletePen(pen);
        QCOMPARE(greys(canvas.Finish()) > 0, antialiased);
    }

    Canvas canvas(QSize(324, 236));
    GdipSetSmoothingMode(canvas.Graphics(), SmoothingModeAntiAlias);
    GpRegion* region = MakeRegion(Operands::Combined, CombineModeXor, 162, 118);
    GpMatrix* matrix = TurnAbout(30.0f, 162.0f, 118.0f);
    GdipTransformRegion(region, matrix);
    Fill(canvas.Graphics(), region);
    GdipDeleteMatrix(matrix);
    GdipDeleteRegion(region);
    QCOMPARE(greys(canvas.Finish()), 0);
}

void TestGdiplusRaster::directFillMatchesPainterFill_data()
{
    QTest::addColumn<Target>("direct");
    QTest::addColumn<Target>("painted");
    QTest::addColumn<Expectation>("expect");

    const Expectation same = [](const QImage& image) { return image; };
    const QRect clip(15, 20, 70, 40);
    const Setup clipped = [clip](QPainter& p) { p.setClipRect(clip); };
    const Setup moved = [](QPainter& p) { p.translate(7, -3); };
    const Setup movedAndClipped = [clip](QPainter& p) {
        p.translate(-9, 4);
        p.setClipRect(clip);
    };

    QTest::newRow("no clip, against a 24-bit image")
        << Target{} << Target{QImage::Format_RGB888} << same;
    QTest::newRow("clip rectangle, against a 24-bit image")
        << Target{QImage::Format_RGB32, {120, 90}, clipped}
        << Target{QImage::Format_RGB888, {120, 90}, clipped} << same;
    QTest::newRow("translated painter, against a 24-bit image")
        << Target{QImage::Format_RGB32, {120, 90}, moved}
        << Target{QImage::Format_RGB888, {120, 90}, moved} << same;
    QTest::newRow("translated and clipped, premultiplied, against a 24-bit image")
        << Target{QImage::Format_ARGB32_Premultiplied, {120, 90}, movedAndClipped}
        << Target{QImage::Format_RGB888, {120, 90}, movedAndClipped} << same;
    QTest::newRow("ARGB32, against a 16-bit image")
        << Target{QImage::Format_ARGB32} << Target{QImage::Format_RGB888} << same;

    const QRegion twoRects = QRegion(10, 10, 30, 60) + QRegion(50, 30, 40, 20);
    QTest::newRow("a clip of two rectangles")
        << Target{}
        << Target{QImage::Format_RGB32,
                  {120, 90},
                  [twoRects](QPainter& p) { p.setClipRegion(twoRects); }}
        << Expectation([twoRects](const QImage& image) { return Whiten(image, twoRects); });
    QTest::newRow("a system clip of one rectangle, against a 24-bit image")
        << Target{QImage::Format_RGB32, {120, 90}, {}, QRegion(20, 5, 50, 70)}
        << Target{QImage::Format_RGB888, {120, 90}, {}, QRegion(20, 5, 50, 70)} << same;
    QTest::newRow("a system clip of two rectangles")
        << Target{} << Target{QImage::Format_RGB32, {120, 90}, {}, twoRects}
        << Expectation([twoRects](const QImage& image) { return Whiten(image, twoRects); });
}

// Writing spans straight into a 32-bit image gives the very pixels that the painter's own fill
// gives, wherever the painter's transform and clips put them.
void TestGdiplusRaster::directFillMatchesPainterFill()
{
    QFETCH(Target, direct);
    QFETCH(Target, painted);
    QFETCH(Expectation, expect);

    const QImage expected = expect(RenderRegion(direct));
    const QImage actual = RenderRegion(painted);
    if (actual != expected) {
        Keep(expected, "direct");
        Keep(actual, "painted");
    }
    QCOMPARE(actual, expected);
}

void TestGdiplusRaster::scaledFillIsExactInImagePixels_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("move");  // of the painter, in its own units before the scale
    QTest::addColumn<bool>("clipped");
    QTest::addColumn<bool>("turnedWorld");

    QTest::newRow("scale 2") << 2.0 << QPointF() << false << false;
    QTest::newRow("scale 2, world turned") << 2.0 << QPointF() << false << true;
    QTest::newRow("scale 2, moved by half a unit") << 2.0 << QPointF(0.5, 0.5) << false << false;
    QTest::newRow("scale 1.5, clipped") << 1.5 << QPointF() << true << false;
    QTest::newRow("scale 1.5, moved and clipped") << 1.5 << QPointF(5, 3) << true << true;
    QTest::newRow("scale 1.25") << 1.25 << QPointF() << false << false;
    QTest::newRow("scale 3, world turned") << 3.0 << QPointF() << false << true;
    QTest::newRow("scale 1, moved by a fraction") << 1.0 << QPointF(0.3, 0.6) << false << false;
}

// Under a painter that scales, as on a high-density screen, the fill is worked out in the
// image's own pixels: a pixel is filled exactly when its centre, mapped back, lies inside. An
// enlarged fill of the painter's pixels would be off near every edge that is not along them.
void TestGdiplusRaster::scaledFillIsExactInImagePixels()
{
    QFETCH(double, scale);
    QFETCH(QPointF, move);
    QFETCH(bool, clipped);
    QFETCH(bool, turnedWorld);

    // The union of the circle and the rectangle about (40, 45), turned by 30 degrees either by
    // the region or by the world transform.
    constexpr double cx = 40.0;
    constexpr double cy = 45.0;
    const QRect clip(10, 20, 100, 50);
    const QSize size(qCeil(150 * scale), qCeil(100 * scale));
    const QImage image = DrawInto(
        size, QImage::Format_RGB32, {},
        [&](QPainter& p) {
            p.scale(scale, scale);
            p.translate(move);
            if (clipped)
                p.setClipRect(clip);
        },
        [&](GpGraphics* graphics) {
            GpRegion* region = MakeRegion(Operands::Combined, CombineModeUnion, int(cx), int(cy));
            GpMatrix* matrix = TurnAbout(30.0f, REAL(cx), REAL(cy));
            if (turnedWorld)
                GdipSetWorldTransform(graphics, matrix);
            else
                GdipTransformRegion(region, matrix);
            Fill(graphics, region);
            GdipDeleteMatrix(matrix);
            GdipDeleteRegion(region);
        });

    const double radians = 30.0 * 3.14159265358979323846 / 180.0;
    int faults = 0;
    QString first;
    for (int j = 0; j < image.height(); ++j)
        for (int i = 0; i < image.width(); ++i) {
            // The pixel's centre in the painter's units, then in the graphics object's, whose
            // integer coordinates are the painter's pixel centres; then turned back.
            const double px = (i + 0.5) / scale - move.x();
            const double py = (j + 0.5) / scale - move.y();
            const double gx = px - 0.5 - cx;
            const double gy = py - 0.5 - cy;
            const double x = cx + gx * std::cos(radians) + gy * std::sin(radians);
            const double y = cy - gx * std::sin(radians) + gy * std::cos(radians);
            Verdict v = InsideRegion(Operands::Combined, CombineModeUnion, x, y, cx, cy);
            if (v.nearEdge)
                continue;
            if (clipped) {
                // A centre on the clip's edge goes the way the painter rounds the edge.
                const QRectF outer = QRectF(clip).adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
                const QRectF inner = QRectF(clip).adjusted(1e-6, 1e-6, -1e-6, -1e-6);
                if (outer.contains(px, py) && !inner.contains(px, py))
                    continue;
                v.inside = v.inside && inner.contains(px, py);
            }
            const QRgb got = image.pixel(i, j);
            if ((got == SkyBlue) != v.inside || (!v.inside && got != White)) {
                if (faults++ == 0)
                    first = Describe(i, j, got);
            }
        }
    if (faults != 0)
        Keep(image, "scaled");
    QVERIFY2(faults == 0,
             qPrintable(QStringLiteral("%1 pixels wrong, the first: %2").arg(faults).arg(first)));
}

using Spans = std::vector<Span>;
Q_DECLARE_METATYPE(Spans)

void TestGdiplusRaster::combineSpansOfOneRow_data()
{
    QTest::addColumn<Spans>("a");
    QTest::addColumn<Spans>("b");

    QTest::newRow("apart") << Spans{{2, 6}} << Spans{{10, 14}};
    QTest::newRow("apart, the other way") << Spans{{10, 14}} << Spans{{2, 6}};
    QTest::newRow("touching") << Spans{{2, 6}} << Spans{{6, 9}};
    QTest::newRow("overlapping") << Spans{{2, 8}} << Spans{{5, 12}};
    QTest::newRow("one inside the other") << Spans{{2, 20}} << Spans{{5, 9}};
    QTest::newRow("sharing the start") << Spans{{2, 8}} << Spans{{2, 12}};
    QTest::newRow("sharing the end") << Spans{{4, 12}} << Spans{{2, 12}};
    QTest::newRow("equal") << Spans{{3, 9}} << Spans{{3, 9}};
    QTest::newRow("first empty") << Spans{} << Spans{{3, 9}};
    QTest::newRow("second empty") << Spans{{3, 9}} << Spans{};
    QTest::newRow("both empty") << Spans{} << Spans{};
    QTest::newRow("two against one") << Spans{{1, 4}, {8, 12}} << Spans{{3, 10}};
}

// Combining the spans of one row gives, for every combine mode, exactly the pixels that the set
// formula keeps, as sorted, disjoint spans with gaps between them.
void TestGdiplusRaster::combineSpansOfOneRow()
{
    QFETCH(Spans, a);
    QFETCH(Spans, b);

    const auto in = [](const Spans& spans, int x) {
        return std::any_of(spans.begin(), spans.end(),
                           [x](const Span& s) { return s.x0 <= x && x < s.x1; });
    };
    for (CombineMode mode : {CombineModeIntersect, CombineModeUnion, CombineModeXor,
                             CombineModeExclude, CombineModeComplement}) {
        Span out[8];
        const int count = CombineSpans(a.data(), int(a.size()), b.data(), int(b.size()), mode, out);
        for (int k = 0; k < count; ++k) {
            QVERIFY(out[k].x0 < out[k].x1);
            if (k > 0)
                QVERIFY2(out[k - 1].x1 < out[k].x0, "spans that touch must be one");
        }
        const Spans result(out, out + count);
        for (int x = -2; x < 24; ++x) {
            const bool inA = in(a, x);
            const bool inB = in(b, x);
            const bool expected = mode == CombineModeIntersect ? inA && inB
                : mode == CombineModeUnion                     ? inA || inB
                : mode == CombineModeXor                       ? inA != inB
                : mode == CombineModeExclude                   ? inA && !inB
                                                               : inB && !inA;
            QVERIFY2(in(result, x) == expected,
                     qPrintable(QStringLiteral("mode %1, pixel %2").arg(int(mode)).arg(x)));
        }
    }
}

namespace {

// The spans of row y of the prepared region within the columns.
Spans RowOf(const RegionRows& rows, int y, int columnBegin, int columnEnd)
{
    const auto capacity = static_cast<std::size_t>(rows.SpanCapacity());
    Spans out(capacity);
    Spans work(capacity);
    Spans operand(capacity);
    const int count = rows.Row(y, columnBegin, columnEnd, out.data(), work.data(), operand.data());
    out.resize(static_cast<std::size_t>(count));
    return out;
}

Spans Combined(const Spans& a, const Spans& b, CombineMode mode)
{
    Spans out(a.size() + b.size());
    const int count =
        CombineSpans(a.data(), int(a.size()), b.data(), int(b.size()), mode, out.data());
    out.resize(static_cast<std::size_t>(count));
    return out;
}

bool Same(const Spans& a, const Spans& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Span& s, const Span& t) { return s.x0 == t.x0 && s.x1 == t.x1; });
}

QString Text(const Spans& spans)
{
    QStringList parts;
    for (const Span& s : spans)
        parts << QStringLiteral("[%1, %2)").arg(s.x0).arg(s.x1);
    return parts.join(QLatin1Char(' '));
}

bool SameBounds(const PixelBox& a, const PixelBox& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The world transforms the property tests fill through: ones that keep rows as rows, a quarter
// turn that swaps them with columns, and an odd turn.
std::vector<std::pair<const char*, Affine>> Worlds()
{
    Affine quarter = Affine::Rotation(90.0);
    quarter.dx = 120.0;
    Affine scaled{1.5, 0.0, 0.0, 1.5, -7.0, 3.0};
    Affine turned = Affine::Rotation(30.0);
    turned.dx = 40.0;
    turned.dy = -20.0;
    return {{"identity", Affine{}},
            {"scaled", scaled},
            {"quarter turn", quarter},
            {"30 degrees", turned}};
}

}  // namespace

void TestGdiplusRaster::figuresFillEvenOdd_data()
{
    QTest::addColumn<Affine>("world");
    QTest::addColumn<int>("columnBegin");
    QTest::addColumn<int>("columnEnd");
    for (const auto& [name, world] : Worlds()) {
        QTest::addRow("%s, all columns", name) << world << -200 << 400;
        QTest::addRow("%s, some columns", name) << world << 20 << 61;
    }
}

// A path's figures fill even-odd: each row of the whole path is the xor of the rows of its
// figures taken one at a time, for nested, overlapping, repeated, touching and tiny figures in
// random order.
void TestGdiplusRaster::figuresFillEvenOdd()
{
    QFETCH(Affine, world);
    QFETCH(int, columnBegin);
    QFETCH(int, columnEnd);

    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> corner(-10, 100);
    std::uniform_int_distribution<int> size(0, 90);
    for (int round = 0; round < 60; ++round) {
        GpPath path;
        const int figures = 1 + round % 40;
        for (int k = 0; k < figures; ++k) {
            if (k > 0 && random() % 5 == 0) {
                path.AddEllipse(path.figures[random() % path.figures.size()]);  // again
            } else if (k > 0 && random() % 3 == 0) {
                // Inside the one before, or about the same centre.
                EllipseFigure inner = path.figures.back();
                inner.x += 2.5;
                inner.y += 1.0;
                inner.width = std::max(0.0, inner.width - 5.0);
                inner.height = std::max(0.0, inner.height - 2.0);
                path.AddEllipse(inner);
            } else {
                path.AddEllipse({double(corner(random)), double(corner(random)),
                                 double(size(random)), double(size(random)) / 2.0});
            }
        }
        GpRegion whole;
        whole.InitFromPath(path);
        RegionRows rows;
        rows.Prepare(whole, world);

        std::vector<RegionRows> each(path.figures.size());
        for (std::size_t k = 0; k < each.size(); ++k) {
            GpPath one;
            one.AddEllipse(path.figures[k]);
            GpRegion region;
            region.InitFromPath(one);
            each[k].Prepare(region, world);
        }
        for (int y = -120; y < 260; ++y) {
            Spans expected;
            for (const RegionRows& figure : each)
                expected =
                    Combined(expected, RowOf(figure, y, columnBegin, columnEnd), CombineModeXor);
            const Spans actual = RowOf(rows, y, columnBegin, columnEnd);
            QVERIFY2(Same(actual, expected),
                     qPrintable(QStringLiteral("round %1, row %2: %3, not %4")
                                    .arg(round)
                                    .arg(y)
                                    .arg(Text(actual), Text(expected))));
        }
    }
}

using RegionScript = std::function<void(GpRegion&)>;
Q_DECLARE_METATYPE(RegionScript)

void TestGdiplusRaster::stepsKept_data()
{
    QTest::addColumn<RegionScript>("script");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("nothing");

    const GpRect r{10, 10, 40, 30};
    const GpRect s{20, 0, 10, 60};
    const GpRect none{10, 10, 0, 30};
    const Affine turn = Affine::Rotation(30.0);
    const auto repeat = [r](CombineMode mode, int times) {
        return RegionScript([=](GpRegion& region) {
            for (int k = 0; k < times; ++k)
                region.Combine(r, mode);
        });
    };
    QTest::newRow("intersect, 1,000 times") << repeat(CombineModeIntersect, 1000) << 1 << false;
    QTest::newRow("union, 1,000 times") << repeat(CombineModeUnion, 1000) << 1 << false;
    QTest::newRow("exclude, 1,000 times") << repeat(CombineModeExclude, 1000) << 1 << false;
    QTest::newRow("xor, twice: it undoes itself, both kept")
        << repeat(CombineModeXor, 2) << 2 << false;
    QTest::newRow("complement, twice: it does not repeat")
        << repeat(CombineModeComplement, 2) << 2 << false;
    QTest::newRow("repeats apart") << RegionScript([=](GpRegion& region) {
        region.Combine(r, CombineModeIntersect);
        region.Combine(s, CombineModeUnion);
        region.Combine(r, CombineModeIntersect);
    }) << 3 << false;
    QTest::newRow("a repeat after a turn") << RegionScript([=](GpRegion& region) {
        region.Combine(r, CombineModeIntersect);
        region.Transform(turn);
        region.Combine(r, CombineModeIntersect);
    }) << 2 << false;
    for (CombineMode mode : {CombineModeUnion, CombineModeXor, CombineModeExclude})
        QTest::addRow("mode %d with an empty rectangle changes nothing", int(mode))
            << RegionScript([=](GpRegion& region) {
                   region.Combine(s, CombineModeUnion);
                   region.Combine(none, mode);
               })
            << 1 << false;
    for (CombineMode mode : {CombineModeIntersect, CombineModeComplement})
        QTest::addRow("mode %d with an empty rectangle leaves nothing", int(mode))
            << RegionScript([=](GpRegion& region) {
                   region.Combine(s, CombineModeUnion);
                   region.Combine(r, CombineModeXor);
                   region.Combine(none, mode);
               })
            << 0 << true;
    for (CombineMode mode : {CombineModeIntersect, CombineModeExclude})
        QTest::addRow("mode %d on nothing is nothing", int(mode))
            << RegionScript([=](GpRegion& region) {
                   region.Combine(none, CombineModeIntersect);
                   region.Transform(turn);
                   region.Combine(r, mode);
               })
            << 0 << true;
    for (CombineMode mode : {CombineModeUnion, CombineModeXor, CombineModeComplement})
        QTest::addRow("mode %d on nothing is the rectangle", int(mode))
            << RegionScript([=](GpRegion& region) {
                   region.Combine(none, CombineModeIntersect);
                   region.Transform(turn);
                   region.Combine(r, mode);
                   region.Combine(s, CombineModeIntersect);
               })
            << 1 << false;
}

// A region combined many times keeps only the steps that can still change it, so that neither
// its memory nor its fill grows with steps that do nothing.
void TestGdiplusRaster::stepsKept()
{
    QFETCH(RegionScript, script);
    QFETCH(int, steps);
    QFETCH(bool, nothing);

    GpPath path;
    path.AddEllipse({0.0, 0.0, 60.0, 40.0});
    GpRegion region;
    region.InitFromPath(path);
    script(region);
    QCOMPARE(int(region.steps.size()), steps);
    QCOMPARE(region.IsKnownEmpty(), nothing);
}

void TestGdiplusRaster::shortenedStepsFillLikeEveryStep_data()
{
    QTest::addColumn<Affine>("world");
    for (const auto& [name, world] : Worlds())
        QTest::newRow(name) << world;
}

// However the region's steps are shortened, where they are kept and where they are filled, every
// row is the one that combining the rows of every operand in turn gives, and the bounds, which
// choose the rows and columns a fill visits, are those of every step: so the picture is the
// same to the pixel. The steps are drawn at random from few rectangles, so that repeats, runs of
// intersects, empty results and steps on nothing all occur, under turns that keep the axes and
// ones that do not.
void TestGdiplusRaster::shortenedStepsFillLikeEveryStep()
{
    QFETCH(Affine, world);

    // Some overlap, one holds nearly all, one lies far off, two are empty.
    const GpRect pool[] = {{10, 10, 40, 30},     {20, 0, 10, 60},    {0, 25, 70, 10},
                           {15, 15, 20, 20},     {-5, -5, 90, 90},   {30, 20, 25, 25},
                           {-60, -60, 300, 300}, {150, -40, 20, 20}, {10, 10, 0, 30},
                           {60, 60, 5, 0}};
    const Affine turns[] = {Affine::Translation(3.0, -2.0), Affine{2.0, 0.0, 0.0, 0.5, 1.0, 4.0},
                            Affine::Rotation(90.0), Affine::Rotation(-30.0)};
    const CombineMode modes[] = {CombineModeIntersect, CombineModeUnion, CombineModeXor,
                                 CombineModeExclude, CombineModeComplement};
    std::mt19937 random(1221);
    const auto pick = [&random](const auto& items) { return items[random() % std::size(items)]; };
    for (int round = 0; round < 400; ++round) {
        // The region through its own calls, which shorten the steps; every operand on its own,
        // turned alike; and every step kept, as the calls were made.
        GpRegion region;
        std::vector<GpRegion> operands(1);
        switch (round % 4) {
        case 0:
        case 1: {
            GpPath path;
            path.AddEllipse({5.0, 5.0, 50.0, 40.0});
            if (round % 4 == 1)
                path.AddEllipse({15.0, 10.0, 20.0, 20.0});
            region.InitFromPath(path);
            break;
        }
        case 2: region.InitFromRect(pick(pool)); break;
        case 3: region.InitFromRect({0, 0, 0, 0}); break;
        default: QFAIL("a round starts from none of the four regions");
        }
        operands[0] = region;
        GpRegion everyStep = region;
        std::vector<CombineMode> stepModes;
        const int calls = 1 + int(random() % 12);
        for (int call = 0; call < calls; ++call) {
            if (random() % 5 == 0) {
                const Affine turn = pick(turns);
                QCOMPARE(region.Transform(turn), Ok);
                QCOMPARE(everyStep.Transform(turn), Ok);
                for (GpRegion& operand : operands)
                    QCOMPARE(operand.Transform(turn), Ok);
                continue;
            }
            // Runs of one mode, so that repeats and consecutive intersects come often.
            const CombineMode mode =
                stepModes.empty() || random() % 2 ? pick(modes) : stepModes.back();
            const GpRect rect = pick(pool);
            region.Combine(rect, mode);
            everyStep.steps.push_back({mode, rect, Affine{}});
            GpRegion operand;
            operand.InitFromRect(rect);
            operands.push_back(operand);
            stepModes.push_back(mode);
        }

        RegionRows rows;
        rows.Prepare(region, world);
        RegionRows allRows;
        allRows.Prepare(everyStep, world);
        QVERIFY2(SameBounds(rows.Bounds(), allRows.Bounds()),
                 qPrintable(QStringLiteral("round %1").arg(round)));
        std::vector<RegionRows> each(operands.size());
        for (std::size_t k = 0; k < operands.size(); ++k)
            each[k].Prepare(operands[k], world);
        for (int y = -140; y < 260; ++y) {
            Spans expected = RowOf(each[0], y, -200, 300);
            for (std::size_t k = 1; k < each.size(); ++k)
                expected = Combined(expected, RowOf(each[k], y, -200, 300), stepModes[k - 1]);
            // Shortened as kept, and as filled only.
            for (const RegionRows* prepared : {&rows, &allRows}) {
                const Spans actual = RowOf(*prepared, y, -200, 300);
                QVERIFY2(Same(actual, expected),
                         qPrintable(QStringLiteral("round %1, row %2%3: %4, not %5")
                                        .arg(round)
                                        .arg(y)
                                        .arg(prepared == &rows ? "" : ", every step kept")
                                        .arg(Text(actual), Text(expected))));
            }
        }
    }
}

// Made again from a path or a rectangle, a region is that base alone, whatever it was and
// whatever steps and turns it had: it has the rows of one made afresh.
void TestGdiplusRaster::regionMadeAgainIsItsBaseAlone()
{
    GpPath path;
    path.AddEllipse({5.0, 5.0, 50.0, 40.0});
    const std::pair<const char*, RegionScript> bases[] = {
        {"path", [&](GpRegion& region) { region.InitFromPath(path); }},
        {"rectangle", [](GpRegion& region) { region.InitFromRect({10, 10, 40, 30}); }},
    };
    for (const auto& [before, first] : bases) {
        for (const auto& [after, init] : bases) {
            GpRegion fresh;
            init(fresh);
            GpRegion again;
            first(again);
            again.Combine({20, 0, 10, 60}, CombineModeXor);
            QCOMPARE(again.Transform(Affine::Rotation(30.0)), Ok);
            init(again);
            RegionRows want;
            want.Prepare(fresh, Affine{});
            RegionRows got;
            got.Prepare(again, Affine{});
            const QString what = QStringLiteral("%1 made again from a %2").arg(before, after);
            QVERIFY2(SameBounds(got.Bounds(), want.Bounds()), qPrintable(what));
            for (int y = -20; y < 80; ++y)
                QVERIFY2(Same(RowOf(got, y, -50, 150), RowOf(want, y, -50, 150)),
                         qPrintable(QStringLiteral("%1: row %2").arg(what).arg(y)));
        }
    }
}

QTEST_MAIN(TestGdiplusRaster)
#include "tst_gdiplus_raster.moc"
