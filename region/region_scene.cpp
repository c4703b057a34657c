// SPDX-License-Identifier: MIT
#include "region/region_scene.h"

#include "gdiplus/gdiplus.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ARGB Black = 0xFF000000;
constexpr ARGB SkyBlue = 0xFF87CEEB;
constexpr INT EllipseWidth = 100;
constexpr INT EllipseHeight = 100;
// Where the path's integer bounds put the rectangle, from the centre of rotation: its left edge is
// the ellipse's left edge, its top the middle of the ellipse's bounds.
constexpr INT EllipseTop = -EllipseHeight / 2;
constexpr INT RectangleTop = EllipseTop + EllipseHeight / 2;

// Applies the combine choice to the region. Choice 1 replaces the ellipse region with one made
// from the rectangle; a choice outside 0..6 leaves the ellipse as choice 0 does.
void CombineRegion(GpRegion*& region, const GpRect& rect, int choice)
{
    switch (choice) {
    case 1:
        GdipDeleteRegion(region);
        region = nullptr;
        GdipCreateRegionRectI(&rect, &region);
        break;
    case 2: GdipCombineRegionRectI(region, &rect, CombineModeUnion); break;
    case 3: GdipCombineRegionRectI(region, &rect, CombineModeIntersect); break;
    case 4: GdipCombineRegionRectI(region, &rect, CombineModeExclude); break;
    case 5: GdipCombineRegionRectI(region, &rect, CombineModeXor); break;
    case 6: GdipCombineRegionRectI(region, &rect, CombineModeComplement); break;
    default: break;
    }
}

// Whether a point is filled, by whether it lies in the ellipse and in the rectangle: the set
// operation that CombineRegion applies, point by point.
bool Fills(int choice, bool inEllipse, bool inRectangle)
{
    switch (choice) {
    case 1: return inRectangle;
    case 2: return inEllipse || inRectangle;
    case 3: return inEllipse && inRectangle;
    case 4: return inEllipse && !inRectangle;
    case 5: return inEllipse != inRectangle;
    case 6: return inRectangle && !inEllipse;
    default: return inEllipse;
    }
}

}  // namespace

unsigned FilledScenePieces(int RegionCombine)
{
    unsigned pieces = 0;
    if (Fills(RegionCombine, true, false))
        pieces |= spEllipseOnly;
    if (Fills(RegionCombine, true, true))
        pieces |= spBoth;
    if (Fills(RegionCombine, false, true))
        pieces |= spRectangleOnly;
    return pieces;
}

bool InSceneEllipse(double x, double y)
{
    const double a = EllipseWidth / 2.0;
    const double b = EllipseHeight / 2.0;
    const double dx = (x - a) / a;
    const double dy = (y - (EllipseTop + b)) / b;
    return dx * dx + dy * dy < 1.0;
}

bool InSceneRectangle(double x, double y)
{
    return x >= 0.0 && x <= EllipseWidth && y >= RectangleTop && y <= RectangleTop + EllipseHeight;
}

bool SceneFills(int RegionCombine, double x, double y)
{
    return Fills(RegionCombine, InSceneEllipse(x, y), InSceneRectangle(x, y));
}

TScenePoint SceneEllipseCentre()
{
    return {EllipseWidth / 2.0, EllipseTop + EllipseHeight / 2.0};
}

double SceneReach()
{
    // The farthest corner of the box around both shapes.
    const double right = EllipseWidth;
    const double far = std::max(-EllipseTop, RectangleTop + EllipseHeight);
    return std::hypot(right, far);
}

// No status is examined: a call that fails has no effect, the drawing goes on, and every object
// is still released at the end.
void PaintRegionScene(HDC dc, const TRegionScene& scene)
{
    // The centre in whole pixels, as the panel's Width div 2 and Height div 2 give it.
    const REAL cx = static_cast<REAL>(scene.Width / 2);   // NOLINT(bugprone-integer-division)
    const REAL cy = static_cast<REAL>(scene.Height / 2);  // NOLINT(bugprone-integer-division)

    GpGraphics* graphics = nullptr;
    GpPen* pen = nullptr;
    GpSolidFill* brush = nullptr;
    GpPath* path = nullptr;
    GpRegion* region = nullptr;
    GpMatrix* matrix = nullptr;

    GdipCreateFromHDC(dc, &graphics);
    GdipCreatePen1(Black, 1.0f, UnitWorld, &pen);
    GdipCreateSolidFill(SkyBlue, &brush);
    GdipCreatePath(FillModeAlternate, &path);

    GdipAddPathEllipse(path, cx, cy - static_cast<REAL>(EllipseHeight) / 2,
                       static_cast<REAL>(EllipseWidth), static_cast<REAL>(EllipseHeight));
    GdipCreateRegionPath(path, &region);

    // The rectangle shares the ellipse's bounds but starts at its middle: its top-left corner is
    // the centre of rotation.
    GpRect rect{};
    GdipGetPathWorldBoundsI(path, &rect, nullptr, nullptr);
    rect.Y = rect.Y + rect.Height / 2;

    CombineRegion(region, rect, scene.RegionCombine);

    // Each step is prepended, so a point is first moved to the centre's frame, then turned, then
    // moved back: p -> R(p - c) + c.
    GdipCreateMatrix(&matrix);
    GdipTranslateMatrix(matrix, cx, cy, MatrixOrderPrepend);
    GdipRotateMatrix(matrix, static_cast<REAL>(scene.RotateAngle), MatrixOrderPrepend);
    GdipTranslateMatrix(matrix, -cx, -cy, MatrixOrderPrepend);

    if (scene.IsAllObject)
        GdipSetWorldTransform(graphics, matrix);
    else
        GdipTransformRegion(region, matrix);

    GdipFillRegion(graphics, brush, region);

    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    GdipSetPenWidth(pen, 3.0f);
    GdipDrawPath(graphics, pen, path);
    GdipDrawRectangleI(graphics, pen, rect.X, rect.Y, rect.Width, rect.Height);
    GdipResetWorldTransform(graphics);

    GdipSetPenDashStyle(pen, DashStyleDot);
    GdipSetPenWidth(pen, 1.0f);
    GdipDrawLine(graphics, pen, 0.0f, cy, static_cast<REAL>(scene.Width), cy);
    GdipDrawLine(graphics, pen, cx, 0.0f, cx, static_cast<REAL>(scene.Height));

    GdipDeleteGraphics(graphics);
    GdipDeletePen(pen);
    GdipDeletePath(path);
    GdipDeleteBrush(brush);
    GdipDeleteRegion(region);
    GdipDeleteMatrix(matrix);
}
