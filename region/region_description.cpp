// SPDX-License-Identifier: MIT
#include "region/region_description.h"

#include "region/region_scene.h"

const char* const RegionPanelAccessibleName = "リージョンの図";

namespace {

// The ellipse is drawn as a circle, and a sighted user calls it one. A piece that together with
// another makes a whole shape is told as that shape.
QString FilledText(unsigned pieces)
{
    switch (pieces) {
    case spEllipseOnly: return QStringLiteral("円の上半分");
    case spBoth: return QStringLiteral("円の下半分");
    case spRectangleOnly: return QStringLiteral("矩形のうち円からはみ出た部分");
    case spEllipseOnly | spBoth: return QStringLiteral("円全体");
    case spBoth | spRectangleOnly: return QStringLiteral("矩形全体");
    case spEllipseOnly | spBoth | spRectangleOnly: return QStringLiteral("円と矩形を合わせた全体");
    case spEllipseOnly | spRectangleOnly:
        return QStringLiteral("円の上半分と、矩形のうち円からはみ出た部分");
    default: return {};
    }
}

// A positive angle turns clockwise on the screen.
QString TurnText(int angle)
{
    if (angle > 0)
        return QStringLiteral("時計回りに %1 度回っていて").arg(angle);
    if (angle < 0)
        return QStringLiteral("反時計回りに %1 度回っていて").arg(-static_cast<qint64>(angle));
    return QStringLiteral("回転は 0 度で");
}

}  // namespace

Vcl::String DescribeRegionScene(int RotateAngle, int RegionCombine, bool IsAllObject)
{
    const QString filled = FilledText(FilledScenePieces(RegionCombine));
    return QStringLiteral("%1。%2、%3。")
        .arg(filled.isEmpty() ? QStringLiteral("何も塗られていません")
                              : filled + QStringLiteral("が塗られています"),
             TurnText(RotateAngle),
             IsAllObject ? QStringLiteral("輪郭も塗りと一緒に回ります")
                         : QStringLiteral("輪郭は回らず元の向きのままです"));
}
