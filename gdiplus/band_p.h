// SPDX-License-Identifier: MIT
#pragma once

// The band stroker's geometry: the shapes whose outlines are drawn straight into an image, and
// how a row of pixels is cut into the zones that the pen covers whole, partly or not at all.
// Coordinates are those of the image's pixels: integer coordinates are pixel centres.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "gdiplus/raster_target_p.h"
#include "gdiplus/span_p.h"
#include "gdiplus/vector_p.h"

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

#if GDIPLUS_VECTOR
    // DistanceAt of two pixel centres, lane by lane the same doubles (row_cutter_sse2_p.h).
    __m128d DistancesAt(__m128d x, __m128d y) const;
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

#if GDIPLUS_VECTOR
    // DistanceAt of two pixel centres, lane by lane the same doubles (row_cutter_sse2_p.h).
    __m128d DistancesAt(__m128d x, __m128d y) const;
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

#if GDIPLUS_VECTOR
// The ends of a row's four chords, in 32-bit lanes (row_cutter_sse2_p.h).
struct ChordEnds;
#endif

class CircleRows
{
public:
    CircleRows(const Circle& circle, double halfWidth) : circle(circle), halfWidth(halfWidth)
    {
        const ChordOffsets offsets(halfWidth);
        for (int k = 0; k < 4; ++k) {
            const double r = circle.radius + offsets.at[k];
            squares[k] = r * r;
            if (r > 0.0)
                positive |= 1 << k;
        }
    }

#if GDIPLUS_VECTOR
    // The ends of the row's four chords, two at a time (row_cutter_sse2_p.h).
    ChordEnds Ends(int y) const;
#endif
    RowZones Cut(int y) const { return CutRow(circle, y, halfWidth); }

private:
    Circle circle;
    double halfWidth;  // for CutRow, which cuts a row chord by chord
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

#if GDIPLUS_VECTOR
    // The ends of the row's four chords, two at a time (row_cutter_sse2_p.h).
    ChordEnds Ends(int y) const;
#endif
    RowZones Cut(int y) const { return CutRow(frame, y, halfWidth); }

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
