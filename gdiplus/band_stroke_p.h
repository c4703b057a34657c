// SPDX-License-Identifier: MIT
#pragma once

// The band stroker: a shape's pen drawn straight into a 32-bit image, in the band about its
// centre curve. Band is shared by the files of its strategies, each of which defines its own
// members: the general way through the zones of each row (band_stroke.cpp), the circle on the
// pixel grid (circle_on_grid.cpp) and the upright rectangle (upright_rectangle.cpp). The entry
// points that choose among them are in direct_stroke.cpp.

#include <algorithm>
#include <cmath>

#include "gdiplus/affine_p.h"
#include "gdiplus/band_p.h"
#include "gdiplus/gdiplus.h"
#include "gdiplus/pixel_blend_p.h"
#include "gdiplus/raster_target_p.h"
#include "gdiplus/span_p.h"
#include "gdiplus/vector_p.h"

class QPainter;

// Where the shapes are placed: integer coordinates are the centres of the image's pixels, so
// pixel (i, j) is the point (i, j) here.
struct PixelSpace {
    RasterTarget target;
    Affine toPixels;
    double scale;  // lengths in world units times scale are lengths in pixels
};

// The pixel space of a raster target under the world transform, for an opaque colour; false
// where the painter must draw instead: another target, or a transform that is not a similarity.
bool FindPixelSpace(QPainter& painter, const Affine& world, ARGB color, PixelSpace& space);

// The share of a pixel on the inner side of a straight edge at the signed distance t from the
// pixel's centre (positive inside): a ramp across one pixel. Exact for an edge along the
// pixels' sides, and off the exact area by less than 0.05 for an edge at any other angle.
inline double EdgeCoverage(double t)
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
        : target(space.target),
          color(color),
          halfWidth(penWidth / 2.0),
          antialiased(antialiased),
          vector(VectorTaken())
    {
        Q_ASSERT(halfWidth >= 1.0);
    }

    // The general way, row by row through the zones (band_stroke.cpp); for a Circle and a Frame.
    template <typename Shape>
    void Draw(const Shape& shape) const;

    // A circle about a pixel centre or corner, inside the clip (circle_on_grid.cpp).
    bool DrawCircleOnGrid(double cx, double cy, double radius) const;

    // A rectangle with its sides along the pixel rows and columns (upright_rectangle.cpp).
    bool DrawUpright(double cx, double cy, double columnHalf, double rowHalf) const;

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

    // circle_on_grid.cpp
    Span WholeOffsets(double radius, double dy, double h, int i0, int i1) const;
    void Plot(int x, int y, int coverage) const;
    void PlotOctants(int nx, int ny, int i, int j, bool corner, int coverage) const;
    void BlendOctants(int nx, int ny, int i, int j, bool corner, int coverage) const;
    void FillOctants(int nx, int ny, int j, Span offsets, bool corner) const;

    // upright_rectangle.cpp
    void PaintRun(quint32* row, const Span& span, int coverage) const;
    Span Clipped(const Span& span) const;

    // band_stroke.cpp, and their vector kernels in band_sse2_p.h
#if GDIPLUS_VECTOR
    template <typename Weigh>
    bool DrawAcrossHole(const ChordEnds& ends, int y, const Span& columns, Weigh& weigh) const;
    static __m128d Abs(__m128d v);
    static __m128i CoveragesAt(__m128d distance, double halfWidth, bool antialiased);
    void BlendDistinctOctants(int nx, int ny, int i, int j, bool corner, int coverage) const;
#endif
    template <typename Visit>
    static void Between(const Span& outer, const Span& inner, const Span& columns, Visit&& visit);
    void Fill(quint32* row, const Span& outer, const Span& inner, const Span& columns) const;
    template <typename Shape>
    class Weighing;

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

    const RasterTarget& target;
    quint32 color;
    double halfWidth;
    bool antialiased;
    bool vector;  // the vector kernels, asked for once a stroke (FastPath::Vector)
};

// The pixels that are weighed one by one: gathered from the zones of the shape's rows, which at
// the sides of a shape are a pixel or two each, so that their distances, coverages and blends go
// four at a time where the vector kernels are there (band_sse2_p.h), lane by lane the same
// doubles and the same blend as one at a time. No pixel is gathered twice, and none that a row's
// fill writes, so the order of the blends does not matter.
template <typename Shape>
class Band::Weighing
{
public:
    // With vector, the kernels gather and weigh (FastPath::Vector, which the caller asks).
    Weighing(const Band& band, const Shape& shape, bool vector)
        : band(band), shape(shape), vector(vector)
    {
        Q_UNUSED(this->vector);
    }

    void Add(int y, const Span& span)
    {
#if GDIPLUS_VECTOR
        if (vector) {
            AddFours(y, span);
            return;
        }
#endif
        for (int x = span.x0; x < span.x1; ++x) {
            if (count == Capacity)
                Finish();
            xs[count] = x;
            ys[count++] = y;
        }
    }

#if GDIPLUS_VECTOR
    // Add of four spans of row y, lane k of from up to lane k of to, none of them reversed.
    void AddFour(int y, __m128i from, __m128i to);
#endif

    // Weighs what has been gathered.
    void Finish()
    {
#if GDIPLUS_VECTOR
        if (vector) {
            WeighFours();
            count = 0;
            return;
        }
#endif
        const RasterTarget& image = band.target;
        for (int k = 0; k < count; ++k) {
            quint32& pixel = image.Row(ys[k])[xs[k]];
            pixel = Blend(pixel, band.color, band.CoverageAt(shape.DistanceAt(xs[k], ys[k])));
        }
        count = 0;
    }

private:
    static constexpr int Capacity = 128;

#if GDIPLUS_VECTOR
    // Add four pixels at a time: the last four may run past the span, into the slack of xs and
    // ys, and only those in it are counted.
    void AddFours(int y, const Span& span);
    // Finish four pixels at a time.
    void WeighFours();
    // The pixels from lane 0 of first on, along the row in every lane of row: four lanes
    // stored each way, of which the first pixels are counted. The caller leaves room for
    // the four.
    void GatherFour(__m128i first, __m128i row, int pixels);
#endif

    const Band& band;
    Shape shape;
    bool vector;
    // Written before they are read, as count says; cleared once a stroke all the same.
    alignas(16) int xs[Capacity + 3]{};
    alignas(16) int ys[Capacity + 3]{};
    int count = 0;
};
