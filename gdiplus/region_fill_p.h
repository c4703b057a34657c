// SPDX-License-Identifier: MIT
#pragma once

// Fills a region by evaluating its geometry row by row at pixel centres: no mask and no path
// set operations, so every edge stays exact whatever the region's matrices are.

#include <QtGlobal>

#include <cstddef>
#include <vector>

#include "gdiplus/affine_p.h"
#include "gdiplus/gdiplus.h"
#include "gdiplus/span_p.h"

class QPainter;
struct GpRegion;

// Coordinates in the graphics object's pixel space: integer coordinates lie on pixel centres,
// pixel (i, j) covers [i - 0.5, i + 0.5] x [j - 0.5, j + 0.5].
struct PixelBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool IsEmpty() const { return !(left < right && top < bottom); }
};

// One region with every operand mapped through its matrix and the world transform, ready to
// give the spans of any row.
class RegionRows
{
public:
    void Prepare(const GpRegion& region, const Affine& world);

    // A box that holds every pixel centre of the region.
    const PixelBox& Bounds() const { return bounds; }

    // Spans a row needs at most: the size of each buffer that Row takes.
    int SpanCapacity() const { return spanCapacity; }

    // Writes the sorted, disjoint spans of row y within the columns [columnBegin, columnEnd) to
    // out and returns their count; a pixel is in when its centre is. work and operand are
    // scratch buffers of SpanCapacity() spans.
    int Row(int y, int columnBegin, int columnEnd, Span* out, Span* work, Span* operand) const;

    // Row for each of the rows top up to bottom in turn, handing write(y, spans, count) each;
    // with Row's usual way taken inline, for the fills in region_fill.cpp, which alone use it.
    template <typename Write>
    void EachRow(int top, int bottom, int columnBegin, int columnEnd, Span* out, Span* work,
                 Span* operand, Write write) const;

    // The memory kept for the next Prepare, and how to give it back once it is more than
    // limit: a region far larger than the program's should not hold its memory for good.
    std::size_t ScratchBytes() const;
    void ReleaseAbove(std::size_t limit);

private:
    // An ellipse turned into the quadratic of its inside along a row: with X = x - cx and
    // Y = y - cy, a point is inside when a X^2 + 2 b Y X + c Y^2 < 1.
    struct Ellipse {
        double cx;
        double cy;
        double a;
        double b;
        double c;
        double det;  // a c - b^2, which every row's discriminant takes
        double halfHeight;
        // L itself and det(L)^2, for the test of a centre on the ends of a row (OnEllipse).
        double l11;
        double l12;
        double l21;
        double l22;
        double detSquared;
    };
    // One edge of a rectangle as a row meets it: x = px + (y - py) slope.
    struct Edge {
        double px;
        double py;
        double slope;
    };
    // A rectangle's rows by bands: between two heights of corners a row crosses the same edges,
    // two on a rectangle with an inside. count bands (none when the corners leave a doubt, such
    // as a rectangle flattened to a line or a coordinate that is not finite), from top[k] up to
    // top[k + 1], with their edges.
    struct Bands {
        int count;
        double top[4];
        Edge edges[3][2];
    };
    struct Operand {
        CombineMode mode;  // how it joins what comes before it; unused for the base
        bool isRect;
        int firstEllipse;
        int ellipseCount;
        double px[4];  // a rectangle's corners in order round it
        double py[4];
        double slope[4];  // of the edge from corner k to the next: x per unit of y
        PixelBox bounds;
        GpRect rect;  // a rectangle's own, before the matrix
        Affine matrix;
    };

    // Adds a combine step's operand, leaving out what changes no row and merging what gives the
    // same rows as one operand; extent is a box that holds every pixel of the region before it.
    void Append(const Operand& operand, const PixelBox& extent);
    // An operand with no pixel in any row.
    static Operand Nothing();
    void AddEllipses(Operand& operand, const GpRegion& region, const Affine& matrix);
    void AddRect(Operand& operand, const GpRect& rect, const Affine& matrix);
    static void FindBands(const Operand& operand, Bands& bands);
    // The pixels of a rectangle or of one ellipse on row y within the columns; empty when none.
    static Span RectSpan(const Operand& operand, double y, int columnBegin, int columnEnd);
    // The same through the rectangle's bands.
    static Span BandSpan(const Operand& operand, const Bands& bands, double y, int columnBegin,
                         int columnEnd);
    static Span EllipseSpan(const Ellipse& e, double y, int columnBegin, int columnEnd);
    // Row for a region that is usual (below): one shape and at most one rectangle.
    int UsualRow(int y, int columnBegin, int columnEnd, Span* out) const;
    // Row for any region.
    int GeneralRow(int y, int columnBegin, int columnEnd, Span* out, Span* work,
                   Span* operand) const;
    // starts and ends are scratch buffers of one span per figure.
    int FiguresRow(const Operand& operand, double y, int columnBegin, int columnEnd, Span* out,
                   Span* starts, Span* ends) const;

    std::vector<Ellipse> ellipses;
    std::vector<Operand> operands;
    PixelBox bounds;
    int spanCapacity = 1;
    bool usual = false;  // a base of a rectangle or one ellipse, and at most one step after it
    // The bands of a usual region's rectangles, by operand: kept apart from the operands, which
    // a region of many steps runs through on every row.
    Bands usualBands[2] = {};
};

// Merges two span lists by a combine mode: Complement keeps what b has and a has not.
int CombineSpans(const Span* a, int aCount, const Span* b, int bCount, CombineMode mode, Span* out);

// Fills the region under the world transform, aliased, in the colour through the painter, whose
// user space has pixel (i, j) at [i, i + 1] x [j, j + 1]; rows is the scratch it is prepared in.
// On a high-density screen the painter's pixels are larger than the image's, and the fill is
// exact in the image's: a pixel is filled when its centre lies inside. The painter's state is
// left as it was.
void FillRegionRows(QPainter& painter, const GpRegion& region, const Affine& world,
                    RegionRows& rows, ARGB color);
