// SPDX-License-Identifier: MIT
// The band stroker's general way: each row of the shape cut into the zones that the pen covers
// whole, partly or not at all, the whole ones filled and the partial ones weighed pixel by pixel.
#include "gdiplus/band_stroke_p.h"

#include <algorithm>

#include "gdiplus/pixel_blend_p.h"

template <typename Shape>
void Band::Draw(const Shape& shape) const
{
    const double outer = halfWidth + PixelReach;
    const int y0 = std::max(target.clip.top(), CeilToInt(shape.Top(outer)));
    const int y1 = std::min(target.clip.bottom(), FloorToInt(shape.Bottom(outer)));
    const auto rows = RowCutter(shape, halfWidth);
    // Every pixel written lies in the clip, and the clip in the image.
    const Span columns{target.clip.left(), target.clip.right() + 1};
    Weighing<Shape> weigh(*this, shape);
    for (int y = y0; y <= y1; ++y) {
#ifdef __SSE2__
        const ChordEnds ends = rows.Ends(y);
        if (DrawAcrossHole(ends, y, columns, weigh))
            continue;
        const RowZones zones = ZonesOf(ends);
#else
        const RowZones zones = rows.Cut(y);
#endif
        if (zones.touched.IsEmpty())
            continue;
        // Between, Fill and Weigh rely on each zone lying within the one before it.
        Q_ASSERT(zones.AreNested());
        quint32* row = target.Row(y);
        const auto add = [&weigh, y](const Span& span) { weigh.Add(y, span); };
        if (zones.full.IsEmpty()) {
            Between(zones.touched, zones.missed, columns, add);
        } else {
            Between(zones.touched, zones.full, columns, add);
            Fill(row, zones.full, zones.hole, columns);
            if (!zones.hole.IsEmpty())
                Between(zones.hole, zones.missed, columns, add);
        }
    }
    weigh.Finish();
}

#ifdef __SSE2__
// Most rows of an outline cross the pen on both sides of its hole: there all four chords
// are, each lies within the one before it, the missed one is not empty, and the touched one
// lies within the clip's columns. The zones are then the chords themselves, as CutRow's
// intersections leave them, and the row is four weighed spans and two filled ones with no
// intersection to take. Any other row is left to the zones.
template <typename Weigh>
bool Band::DrawAcrossHole(const ChordEnds& ends, int y, const Span& columns, Weigh& weigh) const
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
        FillPixels(row + x0[1], x0[2] - x0[1], color);
    if (x1[2] < x1[1])
        FillPixels(row + x1[2], x1[1] - x1[2], color);
    return true;
}
#endif

// Visits the pixels of outer that are not in inner, which lies within it, and that lie in
// the clip's columns.
template <typename Visit>
void Band::Between(const Span& outer, const Span& inner, const Span& columns, Visit&& visit)
{
    if (outer.IsEmpty())
        return;
    if (inner.IsEmpty()) {
        visit(Intersect(outer, columns));
        return;
    }
    visit(Intersect({outer.x0, inner.x0}, columns));
    visit(Intersect({inner.x1, outer.x1}, columns));
}

void Band::Fill(quint32* row, const Span& outer, const Span& inner, const Span& columns) const
{
    Between(outer, inner, columns, [&](const Span& span) {
        if (!span.IsEmpty())
            FillPixels(row + span.x0, span.x1 - span.x0, color);
    });
}

// The pixels that are weighed one by one: gathered from the zones of the shape's rows,
// which at the sides of a shape are a pixel or two each, so that their distances, coverages
// and blends go four at a time where the processor has the instructions, lane by lane the
// same doubles and the same blend as one at a time. No pixel is gathered twice, and none
// that a row's fill writes, so the order of the blends does not matter.
template <typename Shape>
class Band::Weighing
{
public:
    Weighing(const Band& band, const Shape& shape) : band(band), shape(shape) {}

    void Add(int y, const Span& span)
    {
#ifdef __SSE2__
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
#else
        for (int x = span.x0; x < span.x1; ++x) {
            if (count == Capacity)
                Finish();
            xs[count] = x;
            ys[count++] = y;
        }
#endif
    }

#ifdef __SSE2__
    // Add of four spans of row y, lane k of from up to lane k of to, none of them reversed.
    void AddFour(int y, __m128i from, __m128i to)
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
#endif

    // Weighs what has been gathered.
    void Finish()
    {
        const RasterTarget& image = band.target;
        int k = 0;
#ifdef __SSE2__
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
            for (; k < count; k += 4) {
                const auto coverages = [&](int at) {
                    const auto load = [](const int* from) {
                        return _mm_cvtepi32_pd(
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
                    };
                    return CoveragesAt(local.DistancesAt(load(xs + at), load(ys + at)), width,
                                       smooth);
                };
                const __m128i coverage = _mm_unpacklo_epi64(coverages(k), coverages(k + 2));
                BlendFourAt({image.Row(ys[k]) + xs[k], image.Row(ys[k + 1]) + xs[k + 1],
                             image.Row(ys[k + 2]) + xs[k + 2], image.Row(ys[k + 3]) + xs[k + 3]},
                            coverage, colorLanes);
            }
        }
#endif
        for (; k < count; ++k) {
            quint32& pixel = image.Row(ys[k])[xs[k]];
            pixel = Blend(pixel, band.color, band.CoverageAt(shape.DistanceAt(xs[k], ys[k])));
        }
        count = 0;
    }

private:
    static constexpr int Capacity = 128;

#ifdef __SSE2__
    // The pixels from lane 0 of first on, along the row in every lane of row: four lanes
    // stored each way, of which the first pixels are counted. The caller leaves room for
    // the four.
    void GatherFour(__m128i first, __m128i row, int pixels)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + count),
                         _mm_add_epi32(first, _mm_setr_epi32(0, 1, 2, 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + count), row);
        count += pixels;
    }
#endif

    const Band& band;
    Shape shape;
    // Written before they are read, as count says; cleared once a stroke all the same.
    alignas(16) int xs[Capacity + 3]{};
    alignas(16) int ys[Capacity + 3]{};
    int count = 0;
};

#ifdef __SSE2__
__m128d Band::Abs(__m128d v)
{
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}

// CoverageAt on two distances, in the two low 32-bit lanes; every std::min and std::max
// with its operands in the order that gives the same lane for equal ones.
__m128i Band::CoveragesAt(__m128d distance, double halfWidth, bool antialiased)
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
#endif

// The shapes that the entry points draw this way.
template void Band::Draw<Circle>(const Circle& shape) const;
template void Band::Draw<Frame>(const Frame& shape) const;
