// SPDX-License-Identifier: MIT
#pragma once

// Blend over runs of pixels, several at a time where the processor has the instructions: the
// same results as Blend on each pixel, which the runs' ends and other processors use.

#include <QtGlobal>

#include "gdiplus/fast_paths_p.h"
#include "gdiplus/pixel_blend_sse2_p.h"
#include "gdiplus/raster_target_p.h"
#include "gdiplus/vector_p.h"

// Blend on each of count pixels step pixels apart (1 along a row, an image's stride in pixels
// down a column), pixel k covered by the share shares[k] * factor (0..1), which is rounded to
// 255ths. A coverage of 0 leaves a pixel as it is and one of 255 gives the colour, so runs need
// no test per pixel.
void BlendShares(quint32* pixels, qsizetype step, const double* shares, double factor, int count,
                 quint32 color);

// Whether the vector kernels are taken (FastPath::Vector), for the calls below that take the
// choice from their caller: asked once a stroke or a fill, not for each of their many short runs.
// Never where the kernels are not compiled.
inline bool VectorTaken()
{
#if GDIPLUS_VECTOR
    return Taken(FastPath::Vector);
#else
    return false;
#endif
}

// Blend on each of count pixels with one coverage (0..255), four at a time with vector.
void BlendRun(quint32* pixels, int count, quint32 color, int coverage, bool vector);

// Writes count pixels of one colour from pixels on: sixteen bytes a store with vector
// (FillPixelsFour). A span of a fill is mostly a hundred pixels or more, an
// outline's a few.
inline void FillPixels(quint32* pixels, int count, quint32 color, bool vector)
{
    // The few pixels of an outline's run one by one either way, in a loop of its own that the
    // compiler knows to be short.
    if (count < 4) {
        for (int k = 0; k < count; ++k)
            pixels[k] = color;
        return;
    }
#if GDIPLUS_VECTOR
    if (vector) {
        FillPixelsFour(pixels, count, color);
        return;
    }
#else
    Q_UNUSED(vector);
#endif
    for (int k = 0; k < count; ++k)
        pixels[k] = color;
}

// The longest pattern of coverages that BlendRepeating and BlendRepeatingBlocks take.
constexpr int MaxRepeat = 16;

// Blend on count pixels along a row whose coverages (0..255) repeat: pixel k takes
// coverage[k % period], period at most MaxRepeat. The same results as Blend on each pixel, at
// the cost of a store where a coverage is 255 and nothing where it is 0.
void BlendRepeating(quint32* pixels, const int* coverage, int period, int count, quint32 color);

// Blend on a block of width pixels in each of count rows, stride pixels apart, whose coverages
// repeat from row to row: pixel k of row r takes coverage[(r % period) * width + k], period at
// most MaxRepeat. For a narrow line down a column, whose rows are a few pixels each.
void BlendRepeatingBlocks(quint32* pixels, qsizetype stride, int width, const int* coverage,
                          int period, int count, quint32 color);
