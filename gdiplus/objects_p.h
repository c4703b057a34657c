// SPDX-License-Identifier: MIT
#pragma once

// The objects behind the flat API's handles.

#include <QPainterPath>
#include <QPen>

#include <cstddef>
#include <vector>

#include "gdiplus/affine_p.h"
#include "gdiplus/diagnostics.h"
#include "gdiplus/gdiplus.h"

GdiplusObjectCounts& LiveObjectCounts();

// The most that a thread's scratch buffers keep from one drawing call to the next. The
// program's paints need a few kilobytes and allocate nothing after the first; what a far
// larger call took (a region of many thousand steps, a dotted line across a huge image) is
// given back once it is done.
constexpr std::size_t KeptScratchBytes = std::size_t{64} * 1024;

// Keeps the live count of one kind of object.
template <int GdiplusObjectCounts::* Kind>
struct LiveObject {
    LiveObject() { ++(LiveObjectCounts().*Kind); }
    LiveObject(const LiveObject&) : LiveObject() {}
    LiveObject& operator=(const LiveObject&) = default;
    ~LiveObject() { --(LiveObjectCounts().*Kind); }
};

// The ellipse inscribed in the rectangle (x, y, width, height): one closed figure of a path.
struct EllipseFigure {
    double x;
    double y;
    double width;
    double height;
};

struct GpMatrix : LiveObject<&GdiplusObjectCounts::Matrices> {
    Affine affine;

    Status Prepend(const Affine& operation);
};

struct GpPen : LiveObject<&GdiplusObjectCounts::Pens> {
    explicit GpPen(ARGB color, REAL width);

    void SetWidth(REAL width);
    void SetDashStyle(DashStyle style);
    // Made when the painter first needs it: the direct drawing of outlines does without.
    const QPen& QtPen() const;
    REAL Width() const { return width; }
    ARGB Color() const { return color; }
    DashStyle Dash() const { return dashStyle; }

private:
    ARGB color;
    REAL width;
    DashStyle dashStyle = DashStyleSolid;
    mutable QPen qtPen;
    mutable bool qtPenCurrent = false;
};

struct SolidFill final : GpSolidFill, LiveObject<&GdiplusObjectCounts::Brushes> {
    explicit SolidFill(ARGB fillColor) : color(fillColor) {}
    ARGB color;
};

// Its figures fill even-odd, in the one fill mode that GdipCreatePath takes.
struct GpPath : LiveObject<&GdiplusObjectCounts::Paths> {
    void AddEllipse(const EllipseFigure& figure);
    Status WorldBounds(GpRect& bounds, const Affine& matrix, REAL penWidth) const;
    const QPainterPath& Outline() const;

    std::vector<EllipseFigure> figures;

private:
    mutable QPainterPath outline;
    mutable bool outlineCurrent = true;
};

// A region is held as geometry, never as pixels: a base shape followed by combinations with
// integer rectangles, each operand with its own matrix. It is evaluated only where it is filled.
struct RegionStep {
    CombineMode mode;
    GpRect rect;
    Affine matrix;
};

struct GpRegion : LiveObject<&GdiplusObjectCounts::Regions> {
    // Each makes the region its base alone, with no matrix and no step.
    void InitFromPath(const GpPath& path);
    void InitFromRect(const GpRect& rect);
    void Combine(const GpRect& rect, CombineMode mode);
    Status Transform(const Affine& matrix);
    // Whether the region is nothing as it stands, with no step to evaluate.
    bool IsKnownEmpty() const;

    // The base: the path's figures filled even-odd, or an integer rectangle when there are none
    // and baseIsRect is set.
    std::vector<EllipseFigure> baseFigures;
    bool baseIsRect = false;
    GpRect baseRect{};
    Affine baseMatrix;
    std::vector<RegionStep> steps;

private:
    void InitBase(std::vector<EllipseFigure> figures, bool isRect, const GpRect& rect);
};

struct GpGraphics : LiveObject<&GdiplusObjectCounts::Graphics> {
    explicit GpGraphics(QPainter& target) : painter(&target) {}

    Status FillRegion(const SolidFill& brush, const GpRegion& region);
    Status DrawPath(const GpPen& pen, const GpPath& path);
    Status DrawRectangle(const GpPen& pen, INT x, INT y, INT width, INT height);
    Status DrawLine(const GpPen& pen, REAL x1, REAL y1, REAL x2, REAL y2);

    QPainter* painter;
    Affine world;
    SmoothingMode smoothing = SmoothingModeDefault;
};
