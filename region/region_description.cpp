// SPDX-License-Identifier: MIT
#include "region/region_description.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "region/region_scene.h"

const char* const RegionPanelAccessibleName = "リージョンの図";

namespace {

// Directions on the screen, clockwise from straight up, 45 degrees apart.
enum TDirection { drUp, drUpRight, drRight, drDownRight, drDown, drDownLeft, drLeft, drUpLeft };

const char* const DirectionNames[] = {"上", "右上", "右", "右下", "下", "左下", "左", "左上"};

// A turn by the angle whose cosine and sine are given; a positive angle turns clockwise on the
// screen, whose y axis points down.
TScenePoint Turned(TScenePoint p, double cosine, double sine)
{
    return {p.X * cosine - p.Y * sine, p.X * sine + p.Y * cosine};
}

// The nearest of the eight directions to the way the vector points.
TDirection DirectionOf(TScenePoint v)
{
    const double clockwiseFromUp = std::atan2(v.X, -v.Y) * 180.0 / std::numbers::pi;
    const long step = std::lround(clockwiseFromUp / 45.0);
    return static_cast<TDirection>(((step % 8) + 8) % 8);
}

QString DirectionText(TDirection direction)
{
    return QString::fromUtf8(DirectionNames[direction]);
}

// The point of the circle's rim that lies that way from its centre: "左端" for its leftmost
// point, "左上の縁" between that and its top.
QString RimText(TDirection direction)
{
    return DirectionText(direction)
        + (direction % 2 == 0 ? QStringLiteral("端") : QStringLiteral("の縁"));
}

QString HalfText(TDirection direction)
{
    return QStringLiteral("円の%1半分").arg(DirectionText(direction));
}

// The ellipse is drawn as a circle, and a sighted user calls it one. A piece that together with
// another makes a whole shape is told as that shape. Its halves are named by where they lie on
// the screen: up is where the shape's own upper half lies now.
QString FilledText(unsigned pieces, TDirection up)
{
    const TDirection down = static_cast<TDirection>((up + 4) % 8);
    switch (pieces) {
    case spEllipseOnly: return HalfText(up);
    case spBoth: return HalfText(down);
    case spRectangleOnly: return QStringLiteral("矩形のうち円からはみ出た部分");
    case spEllipseOnly | spBoth: return QStringLiteral("円全体");
    case spBoth | spRectangleOnly: return QStringLiteral("矩形全体");
    case spEllipseOnly | spBoth | spRectangleOnly: return QStringLiteral("円と矩形を合わせた全体");
    case spEllipseOnly | spRectangleOnly:
        return HalfText(up) + QStringLiteral("と、矩形のうち円からはみ出た部分");
    default: return {};
    }
}

// A positive angle turns clockwise on the screen. A whole number of turns puts everything back
// where 0 does, and is told so.
QString TurnText(int angle)
{
    const qint64 magnitude = std::abs(static_cast<qint64>(angle));
    const QString way = angle > 0 ? QStringLiteral("時計回り") : QStringLiteral("反時計回り");
    if (angle == 0)
        return QStringLiteral("回転は 0 度で");
    if (angle % 360 == 0)
        return QStringLiteral("%1にちょうど %2 回転して 0 度と同じ位置にあり")
            .arg(way)
            .arg(magnitude / 360);
    return QStringLiteral("%1に %2 度回っていて").arg(way).arg(magnitude);
}

// The sides of the outlines on the screen.
enum TSide { sdLeft, sdRight, sdAbove, sdBelow };

const char* const SideNames[] = {"左", "右", "上", "下"};

struct TPlacement {
    double OutsideShare = 0.0;           // of the fill, the share outside both outlines
    std::array<double, 4> SideShares{};  // of the part outside, the share on each side
};

bool InOutlines(double x, double y)
{
    return InSceneEllipse(x, y) || InSceneRectangle(x, y);
}

// Where the turned fill lies against the outlines, which stay where the angle 0 puts them,
// sampled at the centre of every pixel that the fill can reach. A point outside the outlines is
// beside them (left or right) where no part of them shares its column, and otherwise above or
// below them: what they enclose is one run in each column, as the circle's lower half runs on
// into the rectangle.
TPlacement PlaceTurnedFill(int RegionCombine, double cosine, double sine)
{
    const int reach = static_cast<int>(std::ceil(SceneReach()));
    const int columns = 2 * reach;
    const auto centre = [reach](int i) { return i - reach + 0.5; };

    std::vector<int> top(columns, INT_MAX);
    std::vector<int> bottom(columns, INT_MIN);
    int left = INT_MAX;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (InOutlines(centre(i), centre(j))) {
                top[i] = std::min(top[i], j);
                bottom[i] = std::max(bottom[i], j);
                left = std::min(left, i);
            }
        }
    }

    int filled = 0;
    int outside = 0;
    std::array<int, 4> sides{};
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < columns; ++j) {
            const TScenePoint p{centre(i), centre(j)};
            const TScenePoint before = Turned(p, cosine, -sine);
            if (!SceneFills(RegionCombine, before.X, before.Y))
                continue;
            ++filled;
            if (InOutlines(p.X, p.Y))
                continue;
            ++outside;
            if (top[i] > bottom[i])
                ++sides[i < left ? sdLeft : sdRight];
            else
                ++sides[j < top[i] ? sdAbove : sdBelow];
        }
    }

    TPlacement placement;
    if (filled > 0)
        placement.OutsideShare = static_cast<double>(outside) / filled;
    for (int side = 0; side < 4 && outside > 0; ++side)
        placement.SideShares[side] = static_cast<double>(sides[side]) / outside;
    return placement;
}

// Inside, wholly outside or partly outside, and for what lies outside the side that holds most
// of it, with a second side that holds a good part too. A sliver of a hundredth is not heard.
QString PlacementText(const TPlacement& placement)
{
    constexpr double Sliver = 0.01;
    if (placement.OutsideShare < Sliver)
        return QStringLiteral("輪郭の内側に収まっています");

    std::array<int, 4> order{sdLeft, sdRight, sdAbove, sdBelow};
    std::stable_sort(order.begin(), order.end(), [&placement](int a, int b) {
        return placement.SideShares[a] > placement.SideShares[b];
    });
    QString sides = QString::fromUtf8(SideNames[order[0]]);
    if (placement.SideShares[order[1]] > 1.0 / 3.0)
        sides += QStringLiteral("と") + QString::fromUtf8(SideNames[order[1]]);

    if (placement.OutsideShare > 1.0 - Sliver)
        return QStringLiteral("すべて輪郭の外、%1にあります").arg(sides);
    return QStringLiteral("一部が輪郭の%1にはみ出しています").arg(sides);
}

}  // namespace

Vcl::String DescribeRegionScene(int RotateAngle, int RegionCombine, bool IsAllObject)
{
    // Whole turns change nothing on the screen, so only what is left of the angle is placed.
    const double radians = (RotateAngle % 360) * std::numbers::pi / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // The outlines turn only with the whole drawing.
    const double outlineCosine = IsAllObject ? cosine : 1.0;
    const double outlineSine = IsAllObject ? sine : 0.0;

    const unsigned pieces = FilledScenePieces(RegionCombine);
    const QString filled =
        FilledText(pieces, DirectionOf(Turned({0.0, -1.0}, outlineCosine, outlineSine)));
    const QString outlines = IsAllObject ? QStringLiteral("輪郭も塗りと一緒に回ります")
                                         : QStringLiteral("輪郭は回らず元の向きのままです");
    if (pieces == 0)
        return QStringLiteral("何も塗られていません。%1、%2。")
            .arg(TurnText(RotateAngle), outlines);
    if (RotateAngle % 360 == 0) {
        return QStringLiteral("%1が塗られています。%2、%3。")
            .arg(filled, TurnText(RotateAngle), outlines);
    }

    // The turn's centre is where the dotted lines cross, on the circle's rim.
    const TScenePoint ellipse = SceneEllipseCentre();
    const TScenePoint toCentre = Turned({-ellipse.X, -ellipse.Y}, outlineCosine, outlineSine);
    const QString turn = QStringLiteral("点線が交わる円の%1を中心に%2")
                             .arg(RimText(DirectionOf(toCentre)), TurnText(RotateAngle));
    if (IsAllObject)
        return QStringLiteral("%1が塗られています。%2、%3。").arg(filled, turn, outlines);
    return QStringLiteral("%1の塗りが、%2、%3。%4。")
        .arg(filled, turn, PlacementText(PlaceTurnedFill(RegionCombine, cosine, sine)), outlines);
}
