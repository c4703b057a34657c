// SPDX-License-Identifier: MIT
#include <QTest>

#include <cmath>

#include "tests/support/reference/scene_reference.h"

using namespace reference;

namespace {

constexpr double Pi = 3.14159265358979323846;

Device Plain(QSize size, double scale = 1.0)
{
    Device d;
    d.Scale = scale;
    d.Size = size;
    d.Clip = QRegion(QRect(QPoint(0, 0), size));
    return d;
}

}  // namespace

// The reference's own cases, worked out by hand: each says what a plain reading of the geometry
// gives, so that the reference is held to the scene and not to any drawing of it.
class TestGdiplusReference : public QObject
{
    Q_OBJECT

private slots:
    void discArea_data();
    void discArea();
    void quadArea_data();
    void quadArea();
    void quadCentresFollowTheTopLeftRule_data();
    void quadCentresFollowTheTopLeftRule();
    void circleCentresFollowTheTopLeftRule_data();
    void circleCentresFollowTheTopLeftRule();
    void turnedSquaresCornersAreTiesOrSettled();
    void turnIsClockwiseAboutTheCentre();
    void dotsStartWithAHalfDot_data();
    void dotsStartWithAHalfDot();
    void weightTiesAreHalvesThatMayRoundEitherWay_data();
    void weightTiesAreHalvesThatMayRoundEitherWay();
    void blendRoundsAsTheRasterEngine_data();
    void blendRoundsAsTheRasterEngine();
    void uprightOutlinesCoverWholePixelsAtScaleOne();
    void distanceRamp_data();
    void distanceRamp();
    void sceneAtScaleOne();
};

void TestGdiplusReference::discArea_data()
{
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::addColumn<double>("r");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<double>("area");

    QTest::newRow("pixel well inside") << 0.0 << 0.0 << 10.0 << QRectF(-0.5, -0.5, 1, 1) << 1.0;
    QTest::newRow("pixel well outside") << 0.0 << 0.0 << 10.0 << QRectF(20, 0, 1, 1) << 0.0;
    QTest::newRow("whole unit disc") << 0.0 << 0.0 << 1.0 << QRectF(-1, -1, 2, 2) << Pi;
    QTest::newRow("a quarter of it") << 0.0 << 0.0 << 1.0 << QRectF(0, 0, 1, 1) << Pi / 4;
    QTest::newRow("a half, cut across") << 0.0 << 0.0 << 1.0 << QRectF(-2, 0, 4, 2) << Pi / 2;
    // A huge disc's edge is a straight line through the pixel's middle: the sagitta over a
    // pixel is 1 / (8 r), 1.25e-5 here.
    QTest::newRow("half-covered by an upright edge")
        << -1e4 << 0.0 << 1e4 << QRectF(-0.5, -0.5, 1, 1) << 0.5;
    QTest::newRow("a quarter covered by an upright edge")
        << -1e4 << 0.0 << 1e4 - 0.25 << QRectF(-0.5, -0.5, 1, 1) << 0.25;
    // A circle's segment: r^2 (t - sin t) / 2 with t the angle it spans, here 120 degrees.
    QTest::newRow("segment beyond half the radius")
        << 0.0 << 0.0 << 2.0 << QRectF(1, -3, 3, 6) << 4 * (2 * Pi / 3 - std::sin(2 * Pi / 3)) / 2;
}

void TestGdiplusReference::discArea()
{
    QFETCH(double, cx);
    QFETCH(double, cy);
    QFETCH(double, r);
    QFETCH(QRectF, box);
    QFETCH(double, area);
    const double got = DiscBoxArea(cx, cy, r, box.left(), box.top(), box.right(), box.bottom());
    QVERIFY2(std::abs(got - area) < 1e-5, qPrintable(QString::number(got, 'g', 12)));
}

void TestGdiplusReference::quadArea_data()
{
    QTest::addColumn<QPolygonF>("quad");
    QTest::addColumn<double>("area");

    QTest::newRow("holds the pixel") << QPolygonF({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}) << 1.0;
    QTest::newRow("clear of it") << QPolygonF({{2, 2}, {5, 2}, {5, 5}, {2, 5}}) << 0.0;
    QTest::newRow("upright edge through the middle")
        << QPolygonF({{-5, -5}, {0, -5}, {0, 5}, {-5, 5}}) << 0.5;
    QTest::newRow("diagonal through the middle")
        << QPolygonF({{-5, -5}, {5, -5}, {5, 5}, {-5, -5 + 1e-12}}) << 0.5;
    // A square turned by 45 degrees with its corners on the pixel's sides' midpoints.
    QTest::newRow("diamond inside") << QPolygonF({{0, -0.5}, {0.5, 0}, {0, 0.5}, {-0.5, 0}}) << 0.5;
    QTest::newRow("corner in the pixel, either order")
        << QPolygonF({{0, 0}, {0, 5}, {5, 5}, {5, 0}}) << 0.25;
}

void TestGdiplusReference::quadArea()
{
    QFETCH(QPolygonF, quad);
    QFETCH(double, area);
    const Quad q{quad[0], quad[1], quad[2], quad[3]};
    QVERIFY(std::abs(QuadBoxArea(q, -0.5, -0.5, 0.5, 0.5) - area) < 1e-9);
}

void TestGdiplusReference::quadCentresFollowTheTopLeftRule_data()
{
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<bool>("inside");

    // The square [0, 2] x [0, 2] and the diamond |x| + |y| <= 1 about (10, 0).
    QTest::newRow("top-left corner") << QPoint(0, 0) << true;
    QTest::newRow("left edge") << QPoint(0, 1) << true;
    QTest::newRow("top edge") << QPoint(1, 0) << true;
    QTest::newRow("inside") << QPoint(1, 1) << true;
    QTest::newRow("right edge") << QPoint(2, 1) << false;
    QTest::newRow("bottom edge") << QPoint(1, 2) << false;
    QTest::newRow("top-right corner") << QPoint(2, 0) << false;
    QTest::newRow("bottom-left corner") << QPoint(0, 2) << false;
    QTest::newRow("diamond's top corner") << QPoint(10, -1) << false;
    QTest::newRow("diamond's left corner") << QPoint(9, 0) << true;
    QTest::newRow("diamond's middle") << QPoint(10, 0) << true;
    QTest::newRow("diamond's right corner") << QPoint(11, 0) << false;
    QTest::newRow("diamond's bottom corner") << QPoint(10, 1) << false;
}

void TestGdiplusReference::quadCentresFollowTheTopLeftRule()
{
    QFETCH(QPoint, centre);
    QFETCH(bool, inside);
    const ExactQuad square{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}};
    const ExactQuad diamond{{{10, -1}, {11, 0}, {10, 1}, {9, 0}}};
    const ExactQuad& quad = centre.x() < 5 ? square : diamond;
    QCOMPARE(InQuad(quad, centre.x(), centre.y(), 0) == Verdict::In, inside);
    // Traced the other way round, the same.
    const ExactQuad reversed{quad[3], quad[2], quad[1], quad[0]};
    QCOMPARE(InQuad(reversed, centre.x(), centre.y(), 0) == Verdict::In, inside);
}

void TestGdiplusReference::circleCentresFollowTheTopLeftRule_data()
{
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<bool>("inside");

    // The circle of radius 5 about the origin passes through (+-3, +-4) and (+-4, +-3).
    QTest::newRow("middle") << QPoint(0, 0) << true;
    QTest::newRow("left end of a row") << QPoint(-3, 4) << true;
    QTest::newRow("right end of a row") << QPoint(3, 4) << false;
    QTest::newRow("leftmost point") << QPoint(-5, 0) << true;
    QTest::newRow("rightmost point") << QPoint(5, 0) << false;
    QTest::newRow("top, a row of no width") << QPoint(0, -5) << false;
    QTest::newRow("bottom, a row of no width") << QPoint(0, 5) << false;
    QTest::newRow("just inside") << QPoint(4, 2) << true;
    QTest::newRow("just outside") << QPoint(4, 4) << false;
}

void TestGdiplusReference::circleCentresFollowTheTopLeftRule()
{
    QFETCH(QPoint, centre);
    QFETCH(bool, inside);
    QCOMPARE(InCircle({0, 0}, 5, centre.x(), centre.y(), 0) == Verdict::In, inside);
    // With a tie band, a centre on the circle is a tie and any other is settled.
    const bool onCircle = centre.x() * centre.x() + centre.y() * centre.y() == 25;
    const Verdict banded = InCircle({0, 0}, 5, centre.x(), centre.y(), TieBand);
    QCOMPARE(banded == Verdict::Tie, onCircle);
    if (!onCircle)
        QCOMPARE(banded == Verdict::In, inside);
}

// At 45 degrees the scene's rectangle stands on its corner at the centre of the turn: the centre
// below it is inside, its neighbours on the row clear of it, and the centres on its two edges
// (on the diagonals, exactly in the ideal turn) are ties.
void TestGdiplusReference::turnedSquaresCornersAreTiesOrSettled()
{
    const Scene scene{200, 200, 45, 1, false};
    const Map m = SceneMap(scene, Plain({200, 200}), true);
    const auto corner = [&m](long double x, long double y) -> Point {
        return {m.ApplyX(x, y), m.ApplyY(x, y)};
    };
    const ExactQuad rect{corner(100, 100), corner(200, 100), corner(200, 200), corner(100, 200)};
    QCOMPARE(InQuad(rect, 100, 101, TieBand), Verdict::In);
    QCOMPARE(InQuad(rect, 100, 110, TieBand), Verdict::In);
    QCOMPARE(InQuad(rect, 101, 100, TieBand), Verdict::Out);
    QCOMPARE(InQuad(rect, 99, 100, TieBand), Verdict::Out);
    QCOMPARE(InQuad(rect, 102, 101, TieBand), Verdict::Out);
    QCOMPARE(InQuad(rect, 101, 101, TieBand), Verdict::Tie);
    QCOMPARE(InQuad(rect, 95, 105, TieBand), Verdict::Tie);
    QCOMPARE(InQuad(rect, 100, 100, TieBand), Verdict::Tie);
    // The far corner lies 100 along each diagonal, straight below the centre.
    const QPointF far = m.Apply(200, 200);
    QVERIFY(std::abs(far.x() - 100) < 1e-9);
    QVERIFY(std::abs(far.y() - (100 + 200 / std::sqrt(2.0))) < 1e-9);
}

void TestGdiplusReference::turnIsClockwiseAboutTheCentre()
{
    const Scene scene{200, 100, 90, 0, false};
    // The centre is (100, 50); a point to its right turns to below it.
    const QPointF right = SceneMap(scene, Plain({200, 100}), true).Apply(200, 50);
    QCOMPARE(right, QPointF(100, 150));
    QCOMPARE(SceneMap(scene, Plain({200, 100}), false).Apply(200, 50), QPointF(200, 50));
    // At scale 2 the scene's (x, y) lands on the image's pixel centre 2 (x, y) + 1/2.
    QCOMPARE(SceneMap(scene, Plain({400, 200}, 2), false).Apply(3, 4), QPointF(6.5, 8.5));
    // A panel moved by (2, 1) in a window at 150 % starts 1.5 times that into the image.
    Device moved = Plain({400, 200}, 1.5);
    moved.Offset = QPoint(2, 1);
    QCOMPARE(SceneMap(scene, moved, false).Apply(0, 0), QPointF(3.25, 1.75));
}

void TestGdiplusReference::dotsStartWithAHalfDot_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<double>("coverage");

    // The scene 20 x 20: the horizontal centre line is y = 10, from x = 0 to 20, its dots
    // [2k - 1/2, 2k + 1/2] cut to [0, 20].
    QTest::newRow("1: half dot at the start") << 1.0 << QPoint(0, 10) << 0.5;
    QTest::newRow("1: first gap") << 1.0 << QPoint(1, 10) << 0.0;
    QTest::newRow("1: second dot") << 1.0 << QPoint(2, 10) << 1.0;
    QTest::newRow("1: half dot at the end") << 1.0 << QPoint(20, 10) << 0.5;
    QTest::newRow("1: beyond the end") << 1.0 << QPoint(21, 10) << 0.0;
    QTest::newRow("1: the row above") << 1.0 << QPoint(2, 9) << 0.0;
    // At scale 2 the scene's x lands on 2x + 1/2: the second dot covers [3.5, 5.5], the
    // pixels 4 and 5, and the line's width covers the rows 20 and 21.
    QTest::newRow("2: start's half dot") << 2.0 << QPoint(1, 20) << 1.0;
    QTest::newRow("2: before the start") << 2.0 << QPoint(0, 20) << 0.0;
    QTest::newRow("2: gap") << 2.0 << QPoint(3, 21) << 0.0;
    QTest::newRow("2: dot") << 2.0 << QPoint(4, 21) << 1.0;
    QTest::newRow("2: row below the line") << 2.0 << QPoint(4, 22) << 0.0;
    // At 150 % the scene's x lands on 1.5 x + 1/4: the start's half dot covers [0.25, 1],
    // the second dot [2.5, 4], and the line's width [14.5, 16] across.
    QTest::newRow("1.5: a quarter of the first pixel") << 1.5 << QPoint(0, 15) << 0.25;
    QTest::newRow("1.5: half of the second") << 1.5 << QPoint(1, 15) << 0.5;
    QTest::newRow("1.5: gap") << 1.5 << QPoint(2, 15) << 0.0;
    QTest::newRow("1.5: dot's whole pixel") << 1.5 << QPoint(3, 15) << 1.0;
    QTest::newRow("1.5: dot's last half") << 1.5 << QPoint(4, 15) << 0.5;
    QTest::newRow("1.5: across, half a row") << 1.5 << QPoint(3, 16) << 0.5;
    QTest::newRow("1.5: across, clear") << 1.5 << QPoint(3, 14) << 0.0;
}

void TestGdiplusReference::dotsStartWithAHalfDot()
{
    QFETCH(double, scale);
    QFETCH(QPoint, pixel);
    QFETCH(double, coverage);
    const Scene scene{20, 20, 0, 0, false};
    const Device device = Plain(QSize(qRound(20 * scale), qRound(20 * scale)), scale);
    QCOMPARE(CentreLineCoverage(scene, device, Qt::Horizontal, pixel.x(), pixel.y()), coverage);
    // The vertical line is the same pattern down the column x = 10.
    QCOMPARE(CentreLineCoverage(scene, device, Qt::Vertical, pixel.y(), pixel.x()), coverage);
}

void TestGdiplusReference::weightTiesAreHalvesThatMayRoundEitherWay_data()
{
    QTest::addColumn<double>("coverage");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("tie");
    QTest::newRow("127.5 of 255, at 100 %") << 0.5 << 1.0 << false;
    QTest::newRow("127.5 of 255, at 175 %") << 0.5 << 1.75 << false;
    QTest::newRow("127.5 of 255, at 110 %") << 0.5 << 1.1 << true;
    QTest::newRow("a hair above half, at 100 %") << 0.5 + 1e-12 << 1.0 << true;
    QTest::newRow("a hair below half, at 110 %") << 0.5 - 1e-12 << 1.1 << true;
    QTest::newRow("half a level, at 110 %") << 0.5 / 255 << 1.1 << true;
    QTest::newRow("a whole weight, at 110 %") << 0.6 << 1.1 << false;
    QTest::newRow("a hundredth of a level from half") << 0.5 + 0.01 / 255 << 1.1 << false;
    QTest::newRow("nothing") << 0.0 << 1.1 << false;
    QTest::newRow("everything") << 1.0 << 1.1 << false;
}

// A weight that the layer's doubles may round to either side of the reference's: exactly
// halfway only where the scene's places are not exact.
void TestGdiplusReference::weightTiesAreHalvesThatMayRoundEitherWay()
{
    QFETCH(double, coverage);
    QFETCH(double, scale);
    QFETCH(bool, tie);
    QCOMPARE(IsWeightTie(coverage, IsDyadic(scale)), tie);
}

void TestGdiplusReference::blendRoundsAsTheRasterEngine_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QRgb>("result");

    QTest::newRow("none") << 0 << QRgb(0xFF87CEEB);
    QTest::newRow("all") << 255 << QRgb(0xFF000000);
    // 135 * 127 / 255 = 67.24, 206 * 127 / 255 = 102.6, 235 * 127 / 255 = 117.04.
    QTest::newRow("half") << 128 << qRgb(67, 103, 117);
    // 135 * 254 / 255 = 134.47, 206 * 254 / 255 = 205.19, 235 * 254 / 255 = 234.08.
    QTest::newRow("one level") << 1 << qRgb(134, 205, 234);
}

void TestGdiplusReference::blendRoundsAsTheRasterEngine()
{
    QFETCH(int, weight);
    QFETCH(QRgb, result);
    QCOMPARE(BlendOver(0xFF87CEEB, 0xFF000000, weight), result);
    QCOMPARE(Weight(0.5), 128);
    QCOMPARE(Weight(1.0 / 255 * 0.49), 0);
}

// At scale 1 the upright rectangle's sides lie on pixel centres, so the 3-pixel pen covers the
// three pixels about each side whole and nothing beyond; the circle's pen is full on its radius.
void TestGdiplusReference::uprightOutlinesCoverWholePixelsAtScaleOne()
{
    const Scene scene{200, 200, 0, 0, false};
    const Device device = Plain({200, 200});
    // The rectangle (100, 100) to (200, 200).
    for (const int x : {99, 100, 101})
        QCOMPARE(RectangleOutlineCoverage(scene, device, x, 120), 1.0);
    QCOMPARE(RectangleOutlineCoverage(scene, device, 98, 120), 0.0);
    QCOMPARE(RectangleOutlineCoverage(scene, device, 102, 120), 0.0);
    QCOMPARE(RectangleOutlineCoverage(scene, device, 98, 98), 0.0);
    QCOMPARE(RectangleOutlineCoverage(scene, device, 99, 99), 1.0);  // the mitre's corner
    QCOMPARE(RectangleOutlineCoverage(scene, device, 150, 125), 0.0);
    // The circle of radius 50 about (150, 100): its top at (150, 50).
    QVERIFY(EllipseOutlineCoverage(scene, device, 150, 50) > 0.999);
    QVERIFY(EllipseOutlineCoverage(scene, device, 150, 100) == 0.0);
    // Its pen spans radii 48.5 to 51.5: at the top, the rows 49 to 51, bent by the curve by a
    // few thousandths of a pixel.
    QVERIFY(EllipseOutlineCoverage(scene, device, 150, 49) > 0.99);
    QVERIFY(EllipseOutlineCoverage(scene, device, 150, 48) < 0.01);
    // Turned by 90 degrees the outline's outer corner at (201.5, 201.5) goes to (-1.5, 201.5).
    const Scene turned{200, 200, 90, 0, true};
    const Quad corners = RectangleOuterCorners(turned, device);
    QCOMPARE(corners[2], QPointF(-1.5, 201.5));
}

void TestGdiplusReference::distanceRamp_data()
{
    QTest::addColumn<bool>("circle");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("weight");

    // The scene 200 x 200: the rectangle (100, 100) to (200, 200) about (150, 150), the circle of
    // radius 50 about (150, 100), the pen 3 wide. A centre at the distance d from the centre
    // curve takes E(1.5 - |d|) + E(1.5 + |d|) - 1 of the pen.
    QTest::newRow("rectangle, on the side") << false << 1.0 << QPoint(100, 120) << 255;
    QTest::newRow("rectangle, a pixel out") << false << 1.0 << QPoint(99, 120) << 255;
    QTest::newRow("rectangle, two out") << false << 1.0 << QPoint(98, 120) << 0;
    QTest::newRow("rectangle, two in") << false << 1.0 << QPoint(102, 120) << 0;
    // Beyond a corner the distance is the larger of the two sides': (98, 99) is 2 out.
    QTest::newRow("rectangle, off the corner") << false << 1.0 << QPoint(98, 99) << 0;
    QTest::newRow("rectangle, on the mitre") << false << 1.0 << QPoint(99, 99) << 255;
    // At 150 % the left side lies at 1.5 * 100 + 1/4 = 150.25 and the pen is 4.5 wide: the
    // centre at 148 is 2.25 out, on the pen's edge, and takes half, 127.5 rounded up.
    QTest::newRow("rectangle at 150 %, on the pen's edge")
        << false << 1.5 << QPoint(148, 200) << 128;
    QTest::newRow("rectangle at 150 %, a pixel further") << false << 1.5 << QPoint(147, 200) << 0;
    QTest::newRow("circle, on the curve") << true << 1.0 << QPoint(150, 50) << 255;
    QTest::newRow("circle, a pixel in") << true << 1.0 << QPoint(150, 51) << 255;
    QTest::newRow("circle, two out") << true << 1.0 << QPoint(150, 48) << 0;
    // (180, 60) is 50 from the centre, on the curve: (30, 40).
    QTest::newRow("circle, on a slant") << true << 1.0 << QPoint(180, 60) << 255;
}

void TestGdiplusReference::distanceRamp()
{
    QFETCH(bool, circle);
    QFETCH(double, scale);
    QFETCH(QPoint, pixel);
    QFETCH(int, weight);
    const Scene scene{200, 200, 0, 0, false};
    const Device device = Plain(QSize(qRound(200 * scale), qRound(200 * scale)), scale);
    const auto [got, tie] = circle ? EllipseRampWeight(scene, device, pixel.x(), pixel.y())
                                   : RectangleRampWeight(scene, device, pixel.x(), pixel.y());
    QCOMPARE(got, weight);
    QVERIFY(!tie);
}

void TestGdiplusReference::sceneAtScaleOne()
{
    const Scene scene{324, 236, 0, 2, false};  // the union
    const Picture p = Draw(scene, Plain({324, 236}));
    // The centre is (162, 118): the circle about (212, 118), the rectangle (162, 118) to
    // (262, 218).
    QCOMPARE(p.Image.pixel(212, 100), QRgb(0xFF87CEEB));
    QCOMPARE(p.Image.pixel(250, 160), QRgb(0xFF87CEEB));  // in the rectangle alone
    QCOMPARE(p.Image.pixel(20, 20), QRgb(0xFFFFFFFF));
    QCOMPARE(p.Image.pixel(161, 150), QRgb(0xFF000000));  // the outline on the left side
    QCOMPARE(p.Image.pixel(164, 150), QRgb(0xFF87CEEB));
    QCOMPARE(p.Image.pixel(160, 150), QRgb(0xFFFFFFFF));
    // The dotted lines: a dot on every even column of row 118, on every even row of column 162.
    QCOMPARE(p.Image.pixel(40, 118), QRgb(0xFF000000));
    QCOMPARE(p.Image.pixel(41, 118), QRgb(0xFFFFFFFF));
    QCOMPARE(p.Image.pixel(162, 40), QRgb(0xFF000000));
    QCOMPARE(p.Image.pixel(162, 41), QRgb(0xFFFFFFFF));
    QCOMPARE(p.Image.pixel(0, 118), qRgb(127, 127, 127));  // the half dot at the start
    // No ties at a quarter turn.
    for (int j = 0; j < p.Ties.height(); ++j)
        for (int i = 0; i < p.Ties.width(); ++i)
            QCOMPARE(p.TieAt(i, j) == RoundingTie, false);
}

QTEST_APPLESS_MAIN(TestGdiplusReference)
#include "tst_gdiplus_reference.moc"
