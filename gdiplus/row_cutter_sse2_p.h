// SPDX-License-Identifier: MIT
#pragma once

// The band stroker's vector kernels for the shapes and the row cutters of band_p.h: the
// distances of two pixel centres at a time and the four chords of a row two at a time, lane by
// lane the same doubles as the scalar DistanceAt and Chord, so that the zones are CutRow's.

#include "gdiplus/band_p.h"
#include "gdiplus/vector_p.h"

#if GDIPLUS_VECTOR

// DistanceAt of two pixel centres, lane by lane the same doubles.
inline __m128d Circle::DistancesAt(__m128d x, __m128d y) const
{
    const __m128d dx = _mm_sub_pd(x, _mm_set1_pd(cx));
    const __m128d dy = _mm_sub_pd(y, _mm_set1_pd(cy));
    const __m128d square = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
    return _mm_sub_pd(_mm_sqrt_pd(square), _mm_set1_pd(radius));
}

// DistanceAt of two pixel centres, lane by lane the same doubles; std::max(a, b) is
// b > a ? b : a, and _mm_max_pd(b, a) the same, signed zeros too.
inline __m128d Frame::DistancesAt(__m128d x, __m128d y) const
{
    const __m128d dx = _mm_sub_pd(x, _mm_set1_pd(cx));
    const __m128d dy = _mm_sub_pd(y, _mm_set1_pd(cy));
    const __m128d noSign = _mm_set1_pd(-0.0);
    const __m128d alongU = _mm_sub_pd(
        _mm_andnot_pd(noSign,
                      _mm_add_pd(_mm_mul_pd(dx, _mm_set1_pd(ux)), _mm_mul_pd(dy, _mm_set1_pd(uy)))),
        _mm_set1_pd(hx));
    const __m128d alongV = _mm_sub_pd(
        _mm_andnot_pd(noSign,
                      _mm_sub_pd(_mm_mul_pd(dy, _mm_set1_pd(ux)), _mm_mul_pd(dx, _mm_set1_pd(uy)))),
        _mm_set1_pd(hy));
    return _mm_max_pd(alongV, alongU);
}

// CeilToInt and FloorToInt of two lanes, into the two low 32-bit lanes.
inline __m128i ClampedInts(__m128d v)
{
    return _mm_cvttpd_epi32(
        _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-PixelLimit)), _mm_set1_pd(PixelLimit)));
}

inline __m128i CeilToInts(__m128d v)
{
    const __m128i i = ClampedInts(v);
    // i < v in the low half of each 64-bit lane, moved into 32-bit lanes 0 and 1: -1 or 0.
    const __m128i below = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(_mm_cvtepi32_pd(i), v)),
                                            _MM_SHUFFLE(0, 0, 2, 0));
    return _mm_sub_epi32(i, below);
}

inline __m128i FloorToInts(__m128d v)
{
    const __m128i i = ClampedInts(v);
    const __m128i above = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(i), v)),
                                            _MM_SHUFFLE(0, 0, 2, 0));
    return _mm_add_epi32(i, above);
}

// The spans of a row's four chords in CutRow's order, before CutRow keeps each within the one
// before it: chord k's pixel centres run from lane k of x0 up to lane k of x1, less one, and it
// is there where bit k of valid is set.
struct ChordEnds {
    __m128i x0;
    __m128i x1;
    int valid;
};

// The spans of four chords from their ends, two lanes each: the pixel centres from the left end
// to the right one, both included, as ChordSpan gives them.
inline ChordEnds EndsOf(__m128d left01, __m128d left23, __m128d right01, __m128d right23, int valid)
{
    const __m128i one = _mm_set1_epi32(1);
    return {_mm_unpacklo_epi64(CeilToInts(left01), CeilToInts(left23)),
            _mm_add_epi32(_mm_unpacklo_epi64(FloorToInts(right01), FloorToInts(right23)), one),
            valid};
}

// The ends of CutRow's four chords taken one by one, as ChordSpan gives them; an empty chord
// is an empty span. Kept out of line: a cutter takes this way for a shape that it cannot cut two
// chords at a time, and inlined it would keep the cutter itself from being inlined.
template <typename Shape>
[[gnu::noinline]] ChordEnds EndsOfChords(const Shape& shape, int y, double halfWidth)
{
    const ChordOffsets offsets(halfWidth);
    alignas(16) int x0[4];
    alignas(16) int x1[4];
    for (int k = 0; k < 4; ++k) {
        const Span chord = ChordSpan(shape, y, offsets.at[k]);
        x0[k] = chord.x0;
        x1[k] = chord.x1;
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(x0)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(x1)), 15};
}

inline RowZones ZonesOf(const ChordEnds& ends)
{
    alignas(16) int x0[4];
    alignas(16) int x1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), ends.x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), ends.x1);
    const Span chords[4] = {{x0[0], x1[0]}, {x0[1], x1[1]}, {x0[2], x1[2]}, {x0[3], x1[3]}};
    return ZonesOfChords(chords, ends.valid);
}

inline ChordEnds CircleRows::Ends(int y) const
{
    const double dy = y - circle.cy;
    const __m128d dySquare = _mm_set1_pd(dy * dy);
    const __m128d square01 = _mm_sub_pd(_mm_loadu_pd(squares), dySquare);
    const __m128d square23 = _mm_sub_pd(_mm_loadu_pd(squares + 2), dySquare);
    const __m128d zero = _mm_setzero_pd();
    const int real = _mm_movemask_pd(_mm_cmpge_pd(square01, zero))
        | _mm_movemask_pd(_mm_cmpge_pd(square23, zero)) << 2;
    // The square roots of negative squares are NaN in lanes that valid leaves out.
    const __m128d half01 = _mm_sqrt_pd(_mm_max_pd(square01, zero));
    const __m128d half23 = _mm_sqrt_pd(_mm_max_pd(square23, zero));
    const __m128d cx = _mm_set1_pd(circle.cx);
    return EndsOf(_mm_sub_pd(cx, half01), _mm_sub_pd(cx, half23), _mm_add_pd(cx, half01),
                  _mm_add_pd(cx, half23), real & positive);
}

inline ChordEnds FrameRows::Ends(int y) const
{
    if (frame.alongRow.flat || frame.acrossRow.flat)
        return EndsOfChords(frame, y, halfWidth);
    const double dy = y - frame.cy;
    __m128d lo[2];
    __m128d hi[2];
    int valid = positive;
    for (int pair = 0; pair < 2; ++pair) {
        // Frame::Slab on u, then on v, for chords 2 pair and 2 pair + 1: the lower of its
        // two ends and the higher, which the limits' order gives, and the slab's -limit is
        // Slab's 0 - limit, for a limit above 0 as a valid chord's is.
        const auto slab = [&](const double* lows, const double* highs, double at, double inverse,
                              __m128d& low, __m128d& high, bool first) {
            const std::ptrdiff_t k = std::ptrdiff_t{2} * pair;
            const __m128d by = _mm_set1_pd(inverse);
            const __m128d from =
                _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(lows + k), _mm_set1_pd(at)), by);
            const __m128d to = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(highs + k), _mm_set1_pd(at)), by);
            low = first ? from : _mm_max_pd(from, low);
            high = first ? to : _mm_min_pd(to, high);
        };
        slab(alongLow, alongHigh, dy * frame.uy, frame.alongRow.inverse, lo[pair], hi[pair], true);
        slab(acrossLow, acrossHigh, dy * frame.ux, frame.acrossRow.inverse, lo[pair], hi[pair],
             false);
        const int ordered = _mm_movemask_pd(_mm_cmple_pd(lo[pair], hi[pair]));
        valid &= ~((~ordered & 3) << 2 * pair);
    }
    const __m128d cx = _mm_set1_pd(frame.cx);
    return EndsOf(_mm_add_pd(cx, lo[0]), _mm_add_pd(cx, lo[1]), _mm_add_pd(cx, hi[0]),
                  _mm_add_pd(cx, hi[1]), valid);
}

#endif
