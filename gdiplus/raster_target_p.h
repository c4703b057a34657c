// SPDX-License-Identifier: MIT
#pragma once

// Drawing straight into the pixels of a 32-bit image, where the painter would give the same
// picture at many times the cost.

#include <QRect>
#include <QtGlobal>

#include <algorithm>

#include "gdiplus/affine_p.h"
#include "gdiplus/gdiplus.h"

class QPainter;

// A 32-bit image that a painter draws into on the raster engine, with nothing between a
// pixel's colour and the image but the painter's transform: full opacity, a composition that
// lets an opaque colour replace what is there, and at most one clip rectangle.
struct RasterTarget {
    uchar* bits;
    qsizetype stride;
    bool premultiplied;  // every pixel is opaque or premultiplied, so coverage blends alike
    Affine device;       // from the painter's logical coordinates to the image's pixels
    QRect clip;          // in image pixels

    quint32* Row(int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }

    // Whether the device transform only moves by whole pixels, and by how much.
    bool IsPixelShift(int& offsetX, int& offsetY) const;

    // The device transform between the spaces where integer coordinates are pixel centres: the
    // painter's logical pixel i covers [i, i + 1], and so does the image's.
    Affine CentreToCentre() const
    {
        return Affine::Translation(0.5, 0.5) * device * Affine::Translation(-0.5, -0.5);
    }
};

// Fails where the painter's own drawing could differ from writing pixels: another engine or
// device, another format, partial opacity, a clip of more than one rectangle, or a transform
// other than a turn, a uniform scale and a move (a clip only under a scale and a move). The
// scale is that of a high-density screen, whole or fractional: the image holds device pixels.
bool FindRasterTarget(QPainter& painter, RasterTarget& target);

// Called where the layer begins to write a raster target's pixels itself, after the painter's
// last drawing: readies the processor's vector registers for the layer's own code.
void BeginDirectDrawing();

// Whether the matrix keeps circles circles and squares squares: a turn or a mirror, a uniform
// scale and a move.
bool IsSimilarity(const Affine& m);

// How far from the origin the graphics layer takes pixel coordinates: 2^30, far past any image,
// so that clamping a coordinate to it changes no picture. An int holds it with room for what the
// fills add to a coordinate (the end of a half-open span, a move into the image), and a double
// holds a coordinate this large to 2^-22 of a pixel, so that its rounding stays far below one.
constexpr double PixelLimit = 1 << 30;

// A share of a unit that the graphics layer takes as none, where a matrix or a direction is
// compared with an exact one: far above the rounding of a few products of doubles (about 1e-16
// each), and below what a picture could show, as it moves a point by at most 2^30 x 1e-12, a
// thousandth of a pixel, anywhere within the pixel limit.
constexpr double NegligibleShare = 1e-12;

inline int ClampToInt(double v)
{
    return static_cast<int>(std::clamp(v, -PixelLimit, PixelLimit));
}

// The smallest and the largest integer on either side of v, without the library's rounding
// calls that a plain x86-64 build makes of std::ceil and std::floor.
inline int CeilToInt(double v)
{
    const int i = ClampToInt(v);
    return i + (i < v);
}

inline int FloorToInt(double v)
{
    const int i = ClampToInt(v);
    return i - (i > v);
}

// Source-over of an opaque colour that covers the share coverage (0..255) of the pixel, as the
// raster engine blends it: each channel moves from the pixel's towards the colour's.
inline quint32 Blend(quint32 pixel, quint32 color, int coverage)
{
    const quint32 keep = 255 - static_cast<quint32>(coverage);
    const quint32 take = static_cast<quint32>(coverage);
    quint32 rb = (pixel & 0x00FF00FF) * keep + (color & 0x00FF00FF) * take;
    quint32 ag = ((pixel >> 8) & 0x00FF00FF) * keep + ((color >> 8) & 0x00FF00FF) * take;
    // x / 255 rounded, for two channels at once.
    rb = ((rb + ((rb >> 8) & 0x00FF00FF) + 0x00800080) >> 8) & 0x00FF00FF;
    ag = (ag + ((ag >> 8) & 0x00FF00FF) + 0x00800080) & 0xFF00FF00;
    return rb | ag;
}
