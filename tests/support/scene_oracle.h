// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QMetaType>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// The region scene worked out from its geometry alone, without running any drawing code, so
// that a picture from the panel, the render tool or another implementation can be judged
// against it.
//
// Coordinates are the panel's logical pixels: integer coordinates lie on their centres. At
// scale 1 the picture's pixel (i, j) is judged by the point (i, j); at another scale, as a
// high-density screen shows the panel, the picture holds device pixels, Scale to a logical pixel
// each way, and each is judged by its own centre mapped back. The oracle says nothing about
// pixels close to an edge, where rasterisation and antialiasing are free to differ; it only
// speaks where the answer is clear, within about a device pixel.

// A combine choice's name in a test's row or message: the choice's own, or its number outside
// them.
inline QString ChoiceName(int choice)
{
    static const char* const names[] = {"ellipse", "rectangle", "union",     "intersect",
                                        "exclude", "xor",       "complement"};
    if (choice >= 0 && choice <= 6)
        return QString::fromLatin1(names[choice]);
    return QStringLiteral("choice %1").arg(choice);
}

struct SceneSettings {
    int Width = 324;
    int Height = 236;
    int RotateAngle = 0;
    int RegionCombine = 0;
    bool IsAllObject = false;
    double Scale = 1.0;  // device pixels to a logical pixel, each way
};
Q_DECLARE_METATYPE(SceneSettings)

QString Describe(const SceneSettings& settings);

enum class PixelClass {
    Inside,   // clearly inside the turned region, clear of every line: exactly sky blue
    Outside,  // clearly outside it, clear of every line: exactly white
    Unsure,   // near an edge, an outline or a centre line
};

// Margins that make a pixel's answer clear at scale 1, in pixels from its centre: half the pen
// and one pixel more. At another scale the pixel is a device pixel, 1 / Scale logical pixels.
constexpr double OutlineMargin = 2.5;     // from an outline's centre curve (the pen is 3 wide)
constexpr double CentreLineMargin = 1.5;  // from a dotted centre line (the pen is 1 wide)
constexpr double EdgeMargin = 1.0;        // from the turned ellipse's or rectangle's boundary

constexpr QRgb SceneSkyBlue = 0xFF87CEEB;
constexpr QRgb SceneWhite = 0xFFFFFFFF;

class SceneOracle
{
public:
    explicit SceneOracle(const SceneSettings& settings);

    const SceneSettings& Settings() const { return S; }

    // Whether the point lies inside the combined region turned about the centre.
    bool InRegion(double x, double y) const;

    // Distance to the nearer boundary of the turned ellipse and the turned rectangle. The
    // combined region's boundary is part of these, so a point this far from both is at least
    // as far from the region's own boundary. Outside the rectangle, distances to it are taken
    // square, as far along each axis as its mitred outline reaches; that never exceeds the
    // true distance.
    double DistanceToRegionEdges(double x, double y) const;

    // Distances to the centre curves of the two outlines, turned only when IsAllObject is set.
    double DistanceToEllipseOutline(double x, double y) const;
    double DistanceToRectangleOutline(double x, double y) const;

    // Distance to the nearer of the two dotted lines through the centre, which never turn.
    double DistanceToCentreLines(double x, double y) const;

    // The picture's size: the panel's, times the scale and rounded, as Qt sizes a widget's
    // picture on a screen of that scale.
    QSize DeviceSize() const;

    // The centre of the picture's pixel (i, j) in logical coordinates.
    QPointF LogicalCentre(int i, int j) const;

    PixelClass Classify(int i, int j) const;

    // Pixels of the picture that lie on the outlines' centre curves, away from the centre
    // lines: a 3 pixel pen covers each of them completely.
    QVector<QPoint> OutlinePixels() const;

    // Pixels along a centre line that are clear of the outlines and the region's edges, each
    // with the colour that shows between the dots there.
    struct LinePixel {
        QPoint Pixel;
        QRgb Background;
    };
    QVector<LinePixel> CentreLinePixels(bool horizontal) const;

    // Each returns one line per fault found in the picture (at most a handful, then a count);
    // an empty list accepts it.
    QStringList CheckSize(const QImage& image) const;
    QStringList CheckFill(const QImage& image) const;
    QStringList CheckOutlines(const QImage& image) const;
    QStringList CheckCentreLines(const QImage& image) const;
    QStringList Check(const QImage& image) const;

    // Blocks of Scale x Scale pixels, one to each logical pixel, that lie in the fill clear of
    // every line and hold both sky blue and white: a fill drawn at the device's resolution
    // cuts through such blocks along its edges, one enlarged from the logical pixels never
    // does. Only for a whole scale.
    int SplitFillBlocks(const QImage& image) const;

    // The picture with the pixels that the checks reject painted red and those that the oracle
    // leaves unjudged greyed, for looking at a failure.
    QImage DiffImage(const QImage& image) const;

private:
    // In whole pixels, as the scene takes them.
    double Cx() const { return S.Width / 2; }   // NOLINT(bugprone-integer-division)
    double Cy() const { return S.Height / 2; }  // NOLINT(bugprone-integer-division)

    // Maps a picture point back to where it was before the turn.
    QPointF Unturn(double x, double y) const;
    bool InUnturnedRegion(QPointF p) const;
    double DistanceToEllipse(QPointF p) const;
    double DistanceToRectangle(QPointF p) const;

    struct Fault {
        QPoint Pixel;
        QString What;
    };
    QVector<Fault> FillFaults(const QImage& image) const;
    QVector<Fault> OutlineFaults(const QImage& image) const;
    QVector<Fault> CentreLineFaults(const QImage& image) const;
    QVector<Fault> ScaledCentreLineFaults(const QImage& image) const;
    // The share of a picture's pixel that the dots of one centre line cover.
    double CentreLineCover(bool horizontal, int i, int j) const;
    double PixelSize() const { return 1.0 / S.Scale; }

    SceneSettings S;
    double Cos = 1.0;
    double Sin = 0.0;
};

// Writes the picture and its diff image into the temporary folder under a name made from the
// settings and returns a line naming both files.
QString SaveFailure(const SceneSettings& settings, const QImage& image, const QString& tag = {});

// A pixel that reads as a full-coverage black stroke, whatever lay under it.
bool IsDark(QRgb pixel);
