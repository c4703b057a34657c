// SPDX-License-Identifier: MIT
#include "gdiplus/raster_target_p.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GDIPLUS_CLEARS_UPPER_HALVES 1
#endif

namespace {

#ifdef GDIPLUS_CLEARS_UPPER_HALVES
__attribute__((target("avx"))) void ZeroUpperHalves()
{
    _mm256_zeroupper();
}

bool HasUpperHalves()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#endif

Affine FromQt(const QTransform& t)
{
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

// Narrows the clip to a rectangle of the painter's logical coordinates seen through a scale and
// a move along the axes. The raster engine rounds each mapped edge to the nearest pixel edge,
// which keeps the pixels whose centres the mapped rectangle holds; so does this.
bool MapClip(const Affine& device, const QRect& logical, QRect& clip)
{
    if (device.m12 != 0.0 || device.m21 != 0.0)
        return false;
    const double x0 = device.MapX(logical.left(), 0.0);
    const double x1 = device.MapX(static_cast<double>(logical.left()) + logical.width(), 0.0);
    const double y0 = device.MapY(0.0, logical.top());
    const double y1 = device.MapY(0.0, static_cast<double>(logical.top()) + logical.height());
    const int left = ClampToInt(std::round(std::min(x0, x1)));
    const int right = ClampToInt(std::round(std::max(x0, x1)));
    const int top = ClampToInt(std::round(std::min(y0, y1)));
    const int bottom = ClampToInt(std::round(std::max(y0, y1)));
    if (logical.isEmpty() || left >= right || top >= bottom) {
        clip = QRect();
        return true;
    }
    clip &= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    return true;
}

}  // namespace

bool IsSimilarity(const Affine& m)
{
    const double scale = std::abs(m.m11) + std::abs(m.m12);
    const double tolerance = NegligibleShare * scale;
    if (!(scale > 0.0) || !m.IsFinite())
        return false;
    const bool turn = std::abs(m.m11 - m.m22) <= tolerance && std::abs(m.m12 + m.m21) <= tolerance;
    const bool mirror =
        std::abs(m.m11 + m.m22) <= tolerance && std::abs(m.m12 - m.m21) <= tolerance;
    return turn || mirror;
}

bool RasterTarget::IsPixelShift(int& offsetX, int& offsetY) const
{
    if (!device.IsIdentityLinear())
        return false;
    // A move past the pixel limit would take the image's pixels out of an int's reach once the
    // fills add it to their coordinates.
    if (device.dx != std::floor(device.dx) || device.dy != std::floor(device.dy)
        || std::abs(device.dx) > PixelLimit || std::abs(device.dy) > PixelLimit)
        return false;
    offsetX = static_cast<int>(device.dx);
    offsetY = static_cast<int>(device.dy);
    return true;
}

// Qt's AVX2 fill (the one behind QImage::fill and a widget's background, in Qt 6.4) returns
// with the upper halves of the vector registers still holding its colour. While they do, a
// processor may make the SSE instructions that follow keep them, at a cost: on the machine the
// benchmarks ran on, an AMD EPYC, the direct paths took 1.1 to 1.8 times as long after a fill.
// One instruction clears them, on a processor that has them.
void BeginDirectDrawing()
{
#ifdef GDIPLUS_CLEARS_UPPER_HALVES
    if (HasUpperHalves())
        ZeroUpperHalves();
#endif
}

bool FindRasterTarget(QPainter& painter, RasterTarget& target)
{
    if (painter.opacity() != 1.0)
        return false;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source)
        return false;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    target.premultiplied = format != QImage::Format_ARGB32;

    // The device transform includes the offset of a widget inside its window.
    target.device = FromQt(painter.deviceTransform());
    if (!IsSimilarity(target.device))
        return false;

    target.clip = image->rect();
    const QRegion systemClip = engine->systemClip();
    if (!systemClip.isEmpty()) {
        if (systemClip.rectCount() != 1)
            return false;
        target.clip &= systemClip.boundingRect();
    }
    if (painter.hasClipping()) {
        // The painter gives its clip in logical coordinates, which a move and a scale along the
        // axes map onto one rectangle of the image.
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() > 1)
            return false;
        int offsetX = 0;
        int offsetY = 0;
        if (target.IsPixelShift(offsetX, offsetY))
            target.clip &= clip.boundingRect().translated(offsetX, offsetY);
        else if (!MapClip(target.device, clip.boundingRect(), target.clip))
            return false;
    }
    target.bits = image->bits();
    target.stride = image->bytesPerLine();
    return true;
}
