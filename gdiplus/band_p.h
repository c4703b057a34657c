// SPDX-License-Identifier: MIT
#pragma once

// The band stroker's geometry: the shapes whose outlines are drawn straight into an image, and
// how a row of pixels is cut into the zones that the pen covers whole, partly or not at all.
// Coordinates are those of the image's pixels: integer coordinates are pixel centres.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gdiplus/raster_target_p.h"
#include "gdiplus/span_p.h"

// A pixel centre half a pixel or more outside an edge is not covered at all, and half a pixel or
// more inside it is covered whole.
constexpr double PixelReach = 0.5;

// How far inside their bounds the chords of the touched and hole zones are taken (RowZones). A
// centre that the nudge moves across a bound has a coverage within 1e-9 of none or of all, which
// comes to the same out of 255 either way: the nudge decides which zone does a pixel's work,
// never its colour.
constexpr double ChordNudge = 1e-9;

class Circle
{
public:
    Circle(double cx, double cy, double radius) : cx(cx), cy(cy), radius(radius) {}

    double Top(double offset) const { return cy - (radius + offset); }
    double Bottom(double offset) const { return cy + (radius + offset); }

    bool Chord(int y, double offset, double& left, double& right) const
    {
        const double r = radius + offset;
        const double dy = y - cy;
        const double square = r * r - dy * dy;
        if (!(r > 0.0) || square < 0.0)
            return false;
        const double half = std::sqrt(square);
        left = cx - half;
        right = cx + half;
        return true;
    }

    // The distances along row y, with what depends on the row alone worked out once: the same
    // doubles as DistanceAt gives.
    struct RowDistance {
        double cx;
        double dySquare;
        double radius;

        double At(int x) const
        {
            const double dx = x - cx;
            return std::sqrt(dx * dx + dySquare) - radius;
        }
    };

    RowDistance AlongRow(int y) const
    {
        const double dy = y - cy;
        return {cx, dy * dy, radius};
    }

    double DistanceAt(int x, int y) const { return AlongRow(y).At(x); }

#ifdef __SSE2__
    // DistanceAt of two pixel centres, lane by lane the same doubles.
    __m128d DistancesAt(__m128d x, __m128d y) const
    {
        const __m128d dx = _mm_sub_pd(x, _mm_set1_pd(cx));
        const __m128d dy = _mm_sub_pd(y, _mm_set1_pd(cy));
        const __m128d square = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
        return _mm_sub_pd(_mm_sqrt_pd(square), _mm_set1_pd(radius));
    }
#endif

private:
    friend class CircleRows;

    double cx;
    double cy;
    double radius;
};

// A rectangle of half sizes (hx, hy) about its centre, its sides along the unit axes u and v.
// The distance is the larger of the distances to the two pairs of sides, which mitres the
// corners as the pen's joins do; grown by an offset, the rectangle stays a rectangle.
class Frame
{
public:
    Frame(double cx, double cy, double ux, double uy, double hx, double hy)
        : cx(cx), cy(cy), ux(ux), uy(uy), hx(hx), hy(hy), alongRow(ux), acrossRow(-uy)
    {}

    double Top(double offset) const { return cy - Extent(offset); }
    double Bottom(double offset) const { return cy + Extent(offset); }

    // The centres of row y within the box |u| <= hx + offset, |v| <= hy + offset.
    bool Chord(int y, double offset, double& left, double& right) const
    {
        const double ru = hx + offset;
        const double rv = hy + offset;
        if (!(ru > 0.0 && rv > 0.0))
            return false;
        const double dy = y - cy;
        double lo = -INFINITY;
        double hi = INFINITY;
        // u = dx ux + dy uy and v = dy ux - dx uy, each a linear function of dx.
        if (!Slab(alongRow, dy * uy, ru, lo, hi) || !Slab(acrossRow, dy * ux, rv, lo, hi))
            return false;
        left = cx + lo;
        right = cx + hi;
        return true;
    }

    // The distances along row y, the same doubles as DistanceAt gives: u = dx ux + dy uy and
    // v = dy ux - dx uy, with the row's terms worked out once.
    struct RowDistance {
        double cx;
        double ux;
        double uy;
        double hx;
        double hy;
        double dyUy;
        double dyUx;

        double At(int x) const
        {
            const double dx = x - cx;
            const double alongU = std::abs(dx * ux + dyUy) - hx;
            const double alongV = std::abs(dyUx - dx * uy) - hy;
            return std::max(alongU, alongV);
        }
    };

    RowDistance AlongRow(int y) const
    {
        const double dy = y - cy;
        return {cx, ux, uy, hx, hy, dy * uy, dy * ux};
    }

    double DistanceAt(int x, int y) const { return AlongRow(y).At(x); }

#ifdef __SSE2__
    // DistanceAt of two pixel centres, lane by lane the same doubles; std::max(a, b) is
    // b > a ? b : a, and _mm_max_pd(b, a) the same, signed zeros too.
    __m128d DistancesAt(__m128d x, __m128d y) const
    {
        const __m128d dx = _mm_sub_pd(x, _mm_set1_pd(cx));
        const __m128d dy = _mm_sub_pd(y, _mm_set1_pd(cy));
        const __m128d noSign = _mm_set1_pd(-0.0);
        const __m128d alongU =
            _mm_sub_pd(_mm_andnot_pd(noSign,
                                     _mm_add_pd(_mm_mul_pd(dx, _mm_set1_pd(ux)),
                                                _mm_mul_pd(dy, _mm_set1_pd(uy)))),
                       _mm_set1_pd(hx));
        const __m128d alongV =
            _mm_sub_pd(_mm_andnot_pd(noSign,
                                     _mm_sub_pd(_mm_mul_pd(dy, _mm_set1_pd(ux)),
                                                _mm_mul_pd(dx, _mm_set1_pd(uy)))),
                       _mm_set1_pd(hy));
        return _mm_max_pd(alongV, alongU);
    }
#endif

private:
    // Half the height of the rectangle grown by the offset.
    double Extent(double offset) const
    {
        return std::abs(ux) * (hy + offset) + std::abs(uy) * (hx + offset);
    }

    // How u or v changes along a row: the slope and its reciprocal, none where it does not or
    // where the change is negligible, which spares the reciprocal its overflow.
    struct Slope {
        explicit Slope(double slope)
            : flat(std::abs(slope) < NegligibleShare), inverse(flat ? 0.0 : 1.0 / slope)
        {}
        bool flat;
        double inverse;
    };

    // Narrows [lo, hi] to the dx where |slope dx + at| <= limit.
    static bool Slab(const Slope& slope, double at, double limit, double& lo, double& hi)
    {
        if (slope.flat)
            return std::abs(at) <= limit;
        double t0 = (-limit - at) * slope.inverse;
        double t1 = (limit - at) * slope.inverse;
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        return lo <= hi;
    }

    friend class FrameRows;

    double cx;
    double cy;
    double ux;
    double uy;
    double hx;
    double hy;
    Slope alongRow;   // of u
    Slope acrossRow;  // of v
};

// The pixel centres of row y within the shape grown by the offset, the chord's ends included, so
// a centre exactly on the grown shape's edge is in.
template <typename Shape>
inline Span ChordSpan(const Shape& shape, int y, double offset)
{
    double left = 0.0;
    double right = 0.0;
    if (!shape.Chord(y, offset, left, right))
        return {};
    return {CeilToInt(left), FloorToInt(right) + 1};
}

// A row cut by the chords at four offsets from the centre curve, for a pen of half width hw
// (at least one pixel, so that some pixels are covered whole). With d a pixel centre's signed
// distance to the curve (positive outside) and the pen's coverage of the pixel ramping over one
// pixel across each of the pen's edges at d = -hw and d = +hw:
//
//    d:      -hw - 1/2  -hw + 1/2         hw - 1/2   hw + 1/2
//   ------------|----------|------- ... ------|----------|-------------
//     skipped   | weighed  |       filled     | weighed  |  untouched
//
// and along one row that crosses a circle's band on both sides of its hole:
//
//   touched  [.............................................]  d < hw + 1/2
//   full        [.......................................]     d <= hw - 1/2
//   hole                [.......................]             d < -hw + 1/2
//   missed                   [.............]                  d <= -hw - 1/2
//            |w |   F   | w  |   skipped   | w  |   F   |w |
//
// touched minus full is weighed pixel by pixel, full minus hole is filled, hole minus missed is
// weighed, and missed is left alone. A centre exactly on a bound belongs where its coverage
// puts it: at |d| = hw + 1/2 the pen misses it, at |d| = hw - 1/2 it covers it whole. The
// chords are closed, so touched and hole are taken a hair inside their bound (ChordNudge) to
// leave such a centre out of them.
struct RowZones {
    Span touched;
    Span full;  // empty where the row meets only the pen's edges
    Span hole;  // empty where the row passes above or below the hole, or where full is empty
    Span missed;

    bool AreNested() const
    {
        const auto liesIn = [](const Span& inner, const Span& outer) {
            return inner.IsEmpty() || (outer.x0 <= inner.x0 && inner.x1 <= outer.x1);
        };
        return liesIn(full, touched) && liesIn(hole, full) && liesIn(missed, touched)
            && liesIn(missed, hole.IsEmpty() ? touched : hole);
    }
};

// Inline: a call per row would cost the turned outlines about a tenth of their time.
template <typename Shape>
inline RowZones CutRow(const Shape& shape, int y, double halfWidth)
{
    const double outer = halfWidth + PixelReach;
    RowZones zones{};
    zones.touched = ChordSpan(shape, y, outer - ChordNudge);
    if (zones.touched.IsEmpty())
        return zones;
    // Each chord is kept inside the one before it, which rounding could otherwise let it
    // overstep.
    zones.full = Intersect(ChordSpan(shape, y, halfWidth - PixelReach), zones.touched);
    if (!zones.full.IsEmpty())
        zones.hole =
            Intersect(ChordSpan(shape, y, PixelReach - halfWidth - ChordNudge), zones.full);
    zones.missed =
        Intersect(ChordSpan(shape, y, -outer), zones.hole.IsEmpty() ? zones.touched : zones.hole);
    return zones;
}

// CutRow for many rows of one shape: what depends on the shape and the pen alone is worked out
// once, and the four chords of a row two at a time where the processor has the instructions,
// the same doubles lane by lane as the shape's Chord gives, so that the zones are CutRow's.
// CircleRows and FrameRows cut the rows of their shapes; RowCutter picks the one for a shape.

// The offsets of CutRow's four chords, in its order: touched, full, hole, missed.
struct ChordOffsets {
    double at[4];

    explicit ChordOffsets(double halfWidth)
        : at{halfWidth + PixelReach - ChordNudge, halfWidth - PixelReach,
             PixelReach - halfWidth - ChordNudge, -(halfWidth + PixelReach)}
    {}
};

// The zones of a row from its four chords, chord k valid where bit k of valid is set, with the
// nesting that CutRow gives them.
inline RowZones ZonesOfChords(const Span (&chords)[4], int valid)
{
    const auto chord = [&](int k) { return (valid >> k & 1) != 0 ? chords[k] : Span{}; };
    RowZones zones{};
    zones.touched = chord(0);
    if (zones.touched.IsEmpty())
        return zones;
    zones.full = Intersect(chord(1), zones.touched);
    if (!zones.full.IsEmpty())
        zones.hole = Intersect(chord(2), zones.full);
    zones.missed = Intersect(chord(3), zones.hole.IsEmpty() ? zones.touched : zones.hole);
    return zones;
}

#ifdef __SSE2__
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
#endif

class CircleRows
{
public:
    CircleRows(const Circle& circle, double halfWidth) : circle(circle)
    {
#ifndef __SSE2__
        this->halfWidth = halfWidth;
#endif
        const ChordOffsets offsets(halfWidth);
        for (int k = 0; k < 4; ++k) {
            const double r = circle.radius + offsets.at[k];
            squares[k] = r * r;
            if (r > 0.0)
                positive |= 1 << k;
        }
    }

#ifdef __SSE2__
    ChordEnds Ends(int y) const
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

    RowZones Cut(int y) const { return ZonesOf(Ends(y)); }
#else
    RowZones Cut(int y) const { return CutRow(circle, y, halfWidth); }
#endif

private:
    Circle circle;
#ifndef __SSE2__
    double halfWidth;  // for CutRow, which cuts a row chord by chord
#endif
    double squares[4];
    int positive = 0;
};

class FrameRows
{
public:
    FrameRows(const Frame& frame, double halfWidth) : frame(frame), halfWidth(halfWidth)
    {
        const ChordOffsets offsets(halfWidth);
        // A slab's ends along the row are (-limit - at) and (limit - at) times the inverse of its
        // slope: the sign of the inverse says which of the two is the lower, for every row.
        const auto order = [](double limit, double inverse, double& low, double& high) {
            low = inverse > 0.0 ? -limit : limit;
            high = inverse > 0.0 ? limit : -limit;
        };
        for (int k = 0; k < 4; ++k) {
            const double along = frame.hx + offsets.at[k];
            const double across = frame.hy + offsets.at[k];
            if (along > 0.0 && across > 0.0)
                positive |= 1 << k;
            order(along, frame.alongRow.inverse, alongLow[k], alongHigh[k]);
            order(across, frame.acrossRow.inverse, acrossLow[k], acrossHigh[k]);
        }
    }

#ifdef __SSE2__
    ChordEnds Ends(int y) const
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
            const auto slab = [&](const double* lows, const double* highs, double at,
                                  double inverse, __m128d& low, __m128d& high, bool first) {
                const std::ptrdiff_t k = std::ptrdiff_t{2} * pair;
                const __m128d by = _mm_set1_pd(inverse);
                const __m128d from =
                    _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(lows + k), _mm_set1_pd(at)), by);
                const __m128d to =
                    _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(highs + k), _mm_set1_pd(at)), by);
                low = first ? from : _mm_max_pd(from, low);
                high = first ? to : _mm_min_pd(to, high);
            };
            slab(alongLow, alongHigh, dy * frame.uy, frame.alongRow.inverse, lo[pair], hi[pair],
                 true);
            slab(acrossLow, acrossHigh, dy * frame.ux, frame.acrossRow.inverse, lo[pair], hi[pair],
                 false);
            const int ordered = _mm_movemask_pd(_mm_cmple_pd(lo[pair], hi[pair]));
            valid &= ~((~ordered & 3) << 2 * pair);
        }
        const __m128d cx = _mm_set1_pd(frame.cx);
        return EndsOf(_mm_add_pd(cx, lo[0]), _mm_add_pd(cx, lo[1]), _mm_add_pd(cx, hi[0]),
                      _mm_add_pd(cx, hi[1]), valid);
    }

    RowZones Cut(int y) const { return ZonesOf(Ends(y)); }
#else
    RowZones Cut(int y) const { return CutRow(frame, y, halfWidth); }
#endif

private:
    Frame frame;
    double halfWidth;
    // The limits of Frame::Slab for the four chords, the lower end's first.
    double alongLow[4];
    double alongHigh[4];
    double acrossLow[4];
    double acrossHigh[4];
    int positive = 0;
};

inline CircleRows RowCutter(const Circle& circle, double halfWidth)
{
    return {circle, halfWidth};
}

inline FrameRows RowCutter(const Frame& frame, double halfWidth)
{
    return {frame, halfWidth};
}
