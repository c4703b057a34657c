// SPDX-License-Identifier: MIT
#pragma once

// The band stroker's vector kernels: the pixels of the pen's edges gathered, weighed and blended
// four at a time, and the rows that cross the pen on both sides of its hole drawn from their
// chords' ends as they come; lane by lane the same doubles and the same blends as the scalar
// code in band_stroke_p.h, band_stroke.cpp and circle_on_grid.cpp.

#include <algorithm>

#include "gdiplus/band_stroke_p.h"
#include "gdiplus/pixel_blend_sse2_p.h"
#include "gdiplus/row_cutter_sse2_p.h"
#include "gdiplus/vector_p.h"

#if GDIPLUS_VECTOR

// Most rows of an outline cross the pen on both sides of its hole: there all four chords
// are, each lies within the one before it, the missed one is not empty, and the touched one
// lies within the clip's columns. The zones are then the chords themselves, as CutRow's
// intersections leave them, and the row is four weighed spans and two filled ones with no
// intersection to take. Any other row is left to the zones.
template <typename Weigh>
inline bool Band::DrawAcrossHole(const ChordEnds& ends, int y, const Span& columns,
                                 Weigh& weigh) const
{
    if (ends.valid != 15)
        return false;
    // x0 = (touched, full, hole, missed) rises and x1 falls lane by lane, and missed, the
    // last, is not empty.
    const __m128i risen = _mm_cmpgt_epi32(ends.x0, _mm_srli_si128(ends.x0, 4));
    const __m128i fallen = _mm_cmpgt_epi32(_mm_srli_si128(ends.x1, 4), ends.x1);
    const int outOfOrder = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(risen, fallen))) & 7;
    const int missed = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(ends.x0, ends.x1))) & 8;
    if (outOfOrder != 0 || missed == 0)
        return false;
    alignas(16) int x0[4];
    alignas(16) int x1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), ends.x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), ends.x1);
    if (x0[0] < columns.x0 || x1[0] > columns.x1)
        return false;
    // The pen's two edges on each side, from touched to full and from hole to missed:
    // from (t0, f1, h0, m1) up to (f0, t1, m0, h1), lanes taken from x0 and x1 in turn.
    const __m128i evenLanes = _mm_setr_epi32(-1, 0, -1, 0);
    const auto alternate = [&](__m128i even, __m128i odd) {
        return _mm_or_si128(_mm_and_si128(evenLanes, even), _mm_andnot_si128(evenLanes, odd));
    };
    const auto swapped = [](__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)); };
    weigh.AddFour(y, alternate(ends.x0, ends.x1), alternate(swapped(ends.x0), swapped(ends.x1)));
    // And the pen's middle between them.
    quint32* row = target.Row(y);
    if (x0[1] < x0[2])
        FillPixels(row + x0[1], x0[2] - x0[1], color, true);
    if (x1[2] < x1[1])
        FillPixels(row + x1[2], x1[1] - x1[2], color, true);
    return true;
}

inline __m128d Band::Abs(__m128d v)
{
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}

// CoverageAt on two distances, in the two low 32-bit lanes; every std::min and std::max
// with its operands in the order that gives the same lane for equal ones.
inline __m128i Band::CoveragesAt(__m128d distance, double halfWidth, bool antialiased)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d width = _mm_set1_pd(halfWidth);
    if (!antialiased) {
        const __m128d in = _mm_and_pd(_mm_cmple_pd(_mm_set1_pd(-halfWidth), distance),
                                      _mm_cmplt_pd(distance, width));
        return _mm_cvttpd_epi32(_mm_and_pd(in, _mm_set1_pd(255.0)));
    }
    // The pen is at least two pixels wide, so that the inner edge covers every pixel that
    // the outer one touches: EdgeCoverage(halfWidth + across) is exactly 1, and the sum
    // with it less 1 is (edge + 1) - 1, never below 0.
    const __m128d across = Abs(distance);
    const __m128d edge =
        _mm_min_pd(one, _mm_max_pd(zero, _mm_add_pd(_mm_sub_pd(width, across), half)));
    const __m128d coverage = _mm_sub_pd(_mm_add_pd(edge, one), one);
    return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(coverage, _mm_set1_pd(255.0)), half));
}

// BlendOctants where the eight mirrors are distinct pixels (off the axes and the diagonal):
// blended four at a time, each from its colour as it was.
inline void Band::BlendDistinctOctants(int nx, int ny, int i, int j, bool corner,
                                       int coverage) const
{
    const int shift = corner ? 1 : 0;
    // Along the rows at +-j, then down the columns at +-j.
    quint32* const below[2] = {target.Row(ny + shift + j), target.Row(ny + shift + i)};
    quint32* const above[2] = {target.Row(ny - j), target.Row(ny - i)};
    const int right[2] = {nx + shift + i, nx + shift + j};
    const int left[2] = {nx - i, nx - j};
    const __m128i colorLanes = ColorLanes(color);
    const __m128i four = _mm_set1_epi32(coverage);
    for (int half = 0; half < 2; ++half)
        BlendFourAt({below[half] + right[half], below[half] + left[half], above[half] + right[half],
                     above[half] + left[half]},
                    four, colorLanes);
}

template <typename Shape>
inline void Band::Weighing<Shape>::AddFours(int y, const Span& span)
{
    // Four at a time: the last four may run past the span, into the slack of xs and
    // ys, and only those in it are counted.
    const __m128i row = _mm_set1_epi32(y);
    // Most spans are a few pixels at an edge: one store each way, no loop.
    if (const int length = span.x1 - span.x0; length <= 4 && count <= Capacity - 4) {
        GatherFour(_mm_set1_epi32(span.x0), row, std::max(length, 0));
        return;
    }
    for (int x = span.x0; x < span.x1;) {
        if (count > Capacity - 4)
            Finish();
        const int added = std::min(4, span.x1 - x);
        GatherFour(_mm_set1_epi32(x), row, added);
        x += added;
    }
}

// Add of four spans of row y, lane k of from up to lane k of to, none of them reversed.
template <typename Shape>
inline void Band::Weighing<Shape>::AddFour(int y, __m128i from, __m128i to)
{
    alignas(16) int lengths[4];
    const __m128i length = _mm_sub_epi32(to, from);
    _mm_store_si128(reinterpret_cast<__m128i*>(lengths), length);
    const int longer = _mm_movemask_epi8(_mm_cmpgt_epi32(length, _mm_set1_epi32(4)));
    if (longer != 0 || count > Capacity - 16) {
        alignas(16) int starts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(starts), from);
        for (int k = 0; k < 4; ++k)
            Add(y, {starts[k], starts[k] + lengths[k]});
        return;
    }
    // Each span of at most four pixels in one store each way, as Add stores it.
    const __m128i row = _mm_set1_epi32(y);
    GatherFour(_mm_shuffle_epi32(from, _MM_SHUFFLE(0, 0, 0, 0)), row, lengths[0]);
    GatherFour(_mm_shuffle_epi32(from, _MM_SHUFFLE(1, 1, 1, 1)), row, lengths[1]);
    GatherFour(_mm_shuffle_epi32(from, _MM_SHUFFLE(2, 2, 2, 2)), row, lengths[2]);
    GatherFour(_mm_shuffle_epi32(from, _MM_SHUFFLE(3, 3, 3, 3)), row, lengths[3]);
}

template <typename Shape>
inline void Band::Weighing<Shape>::WeighFours()
{
    const RasterTarget& image = band.target;
    if (count > 0) {
        // Repeats of the last pixel fill the last four: each lane blends the pixel as it
        // was, so writing it more than once writes the same.
        while (count % 4 != 0) {
            xs[count] = xs[count - 1];
            ys[count] = ys[count - 1];
            ++count;
        }
        // Copies that the stores into the image cannot alias, so that what the lanes
        // share is broadcast once and kept in registers.
        const Shape local = shape;
        const double width = band.halfWidth;
        const bool smooth = band.antialiased;
        const __m128i colorLanes = ColorLanes(band.color);
        for (int k = 0; k < count; k += 4) {
            const auto coverages = [&](int at) {
                const auto load = [](const int* from) {
                    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
                };
                return CoveragesAt(local.DistancesAt(load(xs + at), load(ys + at)), width, smooth);
            };
            const __m128i coverage = _mm_unpacklo_epi64(coverages(k), coverages(k + 2));
            BlendFourAt({image.Row(ys[k]) + xs[k], image.Row(ys[k + 1]) + xs[k + 1],
                         image.Row(ys[k + 2]) + xs[k + 2], image.Row(ys[k + 3]) + xs[k + 3]},
                        coverage, colorLanes);
        }
    }
}

template <typename Shape>
inline void Band::Weighing<Shape>::GatherFour(__m128i first, __m128i row, int pixels)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + count),
                     _mm_add_epi32(first, _mm_setr_epi32(0, 1, 2, 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + count), row);
    count += pixels;
}

#endif
