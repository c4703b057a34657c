// SPDX-License-Identifier: MIT
#include "region/region_description.h"

const char* const RegionPanelAccessibleName = "リージョンの図";

namespace {

// The region of each combine choice; the radio group's captions stay beside the set operations,
// as the window shows them.
const char* RegionText(int RegionCombine)
{
    switch (RegionCombine) {
    case 1: return "矩形のリージョン";
    case 2: return "楕円と矩形の和 (Union)";
    case 3: return "楕円と矩形の積 (Intersect)";
    case 4: return "楕円から矩形を除いた差 (Exclude)";
    case 5: return "楕円と矩形の排他的論理和 (Xor)";
    case 6: return "矩形から楕円を除いた補集合 (Complement)";
    default: return "楕円のリージョン";
    }
}

}  // namespace

Vcl::String DescribeRegionScene(int RotateAngle, int RegionCombine, bool IsAllObject)
{
    return QStringLiteral("%1、回転角度 %2 度、%3")
        .arg(QString::fromUtf8(RegionText(RegionCombine)))
        .arg(RotateAngle)
        .arg(IsAllObject ? QStringLiteral("オブジェクト全体を回転")
                         : QStringLiteral("リージョンだけを回転"));
}
