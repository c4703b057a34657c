// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

#include "region/region_scene.h"

// The render tool's command line, read as bytes: the arguments reach the parser and the system
// calls as they came in argv, whatever the locale says their encoding is.

struct RenderOptions {
    TRegionScene Scene{324, 236, 0, 0, false};
    double Scale = 1.0;
    QSize Device;       // the picture in device pixels: the scene's size at the scale
    QByteArray Output;  // the output's name, as the bytes the system takes
    bool Help = false;
    bool Version = false;
};

// The largest picture the tool draws. libpng, which encodes the file, refuses an image wider
// or taller than a million pixels by default, and so do most PNG readers; within that, every
// pixel position is exact in the single-precision coordinates the scene is drawn in (exact up
// to 2^24). The total keeps the buffer at 1 GiB of 32-bit pixels, 16384 x 16384, which takes
// about nine seconds to draw and encode.
constexpr qint64 MaxPictureSide = 1000000;
constexpr qint64 MaxPicturePixels = qint64(1) << 28;

// Returns the options, or an error line for the first bad argument. ARGS excludes the
// program's name.
std::optional<RenderOptions> ParseRenderArguments(const QList<QByteArray>& args, QString& error);

// BYTES as a message shows them: UTF-8 as it reads, and every byte that is not part of a
// printable character (a control, or no UTF-8 at all) as \xHH.
QString ShownBytes(const QByteArray& bytes);
