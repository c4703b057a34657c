// SPDX-License-Identifier: MIT
#pragma once

#include "gdiplus/device_context.h"

// The settings that one picture of the region scene is drawn from.
struct TRegionScene {
    int Width = 0;
    int Height = 0;
    int RotateAngle = 0;
    int RegionCombine = 0;
    bool IsAllObject = false;
};

// Draws the region scene into the device context: the ellipse region combined with the
// rectangle as RegionCombine says, turned by RotateAngle about the centre and filled sky blue,
// the two outlines over it and the dotted centre lines on top. It draws no background.
void PaintRegionScene(HDC dc, const TRegionScene& scene);

// The pieces into which the two outlines cut what they enclose, before any turn. The rectangle's
// top-left corner is the centre of the ellipse's left edge, so the rectangle holds the ellipse's
// lower half and reaches below it.
enum TScenePiece : unsigned {
    spEllipseOnly = 1,    // the ellipse's upper half, outside the rectangle
    spBoth = 2,           // the ellipse's lower half, inside the rectangle
    spRectangleOnly = 4,  // the rest of the rectangle, outside the ellipse
};

// The pieces that the combine choice fills, as a set of TScenePiece bits; a choice outside 0..6
// fills the ellipse, as the painting does.
unsigned FilledScenePieces(int RegionCombine);

// The shapes before any turn, in pixels from the centre of rotation with y pointing down. The
// panel's size only moves that centre (and clips what reaches past the panel's edges).
bool InSceneEllipse(double x, double y);
bool InSceneRectangle(double x, double y);

// Whether the combine choice fills the point, before any turn.
bool SceneFills(int RegionCombine, double x, double y);

struct TScenePoint {
    double X = 0.0;
    double Y = 0.0;
};

// The centre of the ellipse, whose leftmost point is the centre of rotation.
TScenePoint SceneEllipseCentre();

// How far the shapes reach from the centre of rotation: at any angle, everything turned lies
// within this distance of it.
double SceneReach();
