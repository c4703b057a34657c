// SPDX-License-Identifier: MIT
#include "gdiplus/direct_stroke_p.h"

#include <algorithm>
#include <cmath>

#include "gdiplus/band_p.h"
#include "gdiplus/objects_p.h"
#include "gdiplus/pixel_blend_p.h"
#include "gdiplus/raster_target_p.h"

namespace {

// Where the shapes are placed: integer coordinates are the centres of the image's pixels, so
// pixel (i, j) is the point (i, j) here.
struct PixelSpace {
    RasterTarget target;
    Affine toPixels;
    double scale;  // lengths in world units times scale are lengths in pixels
};

bool FindPixelSpace(QPainter& painter, const Affine& world, ARGB color, PixelSpace& space)
{
    if (qAlpha(color) != 255 || !FindRasterTarget(painter, space.target)
        || !space.target.premultiplied)
        return false;
    space.toPixels = world * space.target.CentreToCentre();
    if (!IsSimilarity(space.toPixels))
        return false;
    space.scale = std::hypot(space.toPixels.m11, space.toPixels.m12);
    if (!(space.scale > 0.0 && std::isfinite(space.scale)))
        return false;
    BeginDirectDrawing();
    return true;
}

// The share of a pixel on the inner side of a straight edge at the signed distance t from the
// pixel's centre (positive inside): a ramp across one pixel. Exact for an edge along the
// pixels' sides, and off the exact area by less than 0.05 for an edge at any other angle.
double EdgeCoverage(double t)
{
    // min and max rather than a clamp, which the compiler makes into branches that the pixels
    // along an edge take at random.
    return std::min(std::max(t + 0.5, 0.0), 1.0);
}

// A shape's pen drawn in the band about its centre curve. A shape gives the signed distance of
// a pixel centre to the curve (positive outside) and for each row the chord of the shape grown
// by an offset. CutRow cuts each row into zones by the chords at four offsets: pixels that the
// pen covers whole are filled, pixels it misses are skipped, and only those across the pen's two
// edges are weighed one by one.
class Band
{
public:
    Band(const PixelSpace& space, ARGB color, double penWidth, bool antialiased)
        : target(space.target), color(color), halfWidth(penWidth / 2.0), antialiased(antialiased)
    {
        Q_ASSERT(halfWidth >= 1.0);
    }

    template <typename Shape>
    void Draw(const Shape& shape) const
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

    // A circle about a pixel centre, or about a pixel corner as a scale of 2 puts it, is the
    // same in all eight octants: one octant is worked out and written eight ways. Only for a
    // circle inside the clip, which bounds the work and spares each pixel the clip test.
    //
    //   about a centre (h = 0):   ... | -1 |  0 | +1 | ...    offsets i + h = 0, 1, 2, ...
    //   about a corner (h = 1/2): ... | -1 | 0 || +1 | ...    offsets i + h = 1/2, 3/2, ...
    //
    // where || marks the centre: about a corner no pixel lies on an axis or its own mirror.
    bool DrawCircleOnGrid(double cx, double cy, double radius) const
    {
        const double outer = radius + halfWidth + PixelReach;
        const double inner = std::max(radius - halfWidth - PixelReach, 0.0);
        const QRect& clip = target.clip;
        if (!(clip.left() <= cx - outer && cx + outer <= clip.right() && clip.top() <= cy - outer
              && cy + outer <= clip.bottom()))
            return false;
        const bool corner = cx != FloorToInt(cx);
        const double h = corner ? 0.5 : 0.0;
        const int nx = FloorToInt(cx);
        const int ny = FloorToInt(cy);
        for (int j = 0;; ++j) {
            // In the octant dx >= dy: the rows end where the outer circle meets the diagonal.
            const double dy = j + h;
            const double outerSquare = outer * outer - dy * dy;
            if (outerSquare < dy * dy)
                break;
            const double innerSquare = inner * inner - dy * dy;
            const int i0 =
                std::max(j, innerSquare > 0.0 ? CeilToInt(std::sqrt(innerSquare) - h) : 0);
            const int i1 = FloorToInt(std::sqrt(outerSquare) - h);
            const auto weigh = [&](int from, int to) {
                for (int i = from; i <= to; ++i) {
                    const double dx = i + h;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    if (const int coverage = CoverageAt(d - radius))
                        BlendOctants(nx, ny, i, j, corner, coverage);
                }
            };
            const Span whole = WholeOffsets(radius, dy, h, i0, i1);
            if (whole.IsEmpty()) {
                weigh(i0, i1);
                continue;
            }
            weigh(i0, whole.x0 - 1);
            FillOctants(nx, ny, j, whole, corner);
            weigh(whole.x1, i1);
        }
        return true;
    }

    // An upright rectangle about (cx, cy): the distance of pixel (x, y) is the larger of its
    // column's a(x) = |x - cx| - columnHalf and its row's b(y) = |y - cy| - rowHalf, the same
    // doubles as the turned rectangle's distance gives with the axes along the pixels'. Along a
    // row, the pixels with a(x) <= b(y) are an interval about cx that takes the row's coverage,
    // and every other pixel takes its column's, which is worked out once for the few columns
    // about the two sides where it is not zero:
    //
    //   columns:   | side |         middle          | side |
    //   b(y) row:  |ca ca |  b  b  b  b  b  b  b  b | ca ca|    (pixels with a(x) <= b get b)
    //
    // So no pixel's distance is worked out in a row. Fails, drawing nothing, where the sides'
    // coverages take more runs than it keeps on the stack.
    bool DrawUpright(double cx, double cy, double columnHalf, double rowHalf) const
    {
        // Beyond this distance the pen touches no pixel, with a pixel to spare for rounding.
        const double reach = halfWidth + PixelReach + 1.0;
        const QRect& clip = target.clip;
        const auto columnDistance = [&](int x) { return std::abs(x - cx) - columnHalf; };

        // The columns about the two sides, in order, cut into runs of one coverage; columns
        // outside them lie at least the reach from both sides, where the pen covers nothing.
        Span left =
            Clipped({CeilToInt(cx - columnHalf - reach), FloorToInt(cx - columnHalf + reach) + 1});
        Span right =
            Clipped({CeilToInt(cx + columnHalf - reach), FloorToInt(cx + columnHalf + reach) + 1});
        if (!left.IsEmpty() && !right.IsEmpty() && right.x0 <= left.x1) {
            left = {left.x0, std::max(left.x1, right.x1)};
            right = {0, 0};
        }
        SideRun sides[MaxSideRuns];
        int sideCount = 0;
        for (const Span& window : {left, right})
            for (int x = window.x0; x < window.x1; ++x) {
                const int coverage = CoverageAt(columnDistance(x));
                if (coverage == 0)
                    continue;
                if (sideCount > 0 && sides[sideCount - 1].coverage == coverage
                    && sides[sideCount - 1].columns.x1 == x) {
                    sides[sideCount - 1].columns.x1 = x + 1;
                    continue;
                }
                if (sideCount == MaxSideRuns)
                    return false;
                sides[sideCount++] = {{x, x + 1}, coverage};
            }

        const int y0 = std::max(clip.top(), CeilToInt(cy - rowHalf - reach));
        const int y1 = std::min(clip.bottom(), FloorToInt(cy + rowHalf + reach));
        for (int y = y0; y <= y1; ++y) {
            const double b = std::abs(y - cy) - rowHalf;
            quint32* row = target.Row(y);
            if (b <= -reach) {
                // Deep inside: the middle is untouched and lies between the sides, whose
                // columns all lie nearer than the reach to a side.
                for (int k = 0; k < sideCount; ++k)
                    PaintRun(row, sides[k].columns, sides[k].coverage);
                continue;
            }
            // The middle: a(x) <= b about cx. Its ends are within a pixel of their estimates,
            // which the columns' own distances settle.
            Span middle{0, 0};
            if (b + columnHalf >= 0.0) {
                middle = {CeilToInt(cx - (b + columnHalf)), FloorToInt(cx + (b + columnHalf)) + 1};
                if (columnDistance(middle.x0 - 1) <= b)
                    --middle.x0;
                else if (columnDistance(middle.x0) > b)
                    ++middle.x0;
                if (columnDistance(middle.x1) <= b)
                    ++middle.x1;
                else if (columnDistance(middle.x1 - 1) > b)
                    --middle.x1;
            }
            if (middle.IsEmpty()) {
                for (int k = 0; k < sideCount; ++k)
                    PaintRun(row, sides[k].columns, sides[k].coverage);
                continue;
            }
            PaintRun(row, Clipped(middle), CoverageAt(b));
            for (int k = 0; k < sideCount; ++k) {
                const SideRun& side = sides[k];
                PaintRun(row, {side.columns.x0, std::min(side.columns.x1, middle.x0)},
                         side.coverage);
                PaintRun(row, {std::max(side.columns.x0, middle.x1), side.columns.x1},
                         side.coverage);
            }
        }
        return true;
    }

private:
    // Columns about an upright rectangle's sides that share one coverage. A side's
    // columns have at most two coverages between the untouched and the whole ones, for a
    // pen's edge is a pixel wide, so the sixteen leave room for both sides and for a narrow
    // rectangle's sides in one.
    struct SideRun {
        Span columns;
        int coverage;
    };
    static constexpr int MaxSideRuns = 16;

    // How far inside the pen's edges a pixel centre must lie to be taken as covered whole
    // without a distance of its own: far above the rounding of the square roots that place it,
    // and far below the 1/510 by which a coverage could miss 255.
    static constexpr double WholeMargin = 1e-6;

    // Of the offsets i0..i1 along the row at dy from a circle's centre (i + h from it), those
    // whose pixels the antialiased pen covers whole; none for an aliased pen, whose pixels are
    // weighed as they are.
    Span WholeOffsets(double radius, double dy, double h, int i0, int i1) const
    {
        if (!antialiased)
            return {};
        const double outer = radius + halfWidth - PixelReach - WholeMargin;
        const double inner = radius - halfWidth + PixelReach + WholeMargin;
        const double outerSquare = outer * outer - dy * dy;
        if (!(outer > 0.0) || outerSquare < 0.0)
            return {};
        const double innerSquare = inner * inner - dy * dy;
        const int first =
            inner > 0.0 && innerSquare > 0.0 ? CeilToInt(std::sqrt(innerSquare) - h) : 0;
        return {std::max(i0, first), std::min(i1, FloorToInt(std::sqrt(outerSquare) - h)) + 1};
    }

    // A run of pixels within the clip that share one coverage.
    void PaintRun(quint32* row, const Span& span, int coverage) const
    {
        if (span.IsEmpty() || coverage == 0)
            return;
        const int count = span.x1 - span.x0;
        if (coverage == 255) {
            FillPixels(row + span.x0, count, color);
            return;
        }
        // The sides' runs are a pixel or two: blended here rather than through a call.
        if (count < 4) {
            for (int x = span.x0; x < span.x1; ++x)
                row[x] = Blend(row[x], color, coverage);
            return;
        }
        BlendRun(row + span.x0, count, color, coverage);
    }

    Span Clipped(const Span& span) const
    {
        const Span clipped = Intersect(span, {target.clip.left(), target.clip.right() + 1});
        // Every pixel written lies in the clip, and the clip in the image.
        Q_ASSERT(clipped.IsEmpty()
                 || (target.clip.left() <= clipped.x0 && clipped.x1 <= target.clip.right() + 1));
        return clipped;
    }

#ifdef __SSE2__
    // Most rows of an outline cross the pen on both sides of its hole: there all four chords
    // are, each lies within the one before it, the missed one is not empty, and the touched one
    // lies within the clip's columns. The zones are then the chords themselves, as CutRow's
    // intersections leave them, and the row is four weighed spans and two filled ones with no
    // intersection to take. Any other row is left to the zones.
    template <typename Weigh>
    bool DrawAcrossHole(const ChordEnds& ends, int y, const Span& columns, Weigh& weigh) const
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
        const auto swapped = [](__m128i v) {
            return _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
        };
        weigh.AddFour(y, alternate(ends.x0, ends.x1),
                      alternate(swapped(ends.x0), swapped(ends.x1)));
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
    static void Between(const Span& outer, const Span& inner, const Span& columns, Visit&& visit)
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

    void Fill(quint32* row, const Span& outer, const Span& inner, const Span& columns) const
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
    class Weighing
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
                                 image.Row(ys[k + 2]) + xs[k + 2],
                                 image.Row(ys[k + 3]) + xs[k + 3]},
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
    static __m128d Abs(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

    // CoverageAt on two distances, in the two low 32-bit lanes; every std::min and std::max
    // with its operands in the order that gives the same lane for equal ones.
    static __m128i CoveragesAt(__m128d distance, double halfWidth, bool antialiased)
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

    // Out of 255, for a pixel centre at the signed distance from the centre curve.
    int CoverageAt(double distance) const
    {
        if (!antialiased) {
            // Aliased: a pixel is in when its centre lies within the pen.
            return -halfWidth <= distance && distance < halfWidth ? 255 : 0;
        }
        // The pen is the band between two parallel edges at the half width either side.
        const double across = std::abs(distance);
        const double coverage =
            EdgeCoverage(halfWidth - across) + EdgeCoverage(halfWidth + across) - 1.0;
        // Rounded as the raster engine rounds a coverage, which is never negative.
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        return static_cast<int>(std::max(coverage, 0.0) * 255.0 + 0.5);
    }

    void Plot(int x, int y, int coverage) const
    {
        Q_ASSERT(target.clip.contains(x, y));
        quint32& pixel = target.Row(y)[x];
        pixel = coverage == 255 ? color : Blend(pixel, color, coverage);
    }

    // The pixels at the offsets (i + h, j + h) from the centre, 0 <= j <= i, mirrored across
    // both axes and both diagonals, each once. About a pixel centre (nx, ny) they are nx + i and
    // nx - i; about the corner at (nx + 1/2, ny + 1/2) they are nx + 1 + i and nx - i.
    void PlotOctants(int nx, int ny, int i, int j, bool corner, int coverage) const
    {
        const int shift = corner ? 1 : 0;
        const auto mirrored = [&](int a, int b) {
            Plot(nx + shift + a, ny + shift + b, coverage);
            if (a != 0 || corner)
                Plot(nx - a, ny + shift + b, coverage);
            if (b != 0 || corner) {
                Plot(nx + shift + a, ny - b, coverage);
                if (a != 0 || corner)
                    Plot(nx - a, ny - b, coverage);
            }
        };
        mirrored(i, j);
        if (i != j)
            mirrored(j, i);
    }

    // PlotOctants for a partial coverage: where the eight mirrors are distinct pixels (off the
    // axes and the diagonal), they are blended four at a time where the processor has the
    // instructions, each from its colour as it was.
    void BlendOctants(int nx, int ny, int i, int j, bool corner, int coverage) const
    {
#ifdef __SSE2__
        if (i != j && (corner || j != 0)) {
            const int shift = corner ? 1 : 0;
            // Along the rows at +-j, then down the columns at +-j.
            quint32* const below[2] = {target.Row(ny + shift + j), target.Row(ny + shift + i)};
            quint32* const above[2] = {target.Row(ny - j), target.Row(ny - i)};
            const int right[2] = {nx + shift + i, nx + shift + j};
            const int left[2] = {nx - i, nx - j};
            const __m128i colorLanes = ColorLanes(color);
            const __m128i four = _mm_set1_epi32(coverage);
            for (int half = 0; half < 2; ++half)
                BlendFourAt({below[half] + right[half], below[half] + left[half],
                             above[half] + right[half], above[half] + left[half]},
                            four, colorLanes);
            return;
        }
#endif
        PlotOctants(nx, ny, i, j, corner, coverage);
    }

    // The offsets i of the span at j from the centre, i >= j, covered whole and written eight
    // ways as PlotOctants writes them: as runs along the two rows at +-j and down the two
    // columns at +-j, where the eight mirrors are distinct pixels. The few offsets that are
    // their own mirrors (on an axis or the diagonal) go through PlotOctants.
    void FillOctants(int nx, int ny, int j, Span offsets, bool corner) const
    {
        if (!corner && j == 0) {
            for (int i = offsets.x0; i < offsets.x1; ++i)
                PlotOctants(nx, ny, i, j, corner, 255);
            return;
        }
        if (offsets.x0 == j)
            PlotOctants(nx, ny, offsets.x0++, j, corner, 255);
        if (offsets.IsEmpty())
            return;
        const int shift = corner ? 1 : 0;
        const int count = offsets.x1 - offsets.x0;
        for (const int y : {ny + shift + j, ny - j}) {
            quint32* row = target.Row(y);
            FillPixels(row + nx + shift + offsets.x0, count, color);
            FillPixels(row + nx - offsets.x1 + 1, count, color);
        }
        for (int i = offsets.x0; i < offsets.x1; ++i) {
            quint32* below = target.Row(ny + shift + i);
            quint32* above = target.Row(ny - i);
            below[nx + shift + j] = color;
            below[nx - j] = color;
            above[nx + shift + j] = color;
            above[nx - j] = color;
        }
    }

    const RasterTarget& target;
    quint32 color;
    double halfWidth;
    bool antialiased;
};

// The painter draws pens thinner than two pixels lighter than the area they cover; its picture
// is the one to keep for those. A pen that covers some pixels whole also keeps the zones of a
// row in order.
bool IsWideEnough(double penWidth)
{
    return penWidth >= 2.0 && std::isfinite(penWidth);
}

}  // namespace

bool DrawEllipsesDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                        const std::vector<EllipseFigure>& figures)
{
    PixelSpace space{};
    if (!FindPixelSpace(painter, world, pen.color, space))
        return false;
    const double penWidth = pen.width * space.scale;
    if (!IsWideEnough(penWidth))
        return false;
    const auto drawable = [&](const EllipseFigure& f) {
        // A pen wider than the circle has no hole, which the band's two edges do not describe.
        return f.width == f.height && f.width * space.scale >= penWidth;
    };
    if (!std::all_of(figures.begin(), figures.end(), drawable))
        return false;
    const Band band(space, pen.color, penWidth, pen.antialiased);
    for (const EllipseFigure& f : figures) {
        const double mx = f.x + f.width / 2.0;
        const double my = f.y + f.height / 2.0;
        const double cx = space.toPixels.MapX(mx, my);
        const double cy = space.toPixels.MapY(mx, my);
        const double radius = f.width / 2.0 * space.scale;
        // On the grid: both coordinates on pixel centres, or both half a pixel off them.
        const double fx = cx - FloorToInt(cx);
        const double fy = cy - FloorToInt(cy);
        const bool onGrid = fx == fy && (fx == 0.0 || fx == 0.5);
        if (!onGrid || !band.DrawCircleOnGrid(cx, cy, radius))
            band.Draw(Circle(cx, cy, radius));
    }
    return true;
}

bool DrawRectangleDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen,
                         const GpRect& rect)
{
    PixelSpace space{};
    if (rect.Width <= 0 || rect.Height <= 0 || !FindPixelSpace(painter, world, pen.color, space))
        return false;
    const double penWidth = pen.width * space.scale;
    if (!IsWideEnough(penWidth))
        return false;
    const Band band(space, pen.color, penWidth, pen.antialiased);
    const double mx = rect.X + rect.Width / 2.0;
    const double my = rect.Y + rect.Height / 2.0;
    const Affine& m = space.toPixels;
    // The image of the rectangle's x axis; its y axis maps onto the perpendicular, mirrored or
    // not, which the distance does not tell apart.
    const double cx = m.MapX(mx, my);
    const double cy = m.MapY(mx, my);
    const double ux = m.m11 / space.scale;
    const double uy = m.m12 / space.scale;
    const double hx = rect.Width / 2.0 * space.scale;
    const double hy = rect.Height / 2.0 * space.scale;
    // Its sides along the pixels' rows and columns, the x axis onto either.
    if (uy == 0.0 && std::abs(ux) == 1.0 && band.DrawUpright(cx, cy, hx, hy))
        return true;
    if (ux == 0.0 && std::abs(uy) == 1.0 && band.DrawUpright(cx, cy, hy, hx))
        return true;
    band.Draw(Frame(cx, cy, ux, uy, hx, hy));
    return true;
}

namespace {

// The length of a pixel [c - 1/2, c + 1/2] that the interval [lo, hi] covers.
double Overlap(double c, double lo, double hi)
{
    return std::max(0.0, std::min(hi, c + 0.5) - std::max(lo, c - 0.5));
}

// Kept from line to line, up to KeptScratchBytes, so that a paint does not allocate for its
// dots: the shares of the pixels along a line and across it.
std::vector<double>& ScratchShares(int which)
{
    thread_local std::vector<double> shares[2];
    return shares[which];
}

// Once the line is drawn, what a line much longer than the program's took is given back.
void ReleaseLargeShares()
{
    if (DottedLineScratchBytes() <= KeptScratchBytes)
        return;
    for (int which : {0, 1})
        std::vector<double>().swap(ScratchShares(which));
}

// A dotted line's dots along its length, in pixels along the row or the column: dots and gaps
// `width` long, dot k centred on start + direction 2 k width, the line from low to high.
struct DotTrain {
    double start;
    double direction;
    double low;
    double high;
    double half;  // of a dot
    double period;
    bool antialiased;
};

// The shares along the line of the pixels p0..p1, into shares[0..p1 - p0]: worked out dot by dot,
// for the dots k whose places reach those pixels. Antialiased, a pixel takes the length of it
// that a dot covers; aliased, a pixel is in when its centre is.
void DotShares(const DotTrain& line, int p0, int p1, double* shares)
{
    std::fill(shares, shares + (p1 - p0 + 1), 0.0);
    const double t0 = std::min((p0 - 0.5 - line.start) * line.direction,
                               (p1 + 0.5 - line.start) * line.direction);
    const double t1 = std::max((p0 - 0.5 - line.start) * line.direction,
                               (p1 + 0.5 - line.start) * line.direction);
    const long long k0 =
        std::max(0LL, static_cast<long long>(std::floor((t0 - line.half) / line.period)));
    const long long k1 = static_cast<long long>(
        std::ceil((std::min(t1, line.high - line.low) + line.half) / line.period));
    for (long long k = k0; k <= k1; ++k) {
        const double place = line.start + line.direction * (static_cast<double>(k) * line.period);
        const double lo = std::max(place - line.half, line.low);
        const double hi = std::min(place + line.half, line.high);
        if (!(lo < hi))
            continue;
        if (line.antialiased) {
            for (int a = std::max(p0, CeilToInt(lo - 0.5)); a <= std::min(p1, FloorToInt(hi + 0.5));
                 ++a)
                shares[a - p0] = Overlap(a, lo, hi);
        } else {
            // Centres in [lo, hi), with the line's far end closed.
            const int last = hi == line.high ? FloorToInt(hi) : CeilToInt(hi) - 1;
            for (int a = std::max(p0, CeilToInt(lo)); a <= std::min(p1, last); ++a)
                shares[a - p0] = 1.0;
        }
    }
}

// After how many pixels the shares along the line repeat, bit for bit, away from its ends; 0
// where they need not. With the start and the dots' halves multiples of 2^-20, every place, dot
// end and pixel side is a multiple of 2^-20 below 2^32 in size, which a double holds exactly:
// each share is then worked out without rounding, and dots a whole number of pixels farther on
// give their pixels the same shares.
int RepeatPixels(const DotTrain& line)
{
    const auto onGrid = [](double v) {
        const double units = v * 0x1p20;
        return units == std::floor(units);
    };
    if (!onGrid(line.start) || !onGrid(line.half))
        return 0;
    for (int dots = 1; dots <= 4; dots *= 2) {
        const double pixels = line.period * dots;
        if (pixels > MaxRepeat)
            return 0;
        if (pixels == std::floor(pixels))
            return static_cast<int>(pixels);
    }
    return 0;
}

// The coverages of one repeat of a line down a column: its rows times its pixels across.
constexpr int MaxRepeatCells = MaxRepeat * (MaxRepeat / 2 + 2);

// A dotted line along a row or a column of the image on a screen whose pixels are smaller than
// the painter's: the pen, its dots and its gaps are each `width` image pixels, the first dot
// centred on the start, the line cut flat at both ends. Each pixel takes the share of its
// square that dots cover, across times along; aliased, a pixel is in when its centre is. The
// gaps are as long as the dots and at least a pixel, so no pixel meets two dots. The shares
// along the line are worked out once for all the rows it crosses: dot by dot near its ends, and
// between them, where they repeat, for one stretch that the pixels' coverages repeat.
void DrawScaledDottedLine(const RasterTarget& target, const StrokeStyle& pen, double width,
                          bool horizontal, double across, double start, double end)
{
    const QRect& clip = target.clip;
    const double half = width / 2.0;
    const double low = std::min(start, end);
    const double high = std::max(start, end);
    const int along0 = std::max(horizontal ? clip.left() : clip.top(), CeilToInt(low - 0.5));
    const int along1 = std::min(horizontal ? clip.right() : clip.bottom(), FloorToInt(high + 0.5));
    int cross0 = std::max(horizontal ? clip.top() : clip.left(), CeilToInt(across - half - 0.5));
    int cross1 =
        std::min(horizontal ? clip.bottom() : clip.right(), FloorToInt(across + half + 0.5));
    if (along0 > along1 || cross0 > cross1)
        return;

    const auto crossShare = [&](int c) {
        return pen.antialiased ? Overlap(c, across - half, across + half)
                               : (across - half <= c && c < across + half ? 1.0 : 0.0);
    };
    // Only the rows or columns that the line covers.
    while (cross0 <= cross1 && !(crossShare(cross0) > 0.0))
        ++cross0;
    while (cross0 <= cross1 && !(crossShare(cross1) > 0.0))
        --cross1;
    if (cross0 > cross1)
        return;
    std::vector<double>& crossing = ScratchShares(1);
    crossing.resize(static_cast<std::size_t>(cross1 - cross0) + 1);
    for (int c = cross0; c <= cross1; ++c)
        crossing[static_cast<std::size_t>(c - cross0)] = crossShare(c);
    const int crossCount = cross1 - cross0 + 1;

    // The pixels middle0..middle1 lie a dot's length and more from either end, so that every
    // dot that reaches them is whole.
    const DotTrain line{.start = start,
                        .direction = end >= start ? 1.0 : -1.0,
                        .low = low,
                        .high = high,
                        .half = half,
                        .period = 2.0 * width,
                        .antialiased = pen.antialiased};
    const int repeat = RepeatPixels(line);
    int middle0 = std::max(along0, CeilToInt(low + 0.5 + width));
    int middle1 = std::min(along1, FloorToInt(high - 0.5 - width));
    // A pen of width w is at most w + 2 pixels across and repeats after 2 w pixels or more, so
    // that the coverages of a repeat down a column fit in MaxRepeatCells.
    if (repeat == 0 || middle1 - middle0 + 1 < 2 * repeat || repeat * crossCount > MaxRepeatCells) {
        middle0 = along1 + 1;
        middle1 = along1;
    }
    const int headCount = middle0 - along0;
    const int tailCount = along1 - middle1;
    const int middleCount = middle1 - middle0 + 1;

    // The shares of the pixels before the middle and of its first repeat, which follow them,
    // then of those after it.
    const int patternCount = middleCount > 0 ? repeat : 0;
    std::vector<double>& along = ScratchShares(0);
    const int sharesCount = headCount + patternCount + tailCount;
    along.resize(static_cast<std::size_t>(sharesCount));
    double* const head = along.data();
    double* const pattern = head + headCount;
    double* const tail = pattern + patternCount;
    if (headCount + patternCount > 0)
        DotShares(line, along0, middle0 + patternCount - 1, head);
    if (tailCount > 0)
        DotShares(line, middle1 + 1, along1, tail);

    // Each pixel's coverage is its share along times its share across, rounded as BlendShares
    // rounds it.
    const auto coverage = [](double share, double factor) {
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        return static_cast<int>(share * factor * 255.0 + 0.5);
    };
    const quint32 color = pen.color;
    if (horizontal) {
        for (int c = 0; c < crossCount; ++c) {
            const double factor = crossing[static_cast<std::size_t>(c)];
            quint32* row = target.Row(cross0 + c);
            BlendShares(row + along0, 1, head, factor, headCount, color);
            if (middleCount > 0) {
                int repeated[MaxRepeat];
                for (int k = 0; k < repeat; ++k)
                    repeated[k] = coverage(pattern[k], factor);
                BlendRepeating(row + middle0, repeated, repeat, middleCount, color);
            }
            BlendShares(row + middle1 + 1, 1, tail, factor, tailCount, color);
        }
        return;
    }
    // Down a column the ends go down each column, so that the few pixels of a row do not take a
    // call each, and the middle goes row by row, each row of it a short run.
    const qsizetype down = target.stride / qsizetype{sizeof(quint32)};
    for (int c = 0; c < crossCount; ++c) {
        const double factor = crossing[static_cast<std::size_t>(c)];
        if (headCount > 0)
            BlendShares(target.Row(along0) + cross0 + c, down, head, factor, headCount, color);
        if (tailCount > 0)
            BlendShares(target.Row(middle1 + 1) + cross0 + c, down, tail, factor, tailCount, color);
    }
    if (middleCount > 0) {
        int repeated[MaxRepeatCells];
        for (int k = 0; k < repeat; ++k)
            for (int c = 0; c < crossCount; ++c)
                repeated[k * crossCount + c] =
                    coverage(pattern[k], crossing[static_cast<std::size_t>(c)]);
        BlendRepeatingBlocks(target.Row(middle0) + cross0, down, crossCount, repeated, repeat,
                             middleCount, color);
    }
}

}  // namespace

std::size_t DottedLineScratchBytes()
{
    return (ScratchShares(0).capacity() + ScratchShares(1).capacity()) * sizeof(double);
}

bool DrawDottedLineDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen, double x1,
                          double y1, double x2, double y2)
{
    PixelSpace space{};
    if (!FindPixelSpace(painter, world, pen.color, space) || pen.width != 1.0)
        return false;
    const double px1 = space.toPixels.MapX(x1, y1);
    const double py1 = space.toPixels.MapY(x1, y1);
    const double px2 = space.toPixels.MapX(x2, y2);
    const double py2 = space.toPixels.MapY(x2, y2);
    // Farther out, the whole pixels that the steps below take would be clamped, and the dots
    // moved; the painter draws such a line.
    for (double v : {px1, py1, px2, py2})
        if (!(std::abs(v) <= PixelLimit))
            return false;
    if ((px1 != px2) == (py1 != py2))
        return false;  // slanted, or no length
    const bool onCentres = space.toPixels.IsIdentityLinear() && px1 == std::floor(px1)
        && py1 == std::floor(py1) && px2 == std::floor(px2) && py2 == std::floor(py2);
    if (!onCentres) {
        // Only along the image's rows and columns, and only for a pen at least a pixel wide:
        // the painter draws thinner lines as hairlines that keep every dot, where the pen's own
        // area could miss the pixel centres.
        const Affine& m = space.toPixels;
        const double width = pen.width * space.scale;
        if (m.m12 != 0.0 || m.m21 != 0.0 || !(width >= 1.0))
            return false;
        const bool horizontal = py1 == py2;
        DrawScaledDottedLine(space.target, pen, width, horizontal, horizontal ? py1 : px1,
                             horizontal ? px1 : py1, horizontal ? px2 : py2);
        ReleaseLargeShares();
        return true;
    }

    const long long startX = static_cast<long long>(px1);
    const long long startY = static_cast<long long>(py1);
    const int stepX = px2 > px1 ? 1 : px2 < px1 ? -1 : 0;
    const int stepY = py2 > py1 ? 1 : py2 < py1 ? -1 : 0;
    const auto length = static_cast<long long>(std::abs(px2 - px1) + std::abs(py2 - py1));
    const RasterTarget& target = space.target;

    // The steps k from the start whose pixels lie in the clip, so that a long line costs only
    // what the image shows.
    long long first = 0;
    long long last = length;
    const auto narrow = [&](long long start, int step, int low, int high) {
        if (step == 0) {
            if (start < low || start > high)
                last = -1;
            return;
        }
        first = std::max(first, step > 0 ? low - start : start - high);
        last = std::min(last, step > 0 ? high - start : start - low);
    };
    narrow(startX, stepX, target.clip.left(), target.clip.right());
    narrow(startY, stepY, target.clip.top(), target.clip.bottom());

    // Dots and gaps of one pixel with the first dot centred on the start: every second pixel
    // from the start is covered whole, except that the line's flat ends cut the dots there in
    // half. Aliased, the half dot at the start keeps its pixel, whose centre it holds.
    const quint32 color = pen.color;
    const auto place = [&](long long k) {
        const auto x = static_cast<int>(startX + k * stepX);
        const auto y = static_cast<int>(startY + k * stepY);
        // The steps were narrowed to the clip's.
        Q_ASSERT(target.clip.contains(x, y));
        return target.Row(y) + x;
    };
    const auto drawEnd = [&](long long k) {
        if (k < first || k > last || k % 2 != 0)
            return;
        quint32& pixel = *place(k);
        if (pen.antialiased)
            pixel = Blend(pixel, color, 128);
        else if (k == 0)
            pixel = color;
    };
    // The whole dots between the ends, two steps apart through the image.
    const long long from = std::max(first + (first & 1), 2LL);
    const long long to = std::min(last, length - 1);
    if (from <= to) {
        const qsizetype twoSteps =
            2 * (stepX + stepY * (target.stride / qsizetype{sizeof(quint32)}));
        quint32* const pixels = place(from);
        const long long dots = (to - from) / 2 + 1;
        for (long long dot = 0; dot < dots; ++dot)
            pixels[dot * twoSteps] = color;
    }
    drawEnd(0);
    drawEnd(length);
    return true;
}
