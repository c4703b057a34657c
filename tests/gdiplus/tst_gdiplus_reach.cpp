// SPDX-License-Identifier: MIT
// Outlines that reach far beyond the device: what the painter draws of them is cut to the
// device's reach, and the pixels on the device are those of the whole outline. A cut moves the
// ends of the edges that the rasterizer rounds, so an antialiased pixel along an edge may differ
// by a few levels, and an aliased pixel whose centre lies within that rounding of an edge may
// flip.
#include <QImage>
#include <QPainter>
#include <QTest>

#include "tests/support/gdiplus_fixtures.h"

namespace {

// The device that is drawn on, and how far beyond it, left and right, the outlines of the rows
// reach: thousands of pixels, where the graphics layer cuts them. A canvas that much wider on
// each side holds them whole, so that nothing of them is cut there.
constexpr int Side = 64;
constexpr int Beyond = 9600;

enum class Shape { Rectangle, Line, Ellipse };

struct Outline {
    Shape shape;
    double x, y, width,
        height;  // of the rectangle or ellipse; a line's ends are (x, y), (width, height)
    double penWidth;
    bool dotted;
    bool antialiased;
    double angle;  // of the world transform, about the device's centre
    ARGB color;
};

void Draw(GpGraphics* graphics, const Outline& o)
{
    GdipSetSmoothingMode(graphics, o.antialiased ? SmoothingModeAntiAlias : SmoothingModeDefault);
    GpMatrix* turn = TurnAbout(REAL(o.angle), Side / 2.0f, Side / 2.0f);
    GdipSetWorldTransform(graphics, turn);
    GdipDeleteMatrix(turn);
    GpPen* pen = nullptr;
    GdipCreatePen1(o.color, REAL(o.penWidth), UnitWorld, &pen);
    if (o.dotted)
        GdipSetPenDashStyle(pen, DashStyleDot);
    switch (o.shape) {
    case Shape::Rectangle:
        GdipDrawRectangleI(graphics, pen, INT(o.x), INT(o.y), INT(o.width), INT(o.height));
        break;
    case Shape::Line:
        GdipDrawLine(graphics, pen, REAL(o.x), REAL(o.y), REAL(o.width), REAL(o.height));
        break;
    case Shape::Ellipse: {
        GpPath* path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathEllipse(path, REAL(o.x), REAL(o.y), REAL(o.width), REAL(o.height));
        GdipDrawPath(graphics, pen, path);
        GdipDeletePath(path);
        break;
    }
    }
    GdipDeletePen(pen);
}

}  // namespace

Q_DECLARE_METATYPE(Outline)

class TestGdiplusReach : public QObject
{
    Q_OBJECT

private slots:
    void drawsWhatReachesTheDevice_data();
    void drawsWhatReachesTheDevice();
    void drawsNothingOutOfReach();
};

void TestGdiplusReach::drawsWhatReachesTheDevice_data()
{
    // Translucent pens, so that the painter draws them rather than the direct strokes, and so
    // that a piece drawn twice would show.
    QTest::addColumn<Outline>("outline");
    const ARGB red = 0x80FF0000;
    const ARGB blue = 0xFF0000FF;
    QTest::newRow("rectangle with a corner on the device")
        << Outline{Shape::Rectangle, -9500, -4000, 9530, 4050, 3, false, false, 0, red};
    QTest::newRow("rectangle with a corner on the device, antialiased, turned")
        << Outline{Shape::Rectangle, -9000, -900, 9030, 950, 5, false, true, 3, red};
    QTest::newRow("rectangle crossing the device")
        << Outline{Shape::Rectangle, -9200, 20, 18500, 30, 3, false, true, 1, red};
    QTest::newRow("dotted rectangle with a corner on the device")
        << Outline{Shape::Rectangle, -9500, -4000, 9530, 4050, 3, true, false, 0, red};
    QTest::newRow("dotted rectangle crossing the device, antialiased, turned")
        << Outline{Shape::Rectangle, -9201, 21, 18500, 30, 3, true, true, 2, red};
    QTest::newRow("dotted opaque rectangle crossing the device")
        << Outline{Shape::Rectangle, -9201, 21, 18500, 30, 4, true, true, 0, blue};
    QTest::newRow("flat dotted rectangle crossing the device")
        << Outline{Shape::Rectangle, -9201, 31, 18500, 0, 3, true, true, 0, red};
    QTest::newRow("line through the device")
        << Outline{Shape::Line, -9500, -700, 9500, 760, 4, false, true, 0, red};
    QTest::newRow("dotted line through the device")
        << Outline{Shape::Line, -9499.5, -700.25, 9500, 760, 3, true, true, 0, red};
    QTest::newRow("dotted line through the device, aliased, turned")
        << Outline{Shape::Line, -9300, 30, 9400, 33, 6, true, false, 4, red};
    QTest::newRow("ellipse crossing the device")
        << Outline{Shape::Ellipse, -9400, 20, 18864, 6000, 4, false, true, 0, red};
    QTest::newRow("wide pen") << Outline{Shape::Line, -9300, 10, 9400, 40, 12, false, true, 0, red};
}

// The device's pixels match those of a canvas large enough that nothing of the outline is cut.
void TestGdiplusReach::drawsWhatReachesTheDevice()
{
    QFETCH(Outline, outline);
    GdiplusSession session;
    QCOMPARE(session.status, Ok);
    const QImage cut = DrawInto(QSize(Side, Side), QImage::Format_ARGB32_Premultiplied, {}, {},
                                [&](GpGraphics* g) { Draw(g, outline); });
    // Whole pixels of translation, which the rasterizer follows exactly.
    const QImage whole =
        DrawInto(
            QSize(Side + 2 * Beyond, Side), QImage::Format_ARGB32_Premultiplied, {},
            [](QPainter& p) { p.translate(Beyond, 0); }, [&](GpGraphics* g) { Draw(g, outline); })
            .copy(Beyond, 0, Side, Side);
    int differing = 0;  // by more than a few levels
    int drawn = 0;
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            const QRgb a = cut.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            differing += qAbs(qRed(a) - qRed(b)) > 4 || qAbs(qGreen(a) - qGreen(b)) > 4
                || qAbs(qBlue(a) - qBlue(b)) > 4;
            drawn += b != qRgb(255, 255, 255);
        }
    }
    QVERIFY2(drawn > 0, "the row draws nothing on the device");
    if (differing > 2) {
        KeepPicture("reach", cut, "cut");
        KeepPicture("reach", whole, "whole");
        QFAIL(qPrintable(QStringLiteral("%1 of %2 pixels differ by more than 4 levels")
                             .arg(differing)
                             .arg(Side * Side)));
    }
}

// Outlines that lie, or whose figures lie, a thousand million pixels and more away leave the
// device as it was; a pen of the widest width covers it whole.
void TestGdiplusReach::drawsNothingOutOfReach()
{
    GdiplusSession session;
    QCOMPARE(session.status, Ok);
    const ARGB red = 0x80FF0000;
    const Outline outlines[] = {
        {Shape::Rectangle, -1e9, -1e9, 2e9, 2e9, 3, true, true, 30, red},
        {Shape::Rectangle, -1e9, -1e9, 2e9 + 20, 2e9 + 20, 3, false, true, 30, red},
        {Shape::Line, -1e30, 1e20, 1e30, 1e20, 3, true, true, 0, red},
        {Shape::Line, 1e30, 1e30, 2e30, 2e30, 3, false, true, 0, red},
        {Shape::Ellipse, 1e9, 1e9, 2e9, 2e9, 3, false, true, 10, red},
    };
    for (const Outline& outline : outlines) {
        const QImage image = DrawInto(QSize(Side, Side), QImage::Format_ARGB32_Premultiplied, {},
                                      {}, [&](GpGraphics* g) { Draw(g, outline); });
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        QVERIFY(image == white);
    }
    const QImage widest = DrawInto(
        QSize(Side, Side), QImage::Format_ARGB32_Premultiplied, {}, {}, [&](GpGraphics* g) {
            Draw(g, {Shape::Line, -10, 20, Side + 10, 20, 3e38, false, true, 0, 0xFFFF0000});
        });
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x)
            QCOMPARE(widest.pixel(x, y), qRgb(255, 0, 0));
    }
}

QTEST_GUILESS_MAIN(TestGdiplusReach)
#include "tst_gdiplus_reach.moc"
