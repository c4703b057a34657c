// SPDX-License-Identifier: MIT
// The panel's picture in words, judged against the picture itself: the scene is drawn, and what
// it fills, which way and about which point it turns, whether the outlines follow, and where the
// fill lies against the outlines is read from its pixels, then compared with what the sentence
// claims.

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRegularExpression>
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

// Whether the fill shows within two pixels of the point: an outline or a dotted line over the
// point itself hides it, and each piece's point lies farther than that from the piece's edges.
bool Filled(const QImage& image, QPointF p)
{
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            if (image.pixel(qRound(p.x()) + dx, qRound(p.y()) + dy) == SceneSkyBlue)
                return true;
        }
    }
    return false;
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

// The eight directions that the sentence names, clockwise from straight up, as vectors on the
// screen.
QPointF DirectionVector(const QString& word)
{
    static const QHash<QString, QPointF> directions = {
        {QStringLiteral("上"), {0, -1}}, {QStringLiteral("右上"), {M_SQRT1_2, -M_SQRT1_2}},
        {QStringLiteral("右"), {1, 0}},  {QStringLiteral("右下"), {M_SQRT1_2, M_SQRT1_2}},
        {QStringLiteral("下"), {0, 1}},  {QStringLiteral("左下"), {-M_SQRT1_2, M_SQRT1_2}},
        {QStringLiteral("左"), {-1, 0}}, {QStringLiteral("左上"), {-M_SQRT1_2, -M_SQRT1_2}},
    };
    return directions.value(word);
}

// Whether two directions are within half of the 45 degrees between the named ones, and a
// degree more.
bool Along(QPointF a, QPointF b)
{
    const double length = std::hypot(a.x(), a.y()) * std::hypot(b.x(), b.y());
    return length > 0 && (a.x() * b.x() + a.y() * b.y()) / length >= std::cos(23.5 * M_PI / 180.0);
}

// What the sentence says is filled, read back into pieces as they were before the turn: each part
// it names, joined by "と、", stands for the pieces a sighted user sees in it. A half is named as
// it lies on the screen, so where the outlines turned with the fill it is turned back first; it
// must then be the circle's upper or lower half.
unsigned ToldPieces(const QString& sentence, int angle, bool whole)
{
    static const QHash<QString, unsigned> parts = {
        {QStringLiteral("矩形のうち円からはみ出た部分"), spRectangleOnly},
        {QStringLiteral("円全体"), spEllipseOnly | spBoth},
        {QStringLiteral("矩形全体"), spBoth | spRectangleOnly},
        {QStringLiteral("円と矩形を合わせた全体"), spEllipseOnly | spBoth | spRectangleOnly},
    };
    static const QRegularExpression half(QStringLiteral("^円の(.+)半分$"));
    static const QRegularExpression filled(QStringLiteral("^(.+?)(が塗られています。|の塗りが、)"));
    const QRegularExpressionMatch told = filled.match(sentence);
    if (!told.hasMatch())
        return 0;
    unsigned pieces = 0;
    for (const QString& part : told.captured(1).split(QStringLiteral("と、"))) {
        const QRegularExpressionMatch halfMatch = half.match(part);
        if (halfMatch.hasMatch()) {
            const QPointF before =
                Turned(Centre + DirectionVector(halfMatch.captured(1)), whole ? -angle : 0)
                - Centre;
            if (Along(before, {0, -1}))
                pieces |= spEllipseOnly;
            else if (Along(before, {0, 1}))
                pieces |= spBoth;
            else
                return 0;
        } else if (parts.contains(part)) {
            pieces |= parts.value(part);
        } else {
            return 0;
        }
    }
    return pieces;
}

// Sides of the outlines on the screen.
enum Side { Left, Right, Above, Below };

// Where the fill lies against what the outlines enclose, counted in pixels. Union, drawn with
// the same outlines, fills exactly what they enclose. Only pixels that show clearly count: sky
// blue in the scene, and sky blue or white in the union. A pixel outside is beside the outlines
// where no part of them shares its column, and otherwise above or below them.
struct Placement {
    int Inside = 0;
    int Outside = 0;
    int Sides[4] = {};

    double OutsideShare() const { return double(Outside) / (Inside + Outside); }
    double SideShare(int side) const { return double(Sides[side]) / Outside; }
};

Placement MeasurePlacement(const QImage& scene, const QImage& enclosed)
{
    QVector<int> top(Width, Height);
    QVector<int> bottom(Width, -1);
    int left = Width;
    for (int i = 0; i < Width; ++i) {
        for (int j = 0; j < Height; ++j) {
            if (enclosed.pixel(i, j) == SceneSkyBlue) {
                top[i] = std::min(top[i], j);
                bottom[i] = std::max(bottom[i], j);
                left = std::min(left, i);
            }
        }
    }
    Placement placement;
    for (int i = 0; i < Width; ++i) {
        for (int j = 0; j < Height; ++j) {
            if (scene.pixel(i, j) != SceneSkyBlue)
                continue;
            const QRgb under = enclosed.pixel(i, j);
            if (under == SceneSkyBlue) {
                ++placement.Inside;
            } else if (under == SceneWhite) {
                ++placement.Outside;
                if (top[i] > bottom[i])
                    ++placement.Sides[i < left ? Left : Right];
                else if (j < top[i] || j > bottom[i])
                    ++placement.Sides[j < top[i] ? Above : Below];
            }
        }
    }
    return placement;
}

// What the sentence claims of the same: inside (which a fill that covers its pieces of the
// outlines is too), partly or wholly outside, and the sides it names.
struct ToldPlacement {
    enum { Inside, Partly, Wholly, Unreadable } Where = Inside;
    bool Sides[4] = {};
};

ToldPlacement ReadPlacement(const QString& sentence)
{
    static const QRegularExpression partly(QStringLiteral("一部が輪郭の(.+)にはみ出しています"));
    static const QRegularExpression wholly(QStringLiteral("すべて輪郭の外、(.+)にあります"));
    static const QHash<QString, int> sides = {{QStringLiteral("左"), Left},
                                              {QStringLiteral("右"), Right},
                                              {QStringLiteral("上"), Above},
                                              {QStringLiteral("下"), Below}};
    ToldPlacement told{ToldPlacement::Partly};
    QRegularExpressionMatch match = partly.match(sentence);
    if (!match.hasMatch()) {
        told.Where = ToldPlacement::Wholly;
        match = wholly.match(sentence);
    }
    if (!match.hasMatch())
        return {ToldPlacement::Inside};
    for (const QString& side : match.captured(1).split(QStringLiteral("と"))) {
        if (!sides.contains(side))
            return {ToldPlacement::Unreadable};
        told.Sides[sides.value(side)] = true;
    }
    return told;
}

// The centre of the circle on the screen, measured as the middle of its fill.
QPointF CircleCentre(int angle, bool whole)
{
    const QImage image = Render(whole ? angle : 0, 0, whole);
    QPointF sum;
    int count = 0;
    for (int i = 0; i < Width; ++i) {
        for (int j = 0; j < Height; ++j) {
            if (image.pixel(i, j) == SceneSkyBlue) {
                sum += QPointF(i, j);
                ++count;
            }
        }
    }
    return sum / count;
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

    void tellsThePicture_data();
    void tellsThePicture();
    void tellsTheTurnAndTheOutlines_data();
    void tellsTheTurnAndTheOutlines();
    void choicesSoundApart();
};

void TestRegionDescription::tellsThePicture_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("whole");
    const auto add = [](int choice, int angle, bool whole, const char* name) {
        QTest::addRow("%s %d%s", name, angle, whole ? " whole" : "") << choice << angle << whole;
    };
    for (int choice = 0; choice <= 6; ++choice) {
        for (int angle : {0, 5, 30, -45, 90, 180, 270, 360, -360}) {
            for (bool whole : {false, true})
                add(choice, angle, whole, ChoiceNames[choice]);
        }
    }
    // Drawn as the ellipse, and so told.
    add(9, 180, false, "choice beyond the list");
    add(-1, 30, true, "choice below the list");
}

// What is filled, where the fill lies against the outlines and on which side, and the point the
// turn goes about, each read from the drawn picture and compared with what the sentence says.
void TestRegionDescription::tellsThePicture()
{
    QFETCH(int, choice);
    QFETCH(int, angle);
    QFETCH(bool, whole);
    const QString sentence = DescribeRegionScene(angle, choice, whole);
    const QImage image = Render(angle, choice, whole);

    const unsigned filled = FilledInPicture(image, angle);
    QVERIFY(filled != 0);
    QVERIFY2(ToldPieces(sentence, angle, whole) == filled, qPrintable(sentence));

    // A fill share of 3 % either way is as good as none to a listener, and more than the
    // sentence lets pass; a side it names holds a good part of what lies outside, one it leaves
    // out less than half.
    const Placement measured =
        MeasurePlacement(image, Render(whole ? angle : 0, 2 /* union */, whole));
    const ToldPlacement told = ReadPlacement(sentence);
    const double outside = measured.OutsideShare();
    const QString shares = QStringLiteral("%1\noutside %2, left %3, right %4, above %5, below %6")
                               .arg(sentence)
                               .arg(outside)
                               .arg(measured.SideShare(Left))
                               .arg(measured.SideShare(Right))
                               .arg(measured.SideShare(Above))
                               .arg(measured.SideShare(Below));
    switch (told.Where) {
    case ToldPlacement::Inside: QVERIFY2(outside <= 0.03, qPrintable(shares)); break;
    case ToldPlacement::Wholly: QVERIFY2(outside >= 0.97, qPrintable(shares)); break;
    case ToldPlacement::Partly:
        QVERIFY2(outside >= 0.003 && outside <= 0.997, qPrintable(shares));
        break;
    case ToldPlacement::Unreadable: QFAIL(qPrintable(sentence)); break;
    }
    if (told.Where != ToldPlacement::Inside) {
        for (int side : {Left, Right, Above, Below}) {
            if (told.Sides[side])
                QVERIFY2(measured.SideShare(side) >= 0.2, qPrintable(shares));
            else
                QVERIFY2(measured.SideShare(side) <= 0.45, qPrintable(shares));
        }
    }

    // Once, for a turn that moves something, as the point of the circle's rim that it is.
    static const QRegularExpression about(QStringLiteral("点線が交わる円の(.+?)(端|の縁)を中心に"));
    if (angle % 360 == 0) {
        QVERIFY2(!sentence.contains(QStringLiteral("中心")), qPrintable(sentence));
    } else {
        QCOMPARE(sentence.count(QStringLiteral("中心")), 1);
        const QRegularExpressionMatch rim = about.match(sentence);
        QVERIFY2(rim.hasMatch(), qPrintable(sentence));
        QVERIFY2(Along(DirectionVector(rim.captured(1)), Centre - CircleCentre(angle, whole)),
                 qPrintable(sentence));
    }
}

// The upper half alone is filled (Exclude), so where it went shows which way the fill turned;
// the unturned circle's top (its bottom for a turn back, which brings the turned circle's side
// there) shows whether its outline stayed. A whole turn draws what 0 does and is told as that.
void TestRegionDescription::tellsTheTurnAndTheOutlines_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("whole");
    for (bool whole : {false, true}) {
        for (int angle : {0, 45, -45, 90, -90, 360, -360}) {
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
    const QString sentence = DescribeRegionScene(angle, 4, whole);
    const bool toldAnticlockwise = sentence.contains(QStringLiteral("反時計回り"));
    const bool toldClockwise = !toldAnticlockwise && sentence.contains(QStringLiteral("時計回り"));

    if (angle % 360 == 0) {
        QCOMPARE(FilledInPicture(image, 0), unsigned(spEllipseOnly));
        const QString atZero = DescribeRegionScene(0, 4, whole);
        const QString turn = angle == 0
            ? QStringLiteral("回転は 0 度で")
            : QStringLiteral("%1にちょうど %2 回転して 0 度と同じ位置にあり")
                  .arg(angle > 0 ? "時計回り" : "反時計回り")
                  .arg(magnitude / 360);
        QCOMPARE(sentence, QString(atZero).replace(QStringLiteral("回転は 0 度で"), turn));
        return;
    }

    const bool clockwise = FilledInPicture(image, magnitude) == spEllipseOnly;
    const bool anticlockwise = FilledInPicture(image, -magnitude) == spEllipseOnly;
    QVERIFY(clockwise || anticlockwise);
    QVERIFY2(sentence.contains(QStringLiteral(" %1 度").arg(magnitude)), qPrintable(sentence));
    QCOMPARE(toldClockwise, clockwise && !anticlockwise);
    QCOMPARE(toldAnticlockwise, anticlockwise && !clockwise);

    if (magnitude == 90) {
        const bool outlineStayed = IsDark(image.pixel(212, angle > 0 ? 68 : 168));
        QCOMPARE(outlineStayed, !whole);
        QCOMPARE(sentence.contains(QStringLiteral("輪郭は回らず元の向きのまま")), outlineStayed);
        QCOMPARE(sentence.contains(QStringLiteral("輪郭も塗りと一緒に回ります")), !outlineStayed);
    }
}

// Each choice fills something else, so each must sound different, at whatever angle.
void TestRegionDescription::choicesSoundApart()
{
    for (bool whole : {false, true}) {
        QSet<QString> told;
        for (int choice = 0; choice <= 6; ++choice)
            told.insert(DescribeRegionScene(30, choice, whole));
        QCOMPARE(told.size(), 7);
    }
}

QTEST_MAIN(TestRegionDescription)
#include "tst_region_description.moc"
