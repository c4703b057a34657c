// SPDX-License-Identifier: MIT
#include "gdiplus/pixel_blend_p.h"

#include <algorithm>

#include "gdiplus/fast_paths_p.h"
#include "gdiplus/vector_p.h"

// Blends one colour in place into runs and blocks of 32-bit pixels, each pixel weighted by a
// coverage. The run functions first offer the pixels to a vector kernel, where one is compiled and
// chosen, and a scalar loop carries on from the count it returns, so that loop does the whole run
// when no kernel ran. The block function instead gathers the rows that share one row of the
// pattern and finishes each group wholly by kernel or wholly by scalar code.
void BlendShares(quint32* pixels, qsizetype step, const double* shares, double factor, int count,
                 quint32 color)
{
    int k = 0;
#if GDIPLUS_VECTOR
    if (Taken(FastPath::Vector))
        k = BlendSharesFour(pixels, step, shares, factor, count, color);
#endif
    for (; k < count; ++k) {
        quint32& pixel = pixels[k * step];
        // Rounded as the raster engine rounds a coverage; a share is never negative.
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        pixel = Blend(pixel, color, static_cast<int>(shares[k] * factor * 255.0 + 0.5));
    }
}

void BlendRun(quint32* pixels, int count, quint32 color, int coverage, bool vector)
{
    int k = 0;
#if GDIPLUS_VECTOR
    if (vector)
        k = BlendRunFour(pixels, count, color, coverage);
#else
    Q_UNUSED(vector);
#endif
    // With 10 pixels the kernel returns 8 and this loop blends pixels 8 and 9.
    for (; k < count; ++k)
        pixels[k] = Blend(pixels[k], color, coverage);
}

namespace {

// Whether every one of count coverages is 0, or 255.
bool AllAre(const int* coverage, int count, int value)
{
    return std::all_of(coverage, coverage + count, [value](int c) { return c == value; });
}

}  // namespace

void BlendRepeating(quint32* pixels, const int* coverage, int period, int count, quint32 color)
{
    Q_ASSERT(period >= 1 && period <= MaxRepeat);
    int k = 0;
#if GDIPLUS_VECTOR
    if (Taken(FastPath::Vector))
        k = BlendRepeatingFour(pixels, coverage, period, count, color);
#endif
    // k still counts from the start of the run, so the pattern stays in phase after the kernel's
    // part.
    for (; k < count; ++k)
        pixels[k] = Blend(pixels[k], color, coverage[k % period]);
}

void BlendRepeatingBlocks(quint32* pixels, qsizetype stride, int width, const int* coverage,
                          int period, int count, quint32 color)
{
    Q_ASSERT(period >= 1 && period <= MaxRepeat);
#if GDIPLUS_VECTOR
    const bool vector = Taken(FastPath::Vector);
#endif
    // Four columns of the block at a time, each row of the pattern down the rows that repeat it.
    for (int column = 0; column < width; column += 4) {
        const int columns = std::min(4, width - column);
        // The test against count keeps a block shorter than the period from touching rows past its
        // end.
        for (int phase = 0; phase < period && phase < count; ++phase) {
            const int* taken = coverage + static_cast<qsizetype>(phase) * width + column;
            if (AllAre(taken, columns, 0))
                continue;
            quint32* first = pixels + phase * stride + column;
            const qsizetype down = period * stride;
            // Rows phase, phase + period and so on below count, rounded up: for count 10 and
            // period 4, phase 1 gives 3 rows (1, 5, 9) and phase 2 gives 2 (2, 6).
            const int rows = (count - phase + period - 1) / period;
#if GDIPLUS_VECTOR
            if (vector) {
                // The kernel takes 1 to 4 columns and does every row, so nothing is left for the
                // scalar loop.
                BlendBlockFour(first, down, rows, taken, columns, color);
                continue;
            }
#endif
            for (int row = 0; row < rows; ++row)
                for (int c = 0; c < columns; ++c) {
                    quint32& pixel = first[row * down + c];
                    pixel = Blend(pixel, color, taken[c]);
                }
        }
    }
}
