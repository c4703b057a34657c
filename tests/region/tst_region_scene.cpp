// SPDX-License-Identifier: MIT
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "gdiplus/diagnostics.h"
#include "gdiplus/gdiplus.h"
#include "region/region_scene.h"
#include "tests/support/colour_distance.h"
#include "tests/support/scene_oracle.h"

namespace {

// Draws the scene the way the panel's paint cycle does: onto a buffer already filled white,
// which on a high-density screen holds device pixels at the screen's pixel ratio. A panel
// without area shows nothing, but its paint still runs every step, so the scene is drawn onto a
// scratch pixel and the empty picture is returned.
QImage Render(const SceneSettings& s)
{
    const TRegionScene scene{s.Width, s.Height, s.RotateAngle, s.RegionCombine, s.IsAllObject};
    const QSize device = SceneOracle(s).DeviceSize();
    const bool empty = device.isEmpty();
    QImage image =
        empty ? QImage(1, 1, QImage::Format_RGB32) : QImage(device, QImage::Format_RGB32);
    image.setDevicePixelRatio(s.Scale);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        HDC__ dc(painter);
        PaintRegionScene(&dc, scene);
    }
    return empty ? QImage() : image;
}

QString RowName(const SceneSettings& s)
{
    return QStringLiteral("%1x%2 %3 %4deg%5%6")
        .arg(s.Width)
        .arg(s.Height)
        .arg(ChoiceName(s.RegionCombine))
        .arg(s.RotateAngle)
        .arg(s.IsAllObject ? QStringLiteral(" all") : QString())
        .arg(s.Scale != 1.0 ? QStringLiteral(" x%1").arg(s.Scale) : QString());
}

void AddRow(const SceneSettings& s)
{
    QTest::newRow(qPrintable(RowName(s))) << s;
}

// Pixels whose colours differ by more than a rounding step in any channel.
int CountDifferences(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int j = 0; j < a.height(); ++j)
        for (int i = 0; i < a.width(); ++i) {
            const QRgb p = a.pixel(i, j);
            const QRgb q = b.pixel(i, j);
            if (ChannelDistance(p, q) > 2)
                ++count;
        }
    return count;
}

// Everything drawn over the fill is opaque black, and the fill is aliased, so a pixel is white
// or sky blue darkened by how much of it the lines cover. Sky blue keeps its tint when darkened.
double LineCoverage(QRgb p)
{
    const bool overFill = qBlue(p) - qRed(p) > 16;
    return 1.0 - qBlue(p) / (overFill ? double(qBlue(SceneSkyBlue)) : 255.0);
}

QString Failure(const SceneSettings& s, const QImage& image, const QString& what,
                const QString& tag = {})
{
    return QStringLiteral("%1: %2\n%3").arg(Describe(s), what, SaveFailure(s, image, tag));
}

}  // namespace

class TestRegionScene : public QObject
{
    Q_OBJECT

    ULONG_PTR Token = 0;

private slots:
    void initTestCase()
    {
        GdiplusStartupInput input;
        QCOMPARE(GdiplusStartup(&Token, &input, nullptr), Ok);
    }
    void cleanupTestCase() { GdiplusShutdown(Token); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void matchesOracle_data();
    void matchesOracle();
    void matchesOracleAtScale_data();
    void matchesOracleAtScale();
    void fillIsDrawnAtTheDevicesResolution_data();
    void fillIsDrawnAtTheDevicesResolution();
    void angleZeroIgnoresAllObjects_data();
    void angleZeroIgnoresAllObjects();
    void fullTurnsMatchAngleZero_data();
    void fullTurnsMatchAngleZero();
    void outlinesStayWhenOnlyTheRegionTurns_data();
    void outlinesStayWhenOnlyTheRegionTurns();
    void choicesOutsideRangeDrawTheEllipse_data();
    void choicesOutsideRangeDrawTheEllipse();
    void centreLinesAreJudgedAlongTheirLength_data();
    void centreLinesAreJudgedAlongTheirLength();
    void paintsLeaveNoObjects();
};

void TestRegionScene::matchesOracle_data()
{
    QTest::addColumn<SceneSettings>("settings");
    const QSize sizes[] = {{324, 236}, {325, 237}, {120, 90}, {0, 0}, {1, 1}};
    const int angles[] = {0, 30, -30, 90, 180, 359, 360, -360, 1000};
    for (QSize size : sizes)
        for (int choice = -1; choice <= 7; ++choice)
            for (int angle : angles)
                for (bool all : {false, true})
                    AddRow({size.width(), size.height(), angle, choice, all});
}

// Every pixel that the geometry decides must have its colour; the outlines must be dark along
// their centre curves; the centre lines must be dotted and level.
void TestRegionScene::matchesOracle()
{
    QFETCH(SceneSettings, settings);
    const QImage image = Render(settings);
    const QStringList faults = SceneOracle(settings).Check(image);
    if (!faults.isEmpty())
        QFAIL(qPrintable(Failure(settings, image, faults.join(QStringLiteral("\n")))));
}

void TestRegionScene::matchesOracleAtScale_data()
{
    QTest::addColumn<SceneSettings>("settings");
    // An odd size puts the centre between device pixels at the fractional scale.
    const std::pair<double, QSize> cases[] = {{1.25, {324, 236}}, {1.5, {324, 236}},
                                              {1.5, {325, 237}},  {2.0, {324, 236}},
                                              {2.0, {325, 237}},  {3.0, {324, 236}}};
    for (const auto& [scale, size] : cases)
        for (int choice = 0; choice <= 6; ++choice)
            for (int angle : {0, 30, -135})
                for (bool all : {false, true})
                    if (angle != 0 || scale == 1.5)
                        AddRow({size.width(), size.height(), angle, choice, all, scale});
}

// On a high-density screen the same logical scene lands on device pixels: the oracle judges
// each by its own centre, within a device pixel of every edge.
void TestRegionScene::matchesOracleAtScale()
{
    QFETCH(SceneSettings, settings);
    const QImage image = Render(settings);
    const QStringList faults = SceneOracle(settings).Check(image);
    if (!faults.isEmpty())
        QFAIL(qPrintable(Failure(settings, image, faults.join(QStringLiteral("\n")))));
}

void TestRegionScene::fillIsDrawnAtTheDevicesResolution_data()
{
    QTest::addColumn<SceneSettings>("settings");
    for (int choice : {0, 1, 5, 6})
        for (int angle : {30, -45})
            AddRow({324, 236, angle, choice, false, 2.0});
}

// Where the turned fill runs clear of the outlines, its edge at scale 2 cuts through the 2 x 2
// blocks of single logical pixels; the scale-1 picture enlarged has no such block.
void TestRegionScene::fillIsDrawnAtTheDevicesResolution()
{
    QFETCH(SceneSettings, settings);
    const SceneOracle oracle(settings);
    const QImage image = Render(settings);
    const int split = oracle.SplitFillBlocks(image);
    if (split < 50)
        QFAIL(qPrintable(
            Failure(settings, image,
                    QStringLiteral("only %1 blocks of 2x2 pixels hold both colours").arg(split))));

    SceneSettings logical = settings;
    logical.Scale = 1.0;
    const QImage enlarged = Render(logical).scaled(oracle.DeviceSize());
    QCOMPARE(oracle.SplitFillBlocks(enlarged), 0);
}

void TestRegionScene::angleZeroIgnoresAllObjects_data()
{
    QTest::addColumn<SceneSettings>("settings");
    for (QSize size : {QSize(324, 236), QSize(325, 237), QSize(120, 90)})
        for (int choice = -1; choice <= 7; ++choice)
            AddRow({size.width(), size.height(), 0, choice, false});
}

// With no turn the matrix is the identity, so turning the region and turning the drawing are
// the same thing.
void TestRegionScene::angleZeroIgnoresAllObjects()
{
    QFETCH(SceneSettings, settings);
    const QImage regionOnly = Render(settings);
    SceneSettings all = settings;
    all.IsAllObject = true;
    const QImage whole = Render(all);
    if (regionOnly != whole)
        QFAIL(qPrintable(Failure(all, whole,
                                 QStringLiteral("differs from the picture without all-objects "
                                                "in %1 pixels")
                                     .arg(CountDifferences(regionOnly, whole)))));
}

void TestRegionScene::fullTurnsMatchAngleZero_data()
{
    QTest::addColumn<SceneSettings>("settings");
    for (int angle : {360, -360, 720})
        for (int choice = 0; choice <= 6; ++choice)
            for (bool all : {false, true})
                AddRow({324, 236, angle, choice, all});
}

// A full turn is the identity up to the rounding of its sine and cosine. Every edge of the
// region lies under an outline, so what rounding moves is hidden: at most a few pixels may
// differ by more than a rounding step.
void TestRegionScene::fullTurnsMatchAngleZero()
{
    constexpr int tolerance = 4;
    QFETCH(SceneSettings, settings);
    SceneSettings unturned = settings;
    unturned.RotateAngle = 0;
    const QImage turned = Render(settings);
    const int differences = CountDifferences(turned, Render(unturned));
    if (differences > tolerance)
        QFAIL(qPrintable(Failure(settings, turned,
                                 QStringLiteral("%1 pixels differ from angle 0, more than %2")
                                     .arg(differences)
                                     .arg(tolerance))));
}

void TestRegionScene::outlinesStayWhenOnlyTheRegionTurns_data()
{
    QTest::addColumn<SceneSettings>("settings");
    for (int angle : {30, -30, 90, 180, 1000})
        for (int choice : {0, 1, 5, 6})
            AddRow({324, 236, angle, choice, false});
}

// The fill moves, but the black drawn over it covers the same pixels as at angle 0 by the same
// amounts: the outlines and the centre lines stay where they were.
void TestRegionScene::outlinesStayWhenOnlyTheRegionTurns()
{
    constexpr double tolerance = 0.03;
    QFETCH(SceneSettings, settings);
    SceneSettings unturned = settings;
    unturned.RotateAngle = 0;
    const QImage turned = Render(settings);
    const QImage still = Render(unturned);
    for (int j = 0; j < turned.height(); ++j)
        for (int i = 0; i < turned.width(); ++i) {
            const double moved = LineCoverage(turned.pixel(i, j));
            const double at0 = LineCoverage(still.pixel(i, j));
            if (std::abs(moved - at0) > tolerance)
                QFAIL(qPrintable(
                    Failure(settings, turned,
                            QStringLiteral("lines cover pixel (%1, %2) by %3, at angle 0 by %4")
                                .arg(i)
                                .arg(j)
                                .arg(moved, 0, 'f', 3)
                                .arg(at0, 0, 'f', 3))));
        }
}

void TestRegionScene::choicesOutsideRangeDrawTheEllipse_data()
{
    QTest::addColumn<SceneSettings>("settings");
    for (int choice : {-1, 7, -7, 100, INT_MIN, INT_MAX})
        for (int angle : {0, 30})
            for (bool all : {false, true})
                AddRow({324, 236, angle, choice, all});
}

void TestRegionScene::choicesOutsideRangeDrawTheEllipse()
{
    QFETCH(SceneSettings, settings);
    SceneSettings ellipse = settings;
    ellipse.RegionCombine = 0;
    const QImage image = Render(settings);
    const QImage want = Render(ellipse);
    if (image != want)
        QFAIL(qPrintable(Failure(settings, image,
                                 QStringLiteral("differs from choice 0 in %1 pixels")
                                     .arg(CountDifferences(image, want)))));
}

void TestRegionScene::centreLinesAreJudgedAlongTheirLength_data()
{
    QTest::addColumn<SceneSettings>("settings");
    for (int angle : {0, 30, 90})
        AddRow({324, 236, angle, 5, true});
}

// The oracle's dotted-line check only speaks where the lines run clear of the shapes; make sure
// that leaves most of each line to judge, so an undrawn or turned line cannot slip through.
void TestRegionScene::centreLinesAreJudgedAlongTheirLength()
{
    QFETCH(SceneSettings, settings);
    const SceneOracle oracle(settings);
    const QImage image = Render(settings);
    for (bool horizontal : {true, false}) {
        const auto pixels = oracle.CentreLinePixels(horizontal);
        const int length = horizontal ? settings.Width : settings.Height;
        QVERIFY2(pixels.size() > length / 3, qPrintable(Describe(settings)));
        const auto dots = std::count_if(pixels.begin(), pixels.end(), [&](const auto& lp) {
            return IsDark(image.pixel(lp.Pixel));
        });
        if (std::abs(2 * dots - pixels.size()) > pixels.size() / 10 + 2)
            QFAIL(qPrintable(Failure(
                settings, image,
                QStringLiteral("%1 of %2 line pixels are dots").arg(dots).arg(pixels.size()))));
    }
    const QStringList faults = oracle.CheckCentreLines(image);
    if (!faults.isEmpty())
        QFAIL(qPrintable(Failure(settings, image, faults.join(QStringLiteral("\n")))));
}

// Every paint releases what it made, the region that choice 1 replaces included.
void TestRegionScene::paintsLeaveNoObjects()
{
    QCOMPARE(GdiplusLiveObjects().Total(), 0);
    for (int round = 0; round < 3; ++round)
        for (QSize size : {QSize(324, 236), QSize(1, 1), QSize(0, 0)})
            for (int choice = -1; choice <= 7; ++choice)
                for (int angle : {0, 30, 1000})
                    for (bool all : {false, true}) {
                        const SceneSettings s{size.width(), size.height(), angle, choice, all};
                        Render(s);
                        const GdiplusObjectCounts live = GdiplusLiveObjects();
                        QVERIFY2(live.Total() == 0,
                                 qPrintable(QStringLiteral("%1 leaves %2 graphics, %3 pens, %4 "
                                                           "brushes, %5 paths, %6 regions, %7 "
                                                           "matrices")
                                                .arg(Describe(s))
                                                .arg(live.Graphics)
                                                .arg(live.Pens)
                                                .arg(live.Brushes)
                                                .arg(live.Paths)
                                                .arg(live.Regions)
                                                .arg(live.Matrices)));
                    }
}

QTEST_MAIN(TestRegionScene)
#include "tst_region_scene.moc"
