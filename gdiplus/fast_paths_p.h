// SPDX-License-Identifier: MIT
#pragma once

// Every shortcut the graphics layer takes past its general path, in one table. A path is taken
// only through Taken(), which knows only the paths listed here, and any of them can be switched
// off for a run by naming it in the environment:
//
//   GDIPLUS_FAST_PATHS_OFF="stroke-upright,vector"   or   GDIPLUS_FAST_PATHS_OFF=all
//
// With a path off its callers take the way it shortcuts, which is either the general path
// itself, giving the same pixels bit for bit, or the painter, whose picture the plain reference
// in the tests bounds as it bounds the path's own.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

enum class FastPath : std::uint8_t {
    FillDirect,
    FillUsualRow,
    FillPruning,
    FillSingleSpans,
    StrokeDirect,
    StrokeCircleOnGrid,
    StrokeUpright,
    StrokeAcrossHole,
    DottedDirect,
    DottedRepeat,
    Vector,
};

// What a path promises of its pixels.
enum class Promise : std::uint8_t {
    SameAsGeneral,  // bit for bit the pixels of the way it shortcuts
    NearReference,  // within the stated bound of the plain reference, as the painter is
};

struct FastPathRow {
    FastPath path;
    std::string_view name;      // as the switch spells it
    std::string_view when;      // when it applies
    std::string_view function;  // where it is taken
    Promise promise;
    std::string_view bound;      // how far from the reference, for NearReference
    std::string_view test;       // the test that holds it to its promise
    std::string_view benchmark;  // a benchmark row where switching it off costs 5 % or more
};

// clang-format off
inline constexpr std::array FastPaths{
    FastPathRow{FastPath::FillDirect, "fill-direct",
        "an opaque brush on a raster target (a 32-bit image, one clip rectangle, a similarity)",
        "FillRegionRows (region_fill.cpp)", Promise::NearReference,
        "the reference at every pixel centre, at any scale",
        "tst_gdiplus_differential (pathsHoldToTheReference)", "fill/figures/100"},
    FastPathRow{FastPath::FillUsualRow, "fill-usual-row",
        "one rectangle or one ellipse, and at most one combine step",
        "RegionRows::EachRow, RegionRows::Row (region_fill.cpp)", Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame)", "fill/steps/1000"},
    FastPathRow{FastPath::FillPruning, "fill-pruning",
        "a combine step that the matrices make empty, whole or mergeable",
        "RegionRows::Append (region_fill.cpp)", Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame)", "fill/varied-steps/100000"},
    FastPathRow{FastPath::FillSingleSpans, "fill-single-spans",
        "a row of one span or none so far, combined with a rectangle's span or none",
        "RegionRows::GeneralRow, CombineSpans (region_fill.cpp)", Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame)", "fill/turned-steps/1000"},
    FastPathRow{FastPath::StrokeDirect, "stroke-direct",
        "a solid opaque pen of 2 device pixels or more on a raster target; circles no narrower "
        "than the pen",
        "DrawEllipsesDirect, DrawRectangleDirect (direct_stroke.cpp)", Promise::NearReference,
        "the distance ramp to the level: edges within 12 levels of the exact area, the "
        "rectangle's mitred corners within 69",
        "tst_gdiplus_differential (pathsHoldToTheReference)", "ours/324x236@2/3/30/1"},
    FastPathRow{FastPath::StrokeCircleOnGrid, "stroke-circle-on-grid",
        "a circle about a pixel centre or corner, inside the clip",
        "Band::DrawCircleOnGrid (circle_on_grid.cpp)", Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame)", "ours/324x236/3/0/0"},
    FastPathRow{FastPath::StrokeUpright, "stroke-upright",
        "a rectangle with its sides along the pixel rows and columns",
        "DrawRectangleDirect (direct_stroke.cpp), for Band::DrawUpright (upright_rectangle.cpp)",
        Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame)", "ours/324x236/3/0/0"},
    FastPathRow{FastPath::StrokeAcrossHole, "stroke-across-hole",
        "a row of the band that crosses the pen on both sides of its hole, inside the clip",
        "Band::Draw (band_stroke.cpp), for Band::DrawAcrossHole (band_sse2_p.h)",
        Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame)", "ours/324x236/3/30/1"},
    FastPathRow{FastPath::DottedDirect, "dotted-direct",
        "a dotted line along a row or a column on a raster target, a device pixel wide or more",
        "DrawDottedLineDirect (dotted_line.cpp)", Promise::NearReference,
        "the exact area of the dots",
        "tst_gdiplus_differential (pathsHoldToTheReference)", "ours/324x236@1.5/3/0/1"},
    FastPathRow{FastPath::DottedRepeat, "dotted-repeat",
        "a scaled dotted line whose start and dots are multiples of 2^-20",
        "RepeatPixels (dotted_line.cpp)", Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame)", "ours/324x236@1.5/2/30/0"},
    FastPathRow{FastPath::Vector, "vector",
        "a processor with SSE2, in a build with the vector code",
        "Band::Band (band_stroke_p.h), WriteRows (region_fill.cpp), BlendShares, BlendRepeating, "
        "BlendRepeatingBlocks (pixel_blend.cpp), through VectorTaken (pixel_blend_p.h), for the "
        "*_sse2 kernels", Promise::SameAsGeneral, {},
        "tst_gdiplus_differential (pathsOffDrawTheSame), gdiplus_scalar_build",
        "ours/324x236@1.5/0/30/1"},
};
// clang-format on

namespace fast_paths_detail {

constexpr bool InOrder()
{
    for (std::size_t k = 0; k < FastPaths.size(); ++k) {
        if (static_cast<std::size_t>(FastPaths[k].path) != k)
            return false;
    }
    return true;
}
static_assert(InOrder(), "FastPaths lists every path once, in the order of the enum");
static_assert(FastPaths.size() == static_cast<std::size_t>(FastPath::Vector) + 1);

// Bit k set: path k is off. Read from the environment when the layer starts.
extern std::atomic<std::uint32_t> offMask;
// How often each path was let through, for the tests to see that their cases reach it.
extern std::array<std::atomic<unsigned>, FastPaths.size()> uses;

}  // namespace fast_paths_detail

// Whether the path may be taken, asked where the path would be taken. Cheap enough for a call
// or a row, not for a pixel.
inline bool Taken(FastPath path)
{
    const auto k = static_cast<unsigned>(path);
    if ((fast_paths_detail::offMask.load(std::memory_order_relaxed) & (std::uint32_t{1} << k)) != 0)
        return false;
    // A count for the tests, not a lock: a load and a store, which cost what a plain increment
    // costs; the drawing threads of a test are one.
    std::atomic<unsigned>& uses = fast_paths_detail::uses[k];
    uses.store(uses.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

// How often Taken let the path through since the last reset.
unsigned FastPathUses(FastPath path);
void ResetFastPathUses();

// The mask for a list of names, separated by commas or blanks; "all" names every path and an
// empty list none. An unknown name leaves the mask alone and says which it was.
bool ParseFastPathsOff(std::string_view names, std::uint32_t& mask, std::string& error);

// Sets the paths that are off from GDIPLUS_FAST_PATHS_OFF. A value that names a path not in
// the table switches nothing off and is reported once on standard error.
void ReadFastPathsOff();

// For tests and benchmarks: switch paths off by name, as the environment would.
bool SetFastPathsOff(std::string_view names, std::string& error);
