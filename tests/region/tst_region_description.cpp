// SPDX-License-Identifier: MIT
// The panel's picture in words, judged against the picture itself: the scene is drawn, and what
// it fills, which way it turns and whether the outlines follow is read from its pixels, then
// compared with what the sentence claims.

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QSet>
#include <QTest>

#include <cmath>

#include "gdiplus/diagnostics.h"
#include "gdiplus/gdiplus.h"
#include "region/region_description.h"
#include "region/region_scene.h"
#include "tests/support/scene_oracle.h"

namespace {

constexpr int Width = 324;
constexpr int Height = 236;
// In whole pixels, as the scene takes it.
const QPointF Centre(Width / 2, Height / 2);  // NOLINT(bugprone-integer-division)

QImage Render(int angle, int choice, bool whole)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    HDC__ dc(painter);
    PaintRegionScene(&dc, {Width, Height, angle, choice, whole});
    return image;
}

// A point well inside each piece before the turn: the circle's upper half, its lower half
// (which the rectangle holds), and the rectangle below the circle.
struct Piece {
    unsigned Bit;
    QPointF Point;
};
const Piece Pieces[] = {
    {spEllipseOnly, {212, 93}}, {spBoth, {212, 143}}, {spRectangleOnly, {212, 193}}};

// A positive angle turns clockwise on the screen, whose y axis points down.
QPointF Turned(QPointF p, double degrees)
{
    const double r = degrees * M_PI / 180.0;
    const QPointF d = p - Centre;
    return Centre
        + QPointF(d.x() * std::cos(r) - d.y() * std::sin(r),
                  d.x() * std::sin(r) + d.y() * std::cos(r));
}

bool Filled(const QImage& image, QPointF p)
{
    return image.pixel(qRound(p.x()), qRound(p.y())) == SceneSkyBlue;
}

unsigned FilledInPicture(const QImage& image, double degrees)
{
    unsigned pieces = 0;
    for (const Piece& piece : Pieces) {
        if (Filled(image, Turned(piece.Point, degrees)))
            pieces |= piece.Bit;
    }
    return pieces;
}

// What the first sentence says is filled, read back into pieces: each part it names, joined
// by "と、", stands for the pieces a sighted user sees in it.
unsigned ToldPieces(const QString& sentence)
{
    static const QHash<QString, unsigned> parts = {
        {QStringLiteral("円の上半分"), spEllipseOnly},
        {QStringLiteral("円の下半分"), spBoth},
        {QStringLiteral("矩形のうち円からはみ出た部分"), spRectangleOnly},
        {QStringLiteral("円全体"), spEllipseOnly | spBoth},
        {QStringLiteral("矩形全体"), spBoth | spRectangleOnly},
        {QStringLiteral("円と矩形を合わせた全体"), spEllipseOnly | spBoth | spRectangleOnly},
    };
    const QString ending = QStringLiteral("が塗られています。");
    const qsizetype end = sentence.indexOf(ending);
    if (end < 0)
        return 0;
    unsigned pieces = 0;
    for (const QString& part : sentence.left(end).split(QStringLiteral("と、"))) {
        if (!parts.contains(part))
            return 0;
        pieces |= parts.value(part);
    }
    return pieces;
}

const char* const ChoiceNames[] = {"ellipse", "rectangle", "union",     "intersect",
                                   "exclude", "xor",       "complement"};

}  // namespace

class TestRegionDescription : public QObject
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

    void tellsWhatIsFilled_data();
    void tellsWhatIsFilled();
    void tellsTheTurnAndTheOutlines_data();
    void tellsTheTurnAndTheOutlines();
    void choicesSoundApart();
};

void TestRegionDescription::tellsWhatIsFilled_data()
{
    QTest::addColumn<int>("choice");
    for (int choice = 0; choice <= 6; ++choice)
        QTest::newRow(ChoiceNames[choice]) << choice;
    // Drawn as the ellipse, and so told.
    QTest::newRow("choice beyond the list") << 9;
    QTest::newRow("choice below the list") << -1;
}

void TestRegionDescription::tellsWhatIsFilled()
{
    QFETCH(int, choice);
    const unsigned filled = FilledInPicture(Render(0, choice, false), 0);
    QVERIFY(filled != 0);
    const QString sentence = DescribeRegionScene(0, choice, false);
    QCOMPARE(ToldPieces(sentence), filled);
}

// The upper half alone is filled (Exclude), so where it went shows which way the fill turned;
// the unturned circle's top (its bottom for a turn back, which brings the turned circle's side
// there) shows whether its outline stayed.
void TestRegionDescription::tellsTheTurnAndTheOutlines_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("whole");
    for (bool whole : {false, true}) {
        for (int angle : {0, 45, -45, 90, -90}) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1 degrees%2").arg(angle).arg(whole ? " whole" : "")))
                << angle << whole;
        }
    }
}

void TestRegionDescription::tellsTheTurnAndTheOutlines()
{
    QFETCH(int, angle);
    QFETCH(bool, whole);
    const int magnitude = std::abs(angle);
    const QImage image = Render(angle, 4, whole);
    const bool clockwise = FilledInPicture(image, magnitude) == spEllipseOnly;
    const bool anticlockwise = FilledInPicture(image, -magnitude) == spEllipseOnly;
    QVERIFY(clockwise || anticlockwise);
    const QString sentence = DescribeRegionScene(angle, 4, whole);
    QCOMPARE(ToldPieces(sentence), unsigned(spEllipseOnly));
    QVERIFY2(sentence.contains(QStringLiteral(" %1 度").arg(magnitude)), qPrintable(sentence));
    const bool toldAnticlockwise = sentence.contains(QStringLiteral("反時計回り"));
    const bool toldClockwise = !toldAnticlockwise && sentence.contains(QStringLiteral("時計回り"));
    QCOMPARE(toldClockwise, clockwise && !anticlockwise);
    QCOMPARE(toldAnticlockwise, anticlockwise && !clockwise);

    if (angle == 90 || angle == -90) {
        const bool outlineStayed = IsDark(image.pixel(212, angle > 0 ? 68 : 168));
        QCOMPARE(outlineStayed, !whole);
        QCOMPARE(sentence.contains(QStringLiteral("輪郭は回らず元の向きのまま")), outlineStayed);
        QCOMPARE(sentence.contains(QStringLiteral("輪郭も塗りと一緒に回ります")), !outlineStayed);
    }
}

// Each choice fills something else, so each must sound different, at whatever angle.
void TestRegionDescription::choicesSoundApart()
{
    QSet<QString> told;
    for (int choice = 0; choice <= 6; ++choice)
        told.insert(DescribeRegionScene(30, choice, true));
    QCOMPARE(told.size(), 7);
}

QTEST_MAIN(TestRegionDescription)
#include "tst_region_description.moc"
