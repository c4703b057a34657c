// SPDX-License-Identifier: MIT
#pragma once

// Outlines drawn straight into a 32-bit image: the pen's coverage of each pixel follows from
// the pixel centre's distance to the centre curve, and only the band around the curve is
// visited. Each function draws and returns true, or draws nothing and returns false where the
// painter must draw instead: another target, a transform that is not a similarity, a pen that
// is not opaque or (for outlines) thinner than two pixels, or a shape that these functions do
// not draw.

#include <cstddef>
#include <vector>

#include "gdiplus/affine_p.h"
#include "gdiplus/gdiplus.h"

class QPainter;
struct EllipseFigure;

struct StrokeStyle {
    ARGB color;
    double width;  // in world units
    bool antialiased;
};

// Circles only: an ellipse that the transform does not map onto a circle is left to the painter.
bool DrawEllipsesDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                        const std::vector<EllipseFigure>& figures);

bool DrawRectangleDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                         const GpRect& rect);

// A dotted line of a 1-pixel pen along a row or a column of the image: at the image's own scale
// through pixel centres, or scaled (a high-density screen) or moved by a fraction anywhere.
// The memory that the dotted lines keep for the next one, on the calling thread.
std::size_t DottedLineScratchBytes();

bool DrawDottedLineDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen, double x1,
                          double y1, double x2, double y2);
