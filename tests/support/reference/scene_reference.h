// SPDX-License-Identifier: MIT
#pragma once

// A slow, plain drawing of the region scene that the graphics layer's fast and general paths
// are held to. It shares no code with the layer: it decides every pixel on its own, from the
// scene's geometry alone.
//
// All of it works in the image's pixel-centre space, where the centre of pixel (i, j) is the
// point (i, j) and the pixel is the square [i - 1/2, i + 1/2] x [j - 1/2, j + 1/2].
//
// - The fill is aliased: a pixel takes the brush's colour when its centre lies in the region, on
//   a row's half-open interval [left, right), and an edge holds the rows from its upper end up
//   to but not including its lower end (the top-left rule). Centres are tested against the
//   mapped shapes with long doubles, in which every quantity of a quarter turn at the scales of
//   a screen (dyadic) is exact; at any other angle a centre closer to a boundary than TieBand is
//   a tie that the matrix's own rounding decides, and either colour is right there.
// - The outlines and the dotted lines cover each pixel by the exact area of the pen's shape
//   within the pixel's square: an annulus for the circle, a frame between two rectangles (mitred
//   corners) for the rectangle, axis-aligned dots for the centre lines. The area is rounded to
//   0..255 and blended over the pixel as the raster engine blends an opaque colour.
// - Beside the exact area, the outlines' weights by the distance ramp that the layer's direct
//   strokes promise (EllipseRampWeight), worked out plainly from each centre's distance.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include <array>
#include <utility>

namespace reference {

// How close to a boundary a pixel centre may come, in image pixels, before the rounding of a
// turned matrix (about 1e-13 of a pixel here) could decide which side it is on.
constexpr long double TieBand = 1e-7L;

struct Scene {
    int Width = 0;
    int Height = 0;
    int RotateAngle = 0;
    int RegionCombine = 0;
    bool IsAllObject = false;
    double PenWidth = 3;  // of the two outlines, in the scene's units; the program's is 3
};

// How the panel's logical pixels reach the image: Qt's logical point q lands on the image's
// point Scale * (q + Offset), and only the image's pixels in Clip are drawn.
struct Device {
    double Scale = 1.0;
    QPoint Offset;  // of the panel in the image, in logical pixels
    QRegion Clip;   // in image pixels
    QSize Size;     // of the image
};

enum Part : unsigned {
    FillPart = 1,
    EllipseOutlinePart = 2,
    RectangleOutlinePart = 4,
    CentreLinesPart = 8,
    AllParts = 15,
};

// A map from the scene's coordinates (integer coordinates on the panel's pixel centres) into the
// image's pixel-centre space, as the row-vector matrices of the flat API compose.
struct Map {
    long double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    QPointF Apply(long double x, long double y) const;
    long double ApplyX(long double x, long double y) const { return x * m11 + y * m21 + dx; }
    long double ApplyY(long double x, long double y) const { return x * m12 + y * m22 + dy; }
};

// The turn by the angle about (cx, cy), followed by the device's scale and move.
Map SceneMap(const Scene& scene, const Device& device, bool turned);
// Whether the turn is exact: a multiple of 90 degrees.
bool QuarterTurn(int angle);

enum class Verdict { Out, In, Tie };

// A convex quadrilateral's corners in order round it, in pixel-centre space.
using Quad = std::array<QPointF, 4>;
struct Point {
    long double x;
    long double y;
};
using ExactQuad = std::array<Point, 4>;

// Whether the centre (i, j) is in the quadrilateral by the top-left rule; band is the tie band.
Verdict InQuad(const ExactQuad& quad, int i, int j, long double band);
// Whether the centre (i, j) is in the circle by the top-left rule.
Verdict InCircle(Point centre, long double radius, int i, int j, long double band);

// The area of the square [x0, x1] x [y0, y1] that the disc covers.
double DiscBoxArea(double cx, double cy, double r, double x0, double y0, double x1, double y1);
// The area of the square [x0, x1] x [y0, y1] that the convex quadrilateral covers.
double QuadBoxArea(const Quad& quad, double x0, double y0, double x1, double y1);

// The share (0..1) of pixel (i, j) that each of the scene's strokes covers.
double EllipseOutlineCoverage(const Scene& scene, const Device& device, int i, int j);
double RectangleOutlineCoverage(const Scene& scene, const Device& device, int i, int j);
double CentreLineCoverage(const Scene& scene, const Device& device, Qt::Orientation line, int i,
                          int j);

// The weight (0..255) that the distance ramp gives pixel (i, j) of the outline, and whether the
// rounding of that weight is a tie. The ramp is the coverage that the layer's direct strokes
// promise: with d the signed distance of the pixel's centre from the outline's centre curve and
// E(t) = clamp(t + 1/2, 0, 1), a pen of width w covers E(w/2 - |d|) + E(w/2 + |d|) - 1, rounded
// to the nearest 1/255; the rectangle's distance is max(|u| - hx, |v| - hy) along its sides. It
// is the exact area along an upright edge and off it elsewhere, most at corners.
std::pair<int, bool> EllipseRampWeight(const Scene& scene, const Device& device, int i, int j);
std::pair<int, bool> RectangleRampWeight(const Scene& scene, const Device& device, int i, int j);

// A coverage as the 0..255 weight that is blended.
int Weight(double coverage);
// Whether that weight is a tie: the coverage lies within a hair of halfway between two weights,
// where the layer's doubles and the reference's may round either way. Exactly halfway is a tie
// only at a scale that is no binary fraction (110 %): at a dyadic one both hold it exactly.
bool IsWeightTie(double coverage, bool dyadicScale);
// Whether the scale is a binary fraction (125 %, 175 %), in which the scene's places are exact.
bool IsDyadic(double scale);
// An opaque colour over the pixel with the weight, per channel (x / 255 rounded as the raster
// engine rounds it).
QRgb BlendOver(QRgb pixel, QRgb colour, int weight);

// The outer corners of the rectangle's outline in pixel-centre space (the mitres' tips), and
// the inner ones.
Quad RectangleOuterCorners(const Scene& scene, const Device& device);
Quad RectangleInnerCorners(const Scene& scene, const Device& device);

// How the fill's verdict at a pixel centre was reached, where it was not plain.
enum TieKind : uint {
    RoundingTie = 255,  // closer to a boundary than TieBand at a turn that is not exact
    OnCircle = 128,     // exactly on the circle, at an exact turn: the top-left rule decides
};

enum RampTie : uint { EllipseRampTie = 1, RectangleRampTie = 2 };
enum WeightTie : uint {
    EllipseWeightTie = 1,
    RectangleWeightTie = 2,
    HorizontalLineWeightTie = 4,
    VerticalLineWeightTie = 8,
};

struct Picture {
    QImage Image;  // Format_RGB32, white where nothing is drawn
    QImage Ties;   // Format_Grayscale8: 0, or the TieKind of the fill's verdict at that pixel

    int TieAt(int i, int j) const;
};

// The scene's parts, each on its own: the fill on a white image, and each stroke's weights
// (0..255, Format_Grayscale8) at every pixel.
struct Layers {
    QImage Fill;
    QImage Ties;
    QImage EllipseOutline;
    QImage RectangleOutline;
    QImage HorizontalLine;
    QImage VerticalLine;
    // The outlines' weights by the distance ramp, and where their rounding is a tie (RampTie).
    QImage EllipseRamp;
    QImage RectangleRamp;
    QImage RampTies;
    // Where a stroke's weight by the exact area is a tie (WeightTie).
    QImage WeightTies;

    int TieAt(int i, int j) const;
};
Layers DrawLayers(const Scene& scene, const Device& device);

// The parts of the scene drawn onto a white image of the device's size, in the scene's order.
Picture Draw(const Scene& scene, const Device& device, unsigned parts = AllParts);
QImage Compose(const Layers& layers, unsigned parts);

}  // namespace reference
