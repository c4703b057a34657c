// SPDX-License-Identifier: MIT
#include "tests/support/scene_oracle.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "tests/support/colour_distance.h"

namespace {

// The ellipse is the circle inscribed in the 100 x 100 square whose left edge is x = cx and
// whose top edge is y = cy - 50; the rectangle is the lower half of that square moved down by
// half its height: 100 x 100 with its top-left corner on the centre.
constexpr double ShapeSize = 100.0;
constexpr double Radius = ShapeSize / 2;

// A dotted pixel is either covered by a dot or shows what lies under the line.
constexpr int LightTolerance = 48;

// Faults listed one by one before the rest are only counted.
constexpr int ListedFaults = 6;

QString Hex(QRgb pixel)
{
    return QStringLiteral("0x")
        + QStringLiteral("%1").arg(pixel, 8, 16, QLatin1Char('0')).toUpper();
}

QString PixelName(QPoint p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

QRgb PixelAt(const QImage& image, QPoint p)
{
    return image.pixel(p) | 0xFF000000u;
}

}  // namespace

QString Describe(const SceneSettings& s)
{
    return QStringLiteral("%1x%2 combine %3 angle %4%5%6")
        .arg(s.Width)
        .arg(s.Height)
        .arg(s.RegionCombine)
        .arg(s.RotateAngle)
        .arg(s.IsAllObject ? QStringLiteral(" all-objects") : QString())
        .arg(s.Scale != 1.0 ? QStringLiteral(" at scale %1").arg(s.Scale) : QString());
}

bool IsDark(QRgb pixel)
{
    return qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

SceneOracle::SceneOracle(const SceneSettings& settings) : S(settings)
{
    // The drawing hands the angle over in single precision.
    const double radians =
        static_cast<double>(static_cast<float>(S.RotateAngle)) * std::numbers::pi / 180.0;
    Cos = std::cos(radians);
    Sin = std::sin(radians);
}

// The turn maps p to R(p - c) + c, where R turns (1, 0) towards (0, 1): clockwise on a screen
// whose y grows downwards. Its inverse turns the other way.
QPointF SceneOracle::Unturn(double x, double y) const
{
    const double dx = x - Cx();
    const double dy = y - Cy();
    return {Cx() + dx * Cos + dy * Sin, Cy() - dx * Sin + dy * Cos};
}

bool SceneOracle::InUnturnedRegion(QPointF p) const
{
    const double ex = p.x() - (Cx() + Radius);
    const double ey = p.y() - Cy();
    const bool inEllipse = ex * ex + ey * ey < Radius * Radius;
    const bool inRectangle =
        p.x() > Cx() && p.x() < Cx() + ShapeSize && p.y() > Cy() && p.y() < Cy() + ShapeSize;
    switch (S.RegionCombine) {
    case 1: return inRectangle;
    case 2: return inEllipse || inRectangle;
    case 3: return inEllipse && inRectangle;
    case 4: return inEllipse && !inRectangle;
    case 5: return inEllipse != inRectangle;
    case 6: return inRectangle && !inEllipse;
    default: return inEllipse;
    }
}

double SceneOracle::DistanceToEllipse(QPointF p) const
{
    return std::abs(std::hypot(p.x() - (Cx() + Radius), p.y() - Cy()) - Radius);
}

// Inside the rectangle the distance to its nearest side; outside it the larger of the two axis
// distances, since the outline's mitred corners reach out square, as far as its sides do.
double SceneOracle::DistanceToRectangle(QPointF p) const
{
    const double left = Cx();
    const double top = Cy();
    const double right = left + ShapeSize;
    const double bottom = top + ShapeSize;
    const bool inside = p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom;
    if (inside)
        return std::min({p.x() - left, right - p.x(), p.y() - top, bottom - p.y()});
    const double dx = std::max({left - p.x(), 0.0, p.x() - right});
    const double dy = std::max({top - p.y(), 0.0, p.y() - bottom});
    return std::max(dx, dy);
}

bool SceneOracle::InRegion(double x, double y) const
{
    return InUnturnedRegion(Unturn(x, y));
}

double SceneOracle::DistanceToRegionEdges(double x, double y) const
{
    const QPointF p = Unturn(x, y);
    return std::min(DistanceToEllipse(p), DistanceToRectangle(p));
}

double SceneOracle::DistanceToEllipseOutline(double x, double y) const
{
    return DistanceToEllipse(S.IsAllObject ? Unturn(x, y) : QPointF(x, y));
}

double SceneOracle::DistanceToRectangleOutline(double x, double y) const
{
    return DistanceToRectangle(S.IsAllObject ? Unturn(x, y) : QPointF(x, y));
}

double SceneOracle::DistanceToCentreLines(double x, double y) const
{
    return std::min(std::abs(x - Cx()), std::abs(y - Cy()));
}

QSize SceneOracle::DeviceSize() const
{
    const auto side = [this](int logical) {
        return static_cast<int>(std::lround(std::max(logical, 0) * S.Scale));
    };
    return {side(S.Width), side(S.Height)};
}

// Device pixel i covers [i, i + 1] of the picture, which is [i / Scale, (i + 1) / Scale] of
// the panel's pixels; logical pixel centres lie half a logical pixel into those.
QPointF SceneOracle::LogicalCentre(int i, int j) const
{
    return {(i + 0.5) / S.Scale - 0.5, (j + 0.5) / S.Scale - 0.5};
}

// Works out the turned point once: with IsAllObject the outlines lie on the turned shapes'
// edges, otherwise on the unturned ones. The margins are half a pen and one device pixel.
PixelClass SceneOracle::Classify(int i, int j) const
{
    const QPointF here = LogicalCentre(i, j);
    const double pixel = PixelSize();
    if (DistanceToCentreLines(here.x(), here.y()) < CentreLineMargin - 1.0 + pixel)
        return PixelClass::Unsure;
    const QPointF unturned = Unturn(here.x(), here.y());
    const double toEllipse = DistanceToEllipse(unturned);
    const double toRectangle = DistanceToRectangle(unturned);
    const QPointF outlines = S.IsAllObject ? unturned : here;
    const double outlineMargin = OutlineMargin - 1.0 + pixel;
    if (std::min(toEllipse, toRectangle) < EdgeMargin * pixel
        || (S.IsAllObject ? toEllipse : DistanceToEllipse(outlines)) < outlineMargin
        || (S.IsAllObject ? toRectangle : DistanceToRectangle(outlines)) < outlineMargin)
        return PixelClass::Unsure;
    return InUnturnedRegion(unturned) ? PixelClass::Inside : PixelClass::Outside;
}

// Samples each centre curve every quarter pixel and takes the nearest pixel. That pixel's
// centre is within 0.71 of the curve, so its whole square lies within 1.42 of it, inside the
// 1.5 that the 3 pixel pen reaches to each side; at a larger scale the pen grows with it and
// the pixels stay the same.
QVector<QPoint> SceneOracle::OutlinePixels() const
{
    const QSize size = DeviceSize();
    std::set<std::pair<int, int>> seen;
    QVector<QPoint> pixels;
    auto add = [&](double ux, double uy) {
        double x = ux;
        double y = uy;
        if (S.IsAllObject) {
            const double dx = ux - Cx();
            const double dy = uy - Cy();
            x = Cx() + dx * Cos - dy * Sin;
            y = Cy() + dx * Sin + dy * Cos;
        }
        const QPoint p(static_cast<int>(std::lround(S.Scale * (x + 0.5) - 0.5)),
                       static_cast<int>(std::lround(S.Scale * (y + 0.5) - 0.5)));
        if (p.x() < 0 || p.y() < 0 || p.x() >= size.width() || p.y() >= size.height())
            return;
        const QPointF centre = LogicalCentre(p.x(), p.y());
        if (DistanceToCentreLines(centre.x(), centre.y()) < 2.0)
            return;
        if (seen.insert({p.x(), p.y()}).second)
            pixels.append(p);
    };

    constexpr double step = 0.25;
    const int around = static_cast<int>(std::ceil(2 * std::numbers::pi * Radius / step));
    for (int k = 0; k < around; ++k) {
        const double t = 2 * std::numbers::pi * k / around;
        add(Cx() + Radius + Radius * std::cos(t), Cy() + Radius * std::sin(t));
    }
    const int along = static_cast<int>(ShapeSize / step);
    for (int k = 0; k <= along; ++k) {
        const double d = k * step;
        add(Cx() + d, Cy());
        add(Cx() + d, Cy() + ShapeSize);
        add(Cx(), Cy() + d);
        add(Cx() + ShapeSize, Cy() + d);
    }
    return pixels;
}

// The two ends of a line are left out: the first pixel's square reaches half a pixel past the
// line's start, so a dot there may only half cover it.
QVector<SceneOracle::LinePixel> SceneOracle::CentreLinePixels(bool horizontal) const
{
    QVector<LinePixel> pixels;
    const int length = horizontal ? S.Width : S.Height;
    const int across = horizontal ? S.Height : S.Width;
    const int line = horizontal ? S.Height / 2 : S.Width / 2;
    const int crossing = horizontal ? S.Width / 2 : S.Height / 2;
    if (line >= across)
        return pixels;
    for (int k = 1; k < length - 1; ++k) {
        if (std::abs(k - crossing) < 2)
            continue;
        const int i = horizontal ? k : line;
        const int j = horizontal ? line : k;
        if (DistanceToEllipseOutline(i, j) < OutlineMargin
            || DistanceToRectangleOutline(i, j) < OutlineMargin
            || DistanceToRegionEdges(i, j) < EdgeMargin)
            continue;
        pixels.append({QPoint(i, j), InRegion(i, j) ? SceneSkyBlue : SceneWhite});
    }
    return pixels;
}

QVector<SceneOracle::Fault> SceneOracle::FillFaults(const QImage& image) const
{
    QVector<Fault> faults;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int j = 0; j < rgb.height(); ++j) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(j));
        for (int i = 0; i < rgb.width(); ++i) {
            const PixelClass c = Classify(i, j);
            if (c == PixelClass::Unsure)
                continue;
            const QRgb want = c == PixelClass::Inside ? SceneSkyBlue : SceneWhite;
            const QRgb got = line[i] | 0xFF000000u;
            if (got != want)
                faults.append({{i, j},
                               QStringLiteral("pixel %1 clearly %2 the region is %3, not %4")
                                   .arg(PixelName({i, j}),
                                        c == PixelClass::Inside ? QStringLiteral("inside")
                                                                : QStringLiteral("outside"),
                                        Hex(got), Hex(want))});
        }
    }
    return faults;
}

QVector<SceneOracle::Fault> SceneOracle::OutlineFaults(const QImage& image) const
{
    QVector<Fault> faults;
    for (const QPoint& p : OutlinePixels()) {
        if (!image.rect().contains(p))
            continue;
        const QRgb got = PixelAt(image, p);
        if (!IsDark(got))
            faults.append({p,
                           QStringLiteral("pixel %1 on an outline is %2, not dark")
                               .arg(PixelName(p), Hex(got))});
    }
    return faults;
}

// Along each centre line the pixels alternate between a dot and what lies under the line, so
// two neighbours never read alike and none of them is a blend of the two.
QVector<SceneOracle::Fault> SceneOracle::CentreLineFaults(const QImage& image) const
{
    QVector<Fault> faults;
    if (image.size() != DeviceSize())
        return faults;
    if (S.Scale != 1.0)
        return ScaledCentreLineFaults(image);
    for (bool horizontal : {true, false}) {
        const QString name = horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
        const QVector<LinePixel> pixels = CentreLinePixels(horizontal);
        int dots = 0;
        for (qsizetype k = 0; k < pixels.size(); ++k) {
            const LinePixel& lp = pixels[k];
            const QRgb got = PixelAt(image, lp.Pixel);
            const bool dark = IsDark(got);
            dots += dark;
            if (!dark && ChannelDistance(got, lp.Background) > LightTolerance) {
                faults.append({lp.Pixel,
                               QStringLiteral("pixel %1 on the %2 centre line is %3: "
                                              "neither a dot nor the %4 under it")
                                   .arg(PixelName(lp.Pixel), name, Hex(got), Hex(lp.Background))});
                continue;
            }
            if (k == 0)
                continue;
            const LinePixel& before = pixels[k - 1];
            if ((lp.Pixel - before.Pixel).manhattanLength() != 1)
                continue;
            if (dark == IsDark(PixelAt(image, before.Pixel)))
                faults.append({lp.Pixel,
                               QStringLiteral("pixels %1 and %2 on the %3 centre line "
                                              "are both %4: the line is not dotted")
                                   .arg(PixelName(before.Pixel), PixelName(lp.Pixel), name,
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"))});
        }
        if (pixels.size() >= 2 && dots == 0)
            faults.append(
                {pixels.first().Pixel, QStringLiteral("the %1 centre line has no dots").arg(name)});
    }
    return faults;
}

// Dots of one logical pixel centred on 0, 2, 4, ... along the line from 0 to the panel's edge,
// each as wide as the pen: [2 k - 1/2, 2 k + 1/2] along, [c - 1/2, c + 1/2] across, both in
// logical coordinates; the pixel's share is the area they cover over its own.
double SceneOracle::CentreLineCover(bool horizontal, int i, int j) const
{
    const double pixel = PixelSize();
    const int along = horizontal ? i : j;
    const int across = horizontal ? j : i;
    const double line = horizontal ? Cy() : Cx();
    const double length = horizontal ? S.Width : S.Height;
    const double a0 = along * pixel - 0.5;
    const double a1 = a0 + pixel;
    const double c0 = across * pixel - 0.5;
    const double c1 = c0 + pixel;
    const double acrossShare = std::max(0.0, std::min(c1, line + 0.5) - std::max(c0, line - 0.5));
    double alongShare = 0.0;
    for (int k = std::max(0, static_cast<int>(std::floor((a0 - 0.5) / 2))); 2.0 * k - 0.5 < a1;
         ++k) {
        const double d0 = std::max({2.0 * k - 0.5, 0.0, a0});
        const double d1 = std::min({2.0 * k + 0.5, length, a1});
        alongShare += std::max(0.0, d1 - d0);
    }
    return acrossShare * alongShare / (pixel * pixel);
}

// At another scale the dots no longer fill whole pixels: a pixel that the dots cover for the
// most part reads dark, one they leave alone shows what lies under the line, and those between
// are left unjudged. Pixels near the line's ends, the crossing, the outlines and the region's
// edges are left out as at scale 1.
QVector<SceneOracle::Fault> SceneOracle::ScaledCentreLineFaults(const QImage& image) const
{
    constexpr double Dark = 0.7;    // of the pixel covered: darker than IsDark's bound on sky blue
    constexpr double Light = 0.05;  // within LightTolerance of the colour under the line
    QVector<Fault> faults;
    const double pixel = PixelSize();
    for (bool horizontal : {true, false}) {
        const QString name = horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
        const double line = horizontal ? Cy() : Cx();
        const double crossing = horizontal ? Cx() : Cy();
        const double length = horizontal ? S.Width : S.Height;
        const int alongCount = horizontal ? image.width() : image.height();
        const int acrossCount = horizontal ? image.height() : image.width();
        // The pixels across that the pen reaches, and one on either side, which it must leave.
        const int first = std::max(0, static_cast<int>(std::floor((line - 0.5 + 0.5) / pixel)) - 1);
        const int last =
            std::min(acrossCount - 1, static_cast<int>(std::ceil((line + 0.5 + 0.5) / pixel)));
        for (int c = first; c <= last; ++c)
            for (int a = 0; a < alongCount; ++a) {
                const int i = horizontal ? a : c;
                const int j = horizontal ? c : a;
                const QPointF at = LogicalCentre(i, j);
                const double along = horizontal ? at.x() : at.y();
                if (along < 1.0 || along > length - 1.0 || std::abs(along - crossing) < 2.0)
                    continue;
                if (DistanceToEllipseOutline(at.x(), at.y()) < OutlineMargin - 1.0 + pixel
                    || DistanceToRectangleOutline(at.x(), at.y()) < OutlineMargin - 1.0 + pixel
                    || DistanceToRegionEdges(at.x(), at.y()) < EdgeMargin * pixel)
                    continue;
                const double cover = CentreLineCover(horizontal, i, j);
                const QRgb got = PixelAt(image, {i, j});
                const QRgb background = InRegion(at.x(), at.y()) ? SceneSkyBlue : SceneWhite;
                if (cover >= Dark && !IsDark(got))
                    faults.append({{i, j},
                                   QStringLiteral("pixel %1 on the %2 centre line is %3, not "
                                                  "dark: its dots cover %4 of it")
                                       .arg(PixelName({i, j}), name, Hex(got))
                                       .arg(cover)});
                else if (cover <= Light && ChannelDistance(got, background) > LightTolerance)
                    faults.append({{i, j},
                                   QStringLiteral("pixel %1 by the %2 centre line is %3, not "
                                                  "the %4 under it: its dots cover %5 of it")
                                       .arg(PixelName({i, j}), name, Hex(got), Hex(background))
                                       .arg(cover)});
            }
    }
    return faults;
}

int SceneOracle::SplitFillBlocks(const QImage& image) const
{
    const int n = static_cast<int>(S.Scale);
    if (n != S.Scale || n < 2 || image.size() != DeviceSize())
        return 0;
    int split = 0;
    for (int y = 0; y < S.Height; ++y)
        for (int x = 0; x < S.Width; ++x) {
            // The block is logical pixel (x, y), whose square reaches 0.71 from its centre.
            if (DistanceToCentreLines(x, y) < CentreLineMargin
                || DistanceToEllipseOutline(x, y) < OutlineMargin
                || DistanceToRectangleOutline(x, y) < OutlineMargin)
                continue;
            int blue = 0;
            int white = 0;
            for (int dy = 0; dy < n; ++dy)
                for (int dx = 0; dx < n; ++dx) {
                    const QRgb p = PixelAt(image, {x * n + dx, y * n + dy});
                    blue += p == SceneSkyBlue;
                    white += p == SceneWhite;
                }
            split += blue + white == n * n && blue > 0 && white > 0;
        }
    return split;
}

namespace {

template <typename Faults>
QStringList Listed(const Faults& faults)
{
    QStringList lines;
    for (const auto& f : faults) {
        if (lines.size() == ListedFaults)
            break;
        lines.append(f.What);
    }
    if (faults.size() > ListedFaults)
        lines.append(QStringLiteral("... and %1 more").arg(faults.size() - ListedFaults));
    return lines;
}

}  // namespace

QStringList SceneOracle::CheckSize(const QImage& image) const
{
    const QSize want = DeviceSize();
    if (image.size() == want)
        return {};
    return {QStringLiteral("the picture is %1x%2, not %3x%4")
                .arg(image.width())
                .arg(image.height())
                .arg(want.width())
                .arg(want.height())};
}

QStringList SceneOracle::CheckFill(const QImage& image) const
{
    return Listed(FillFaults(image));
}

QStringList SceneOracle::CheckOutlines(const QImage& image) const
{
    return Listed(OutlineFaults(image));
}

QStringList SceneOracle::CheckCentreLines(const QImage& image) const
{
    return Listed(CentreLineFaults(image));
}

QStringList SceneOracle::Check(const QImage& image) const
{
    QStringList lines = CheckSize(image);
    if (!lines.isEmpty())
        return lines;
    lines += CheckFill(image);
    lines += CheckOutlines(image);
    lines += CheckCentreLines(image);
    return lines;
}

QImage SceneOracle::DiffImage(const QImage& image) const
{
    QImage diff = image.convertToFormat(QImage::Format_RGB32);
    for (int j = 0; j < diff.height(); ++j)
        for (int i = 0; i < diff.width(); ++i)
            if (Classify(i, j) == PixelClass::Unsure) {
                const QRgb p = diff.pixel(i, j);
                diff.setPixel(
                    i, j, qRgb((qRed(p) + 128) / 2, (qGreen(p) + 128) / 2, (qBlue(p) + 128) / 2));
            }
    for (const auto& faults : {FillFaults(image), OutlineFaults(image), CentreLineFaults(image)})
        for (const Fault& f : faults)
            if (diff.rect().contains(f.Pixel))
                diff.setPixel(f.Pixel, qRgb(255, 0, 0));
    return diff;
}

QString SaveFailure(const SceneSettings& settings, const QImage& image, const QString& tag)
{
    QString name = QStringLiteral("region-scene-%1x%2-c%3-a%4%5")
                       .arg(settings.Width)
                       .arg(settings.Height)
                       .arg(settings.RegionCombine)
                       .arg(settings.RotateAngle)
                       .arg(settings.IsAllObject ? QStringLiteral("-all") : QString());
    if (settings.Scale != 1.0)
        name += QStringLiteral("-x%1").arg(settings.Scale);
    if (!tag.isEmpty())
        name += QLatin1Char('-') + tag;
    const QString base = QDir(QDir::tempPath()).filePath(name);
    const QString picture = base + QStringLiteral(".png");
    const QString diff = base + QStringLiteral("-diff.png");
    if (image.isNull())
        return QStringLiteral("the picture is empty; nothing written");
    const bool ok = image.save(picture) && SceneOracle(settings).DiffImage(image).save(diff);
    return ok ? QStringLiteral("picture %1, faults in red on %2").arg(picture, diff)
              : QStringLiteral("could not write %1").arg(picture);
}
