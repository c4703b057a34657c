// SPDX-License-Identifier: MIT
#pragma once

// What the two peers share: the scene's geometry as both draw it.

#include <QRectF>
#include <QRgb>

#include "bench/peer_scenes.h"

namespace PeerScene {

inline constexpr double EllipseSize = 100.0;
inline constexpr QRgb SkyBlue = 0xFF87CEEB;

// The scene puts pixel centres on integer coordinates; QPainter and Cairo put them half a pixel
// further, so both peers draw the geometry through this offset.
inline constexpr double PixelCentre = 0.5;

struct SceneGeometry {
    double Cx;
    double Cy;
    double Angle;  // degrees, clockwise on the screen
    double Width;
    double Height;
};

inline SceneGeometry GeometryOf(const TRegionScene& scene)
{
    // The centre in whole pixels, as the panel's scene takes it.
    return {static_cast<double>(scene.Width / 2),   // NOLINT(bugprone-integer-division)
            static_cast<double>(scene.Height / 2),  // NOLINT(bugprone-integer-division)
            static_cast<double>(static_cast<float>(scene.RotateAngle)),
            static_cast<double>(scene.Width), static_cast<double>(scene.Height)};
}

// The ellipse's box has its left edge on the centre and is cut in half by the horizontal
// centre line; the rectangle shares its box but starts at its middle.
inline QRectF EllipseBox(const SceneGeometry& g)
{
    return {g.Cx, g.Cy - EllipseSize / 2, EllipseSize, EllipseSize};
}

inline QRectF CombineBox(const SceneGeometry& g)
{
    return {g.Cx, g.Cy, EllipseSize, EllipseSize};
}

}  // namespace PeerScene
