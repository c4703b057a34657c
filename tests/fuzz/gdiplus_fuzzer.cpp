// SPDX-License-Identifier: MIT
// Feeds the graphics layer sequences of flat-API calls decoded from the fuzzer's bytes: valid and
// null handles, extreme numbers, enum values in and out of range, drawn into images of several
// sizes and formats through painters in several states. A deleted handle is
// the caller's fault, as on the platform, so a handle is forgotten once it is deleted.
//
// Besides the sanitizers, each call is held to what the flat API promises: a status from the
// enum; GdiplusNotInitialized outside the lifetime; InvalidParameter for a null handle or
// out-pointer, an unknown enum value or a NaN; live objects exactly those handed out and not
// deleted; the painter left in the state it was lent in; nothing drawn outside the clip. Qt
// warns only when it is misused, so every Qt warning is a failure too. After each input no
// graphics object is alive.
//
// An input is three bytes that choose the device and the painter's state, then calls: an opcode
// byte and the call's arguments (see Input for how numbers are read). Bytes past the end read 0.
// With GDIPLUS_FUZZ_TRACE set in the environment each call prints its name and status, which
// makes a failing input readable.

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <array>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "gdiplus/diagnostics.h"
#include "gdiplus/gdiplus.h"

namespace {

[[noreturn, gnu::format(printf, 1, 2)]] void Fault(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    (void)std::fputs("gdiplus_fuzzer: ", stderr);
    (void)std::vfprintf(stderr, format, args);
    (void)std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

bool Tracing()
{
    static const bool tracing = std::getenv("GDIPLUS_FUZZ_TRACE") != nullptr;
    return tracing;
}

void FailOnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    Fault("Qt warned: %s", qPrintable(message));
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

constexpr std::array<REAL, 32> RealValues = {
    0.0f,
    -0.0f,
    1.0f,
    -1.0f,
    0.5f,
    -0.5f,
    NaN,
    -NaN,
    std::numeric_limits<float>::signaling_NaN(),
    Infinity,
    -Infinity,
    FLT_MAX,
    -FLT_MAX,
    FLT_MIN,
    -FLT_MIN,
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    0.49999997f,  // the float below one half
    3.0f,
    30.0f,
    90.0f,
    -90.0f,
    180.0f,
    360.0f,
    1e9f,
    -1e9f,
    2147483648.0f,   // INT_MAX + 1, the first float no INT holds
    -2147483904.0f,  // the float below INT_MIN
    16777217.0f,     // rounds to 2^24
    1e20f,
    -1e20f,
    1e-20f,
};

constexpr std::array<INT, 32> IntValues = {
    0,           1,       -1,         2,       INT_MIN,    INT_MAX, INT_MIN + 1,
    INT_MAX - 1, 1 << 30, -(1 << 30), 1 << 24, -(1 << 24),
    46341,  // its square no longer fits an INT
    -46341,      65536,   4000,       4001,    -4000,      20,      50,
    100,         118,     162,        236,     324,        3,       4,
    5,           6,       7,          8,       1 << 29,
};

constexpr std::array<ARGB, 16> ColorValues = {
    0xFF000000, 0xFF87CEEB, 0xFFFFFFFF, 0x00000000, 0x80FF0000, 0x01000000, 0xFE0000FF, 0x7F00FF00,
    0xFF00FF00, 0x00FFFFFF, 0xFF336699, 0xFFFF0000, 0x80808080, 0xFF0000FF, 0x10FFFFFF, 0xFFFEFEFE,
};

// Every handle argument names one of Slots slots of its kind, or null.
constexpr int Slots = 4;
// A bound on the work one input asks for, so that only the layer can make an input slow.
constexpr int MaxCalls = 128;

// Reads the input front to back. A number starts with a tag byte: below 0x20 it picks one of the
// values above (a colour: below 0x10), below 0x80 it is the small integer tag - 0x50, below 0xC0
// a signed 16-bit value follows (for REAL in quarters), otherwise the raw 32 bits follow.
// Multi-byte values are little-endian.
class Input
{
public:
    Input(const std::uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}

    bool AtEnd() const { return offset >= size; }

    std::uint8_t Byte() { return offset < size ? data[offset++] : 0; }

    std::uint32_t Raw(int bytes)
    {
        std::uint32_t value = 0;
        for (int k = 0; k < bytes; ++k)
            value |= static_cast<std::uint32_t>(Byte()) << (8 * k);
        return value;
    }

    INT Int()
    {
        const std::uint8_t tag = Byte();
        if (tag < 0x20)
            return IntValues[tag];
        if (tag < 0x80)
            return tag - 0x50;
        if (tag < 0xC0)
            return static_cast<std::int16_t>(Raw(2));
        return static_cast<INT>(Raw(4));
    }

    REAL Real()
    {
        const std::uint8_t tag = Byte();
        if (tag < 0x20)
            return RealValues[tag];
        if (tag < 0x80)
            return static_cast<REAL>(tag - 0x50);
        if (tag < 0xC0)
            return static_cast<REAL>(static_cast<std::int16_t>(Raw(2))) / 4.0f;
        const std::uint32_t bits = Raw(4);
        REAL value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    ARGB Color()
    {
        const std::uint8_t tag = Byte();
        return tag < ColorValues.size() ? ColorValues[tag] : Raw(4);
    }

    // An enum argument: any INT, so that every value in and out of range can occur. Each of the
    // flat API's enumerations has int as its type, so any INT is a value of that type.
    template <typename Enum>
    Enum EnumValue()
    {
        // NOLINTNEXTLINE(clang-analyzer-optin.core.EnumCastOutOfRange): out of range on purpose
        return static_cast<Enum>(Int());
    }

    int Slot() { return Byte() % (Slots + 1); }

    // A rectangle, or null for one tag in eight.
    const GpRect* Rect(GpRect& storage)
    {
        if (Byte() % 8 == 7)
            return nullptr;
        storage = {Int(), Int(), Int(), Int()};
        return &storage;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;
};

// The first byte: size in its low three bits, then the kind of device.
constexpr std::array<QSize, 8> Sizes = {
    QSize(0, 0),   QSize(1, 1),     QSize(3, 2),     QSize(17, 13),
    QSize(64, 64), QSize(324, 236), QSize(4000, 20), QSize(20, 4000),
};
// A device is an image, as a widget's backing store is. A picture would not do: it has no bounds,
// so a fill of a region a billion rows tall rightly records a billion rows.
enum class DeviceKind { Rgb32, Argb32Premultiplied, Argb32, Rgb16, Rgb888, Count };

// The second byte: painter states, combined; the third chooses variants of them.
enum StateBit : std::uint8_t {
    Translated = 0x01,
    Scaled = 0x02,
    Rotated = 0x04,
    Clipped = 0x08,
    Antialiased = 0x10,
    Translucent = 0x20,
    SystemClipped = 0x40,
    Composed = 0x80,
};

struct PainterState {
    QTransform transform;
    QPen pen;
    QBrush brush;
    QPainter::RenderHints hints;
    qreal opacity;
    QPainter::CompositionMode composition;
    bool clipping;
    QRectF clipBounds;

    bool operator==(const PainterState&) const = default;
};

// A device context of one of the sizes and kinds, lent with its painter in one of the states.
class Target
{
public:
    Target(std::uint8_t device, std::uint8_t state, std::uint8_t variant)
    {
        const QSize size = Sizes[device % Sizes.size()];
        const auto kind =
            static_cast<DeviceKind>((device / Sizes.size()) % static_cast<int>(DeviceKind::Count));
        image = QImage(size, FormatOf(kind));
        // A null image has no engine, and a painter on it stays closed.
        if (image.isNull())
            return;
        image.fill(QColor(0x33, 0x66, 0x99));
        background =
            QByteArray(reinterpret_cast<const char*>(image.constScanLine(0)), image.bytesPerLine());
        if (state & SystemClipped)
            image.paintEngine()->setSystemClip(SystemClip(size, variant));
        painter.begin(&image);
        SetUp(size, state, variant);
    }

    ~Target() { End(); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    HDC Dc() { return &dc; }
    QPainter& Painter() { return painter; }

    void End()
    {
        if (painter.isActive())
            painter.end();
    }

    PainterState State() const
    {
        if (!painter.isActive())
            return {};
        return {painter.worldTransform(), painter.pen(),
                painter.brush(),          painter.renderHints(),
                painter.opacity(),        painter.compositionMode(),
                painter.hasClipping(),    painter.clipBoundingRect()};
    }

    // Every pixel that no clip lets through still has the colour the image was filled with.
    void CheckOutsideUntouched() const
    {
        if (image.isNull())
            return;
        const std::size_t depth = static_cast<std::size_t>(image.depth()) / 8;
        for (int y = 0; y < image.height(); ++y) {
            const char* line = reinterpret_cast<const char*>(image.constScanLine(y));
            auto left = static_cast<std::size_t>(image.width());
            auto right = left;
            if (y >= drawable.top() && y <= drawable.bottom()) {
                left = static_cast<std::size_t>(drawable.left());
                right = static_cast<std::size_t>(drawable.right()) + 1;
            }
            if (std::memcmp(line, background.constData(), left * depth) != 0
                || std::memcmp(line + right * depth, background.constData() + right * depth,
                               (static_cast<std::size_t>(image.width()) - right) * depth)
                    != 0)
                Fault("drew outside the clip in row %d of a %dx%d image (format %d)", y,
                      image.width(), image.height(), static_cast<int>(image.format()));
        }
    }

private:
    static QImage::Format FormatOf(DeviceKind kind)
    {
        switch (kind) {
        case DeviceKind::Rgb32: return QImage::Format_RGB32;
        case DeviceKind::Argb32Premultiplied: return QImage::Format_ARGB32_Premultiplied;
        case DeviceKind::Argb32: return QImage::Format_ARGB32;
        case DeviceKind::Rgb16: return QImage::Format_RGB16;
        case DeviceKind::Rgb888: return QImage::Format_RGB888;
        case DeviceKind::Count: break;
        }
        return QImage::Format_RGB32;
    }

    // One rectangle, as a widget inside its window gets, or two.
    static QRegion SystemClip(QSize size, std::uint8_t variant)
    {
        QRegion clip(size.width() / 4, size.height() / 4, std::max(1, size.width() / 2),
                     std::max(1, size.height() / 2));
        if (variant & 0x20)
            clip += QRect(0, 0, std::max(1, size.width() / 8), std::max(1, size.height() / 8));
        return clip;
    }

    void SetUp(QSize size, std::uint8_t state, std::uint8_t variant)
    {
        if (state & Translated)
            painter.translate((variant & 0x01) ? QPointF(7.5, -3.25) : QPointF(7, -3));
        if (state & Scaled) {
            if (variant & 0x02)
                painter.scale(0.5, 3.0);
            else if (variant & 0x04)
                painter.scale(-1.0, 1.0);
            else
                painter.scale(2.0, 2.0);
        }
        if (state & Rotated)
            painter.rotate((variant & 0x08) ? 90.0 : 30.0);
        if (state & Clipped) {
            const QRect box(2, 1, size.width() / 2, size.height() / 2);
            if (variant & 0x10) {
                QPainterPath ellipse;
                ellipse.addEllipse(box);
                painter.setClipPath(ellipse);
            } else {
                painter.setClipRect(box);
            }
        }
        painter.setRenderHint(QPainter::Antialiasing, (state & Antialiased) != 0);
        if (state & Translucent)
            painter.setOpacity(0.5);
        if (state & Composed)
            painter.setCompositionMode((variant & 0x40) ? QPainter::CompositionMode_Multiply
                                                        : QPainter::CompositionMode_Source);

        // Where drawing may land, in image pixels, with a pixel of margin for the rounding of
        // a clip's edges.
        drawable = image.rect();
        if (state & SystemClipped)
            drawable &= SystemClip(size, variant).boundingRect();
        if (painter.hasClipping())
            drawable &=
                painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
        if (!drawable.isEmpty())
            drawable = drawable.adjusted(-1, -1, 1, 1) & image.rect();
    }

    QImage image;
    QPainter painter;
    HDC__ dc{painter};
    QByteArray background;  // one row of the image as it was filled
    QRect drawable;
};

template <typename Handle>
using Pool = std::array<Handle*, Slots>;

template <typename Handle>
Handle* Pick(const Pool<Handle>& pool, int slot)
{
    return slot < Slots ? pool[static_cast<std::size_t>(slot)] : nullptr;
}

template <typename Handle>
int Held(const Pool<Handle>& pool)
{
    int count = 0;
    for (Handle* handle : pool)
        count += handle != nullptr;
    return count;
}

// One deletion function per kind, so that pools of every kind are emptied alike.
Status DeleteHandle(GpGraphics* handle)
{
    return GdipDeleteGraphics(handle);
}
Status DeleteHandle(GpPen* handle)
{
    return GdipDeletePen(handle);
}
Status DeleteHandle(GpSolidFill* handle)
{
    return GdipDeleteBrush(handle);
}
Status DeleteHandle(GpPath* handle)
{
    return GdipDeletePath(handle);
}
Status DeleteHandle(GpRegion* handle)
{
    return GdipDeleteRegion(handle);
}
Status DeleteHandle(GpMatrix* handle)
{
    return GdipDeleteMatrix(handle);
}

bool IsNaN(REAL value)
{
    return value != value;
}

// One input's run: the handles it holds, the tokens of its start-ups, its device context.
class Session
{
public:
    explicit Session(Target& device) : target(device)
    {
        idleDc.painter = &idlePainter;
        noPainterDc.painter = nullptr;
        Startup(GdiplusStartupInput{}, nullptr);
        if (!GdiplusIsRunning())
            Fault("GdiplusStartup failed");
    }

    // Deletes what the input left, ends every lifetime it began, and checks that nothing lives.
    ~Session()
    {
        if (!GdiplusIsRunning())
            Startup(GdiplusStartupInput{}, nullptr);
        DeleteAll(graphics);
        DeleteAll(pens);
        DeleteAll(brushes);
        DeleteAll(paths);
        DeleteAll(regions);
        DeleteAll(matrices);
        CheckLiveObjects("the end of the input");
        while (!tokens.empty()) {
            GdiplusShutdown(tokens.back());
            tokens.pop_back();
        }
        if (GdiplusIsRunning())
            Fault("still running after every start-up was shut down");
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Run(Input& in)
    {
        for (int calls = 0; calls < MaxCalls && !in.AtEnd(); ++calls) {
            running = GdiplusIsRunning();
            Call(in);
            CheckLiveObjects("a call");
            if (GdiplusIsRunning() != !tokens.empty())
                Fault("running is %d with %zu start-ups", GdiplusIsRunning(), tokens.size());
        }
    }

private:
    enum Op : std::uint8_t {
        CreateFromHDC,
        DeleteGraphics,
        SetWorldTransform,
        ResetWorldTransform,
        SetSmoothingMode,
        FillRegion,
        DrawPath,
        DrawRectangleI,
        DrawLine,
        CreatePen1,
        DeletePen,
        SetPenWidth,
        SetPenDashStyle,
        CreateSolidFill,
        DeleteBrush,
        CreatePath,
        DeletePath,
        AddPathEllipse,
        GetPathWorldBoundsI,
        CreateRegionPath,
        CreateRegionRectI,
        DeleteRegion,
        CombineRegionRectI,
        TransformRegion,
        CreateMatrix,
        DeleteMatrix,
        TranslateMatrix,
        RotateMatrix,
        Lifetime,
        EndPaint,
        OpCount
    };

    void Call(Input& in)
    {
        switch (static_cast<Op>(in.Byte() % OpCount)) {
        case CreateFromHDC: {
            HDC dcs[] = {target.Dc(), nullptr, &idleDc, &noPainterDc};
            const HDC dc = dcs[in.Byte() % 4];
            const bool invalid = dc != target.Dc() || !target.Painter().isActive();
            Create(in, graphics, "GdipCreateFromHDC", invalid,
                   [&](GpGraphics** out) { return GdipCreateFromHDC(dc, out); });
            break;
        }
        case DeleteGraphics: Delete(in, graphics, "GdipDeleteGraphics"); break;
        case SetWorldTransform: {
            GpGraphics* g = Pick(graphics, in.Slot());
            GpMatrix* m = Pick(matrices, in.Slot());
            OnGraphics("GdipSetWorldTransform", !g || !m,
                       [&] { return GdipSetWorldTransform(g, m); });
            break;
        }
        case ResetWorldTransform: {
            GpGraphics* g = Pick(graphics, in.Slot());
            OnGraphics("GdipResetWorldTransform", !g, [&] { return GdipResetWorldTransform(g); });
            break;
        }
        case SetSmoothingMode: {
            GpGraphics* g = Pick(graphics, in.Slot());
            const auto mode = in.EnumValue<SmoothingMode>();
            const bool known = mode == SmoothingModeDefault || mode == SmoothingModeAntiAlias;
            OnGraphics("GdipSetSmoothingMode", !g || !known,
                       [&] { return GdipSetSmoothingMode(g, mode); });
            break;
        }
        case FillRegion: {
            GpGraphics* g = Pick(graphics, in.Slot());
            GpSolidFill* b = Pick(brushes, in.Slot());
            GpRegion* r = Pick(regions, in.Slot());
            OnGraphics("GdipFillRegion", !g || !b || !r, [&] { return GdipFillRegion(g, b, r); });
            break;
        }
        case DrawPath: {
            GpGraphics* g = Pick(graphics, in.Slot());
            GpPen* p = Pick(pens, in.Slot());
            GpPath* path = Pick(paths, in.Slot());
            OnGraphics("GdipDrawPath", !g || !p || !path, [&] { return GdipDrawPath(g, p, path); });
            break;
        }
        case DrawRectangleI: {
            GpGraphics* g = Pick(graphics, in.Slot());
            GpPen* p = Pick(pens, in.Slot());
            const INT x = in.Int();
            const INT y = in.Int();
            const INT width = in.Int();
            const INT height = in.Int();
            OnGraphics("GdipDrawRectangleI", !g || !p,
                       [&] { return GdipDrawRectangleI(g, p, x, y, width, height); });
            break;
        }
        case DrawLine: {
            GpGraphics* g = Pick(graphics, in.Slot());
            GpPen* p = Pick(pens, in.Slot());
            const REAL x1 = in.Real();
            const REAL y1 = in.Real();
            const REAL x2 = in.Real();
            const REAL y2 = in.Real();
            const bool nan = IsNaN(x1) || IsNaN(y1) || IsNaN(x2) || IsNaN(y2);
            OnGraphics("GdipDrawLine", !g || !p || nan,
                       [&] { return GdipDrawLine(g, p, x1, y1, x2, y2); });
            break;
        }
        case CreatePen1: {
            const ARGB color = in.Color();
            const REAL width = in.Real();
            const auto unit = in.EnumValue<Unit>();
            Create(in, pens, "GdipCreatePen1", IsNaN(width) || unit != UnitWorld,
                   [&](GpPen** out) { return GdipCreatePen1(color, width, unit, out); });
            break;
        }
        case DeletePen: Delete(in, pens, "GdipDeletePen"); break;
        case SetPenWidth: {
            GpPen* p = Pick(pens, in.Slot());
            const REAL width = in.Real();
            Expect("GdipSetPenWidth", GdipSetPenWidth(p, width), !p || IsNaN(width));
            break;
        }
        case SetPenDashStyle: {
            GpPen* p = Pick(pens, in.Slot());
            const auto style = in.EnumValue<DashStyle>();
            const bool known = style == DashStyleSolid || style == DashStyleDot;
            Expect("GdipSetPenDashStyle", GdipSetPenDashStyle(p, style), !p || !known);
            break;
        }
        case CreateSolidFill: {
            const ARGB color = in.Color();
            Create(in, brushes, "GdipCreateSolidFill", false,
                   [&](GpSolidFill** out) { return GdipCreateSolidFill(color, out); });
            break;
        }
        case DeleteBrush: Delete(in, brushes, "GdipDeleteBrush"); break;
        case CreatePath: {
            const auto mode = in.EnumValue<FillMode>();
            Create(in, paths, "GdipCreatePath", mode != FillModeAlternate,
                   [&](GpPath** out) { return GdipCreatePath(mode, out); });
            break;
        }
        case DeletePath: Delete(in, paths, "GdipDeletePath"); break;
        case AddPathEllipse: {
            GpPath* p = Pick(paths, in.Slot());
            const REAL x = in.Real();
            const REAL y = in.Real();
            const REAL width = in.Real();
            const REAL height = in.Real();
            const bool nan = IsNaN(x) || IsNaN(y) || IsNaN(width) || IsNaN(height);
            Expect("GdipAddPathEllipse", GdipAddPathEllipse(p, x, y, width, height), !p || nan);
            break;
        }
        case GetPathWorldBoundsI: {
            GpPath* p = Pick(paths, in.Slot());
            GpRect bounds{};
            GpRect* out = in.Byte() % 8 == 7 ? nullptr : &bounds;
            const GpMatrix* m = Pick(matrices, in.Slot());
            const GpPen* pen = Pick(pens, in.Slot());
            const Status status = GdipGetPathWorldBoundsI(p, out, m, pen);
            Expect("GdipGetPathWorldBoundsI", status, !p || !out);
            if (status == Ok && (bounds.Width < 0 || bounds.Height < 0))
                Fault("GdipGetPathWorldBoundsI gave a %dx%d rectangle", bounds.Width,
                      bounds.Height);
            break;
        }
        case CreateRegionPath: {
            GpPath* p = Pick(paths, in.Slot());
            Create(in, regions, "GdipCreateRegionPath", !p,
                   [&](GpRegion** out) { return GdipCreateRegionPath(p, out); });
            break;
        }
        case CreateRegionRectI: {
            GpRect storage{};
            const GpRect* rect = in.Rect(storage);
            Create(in, regions, "GdipCreateRegionRectI", !rect,
                   [&](GpRegion** out) { return GdipCreateRegionRectI(rect, out); });
            break;
        }
        case DeleteRegion: Delete(in, regions, "GdipDeleteRegion"); break;
        case CombineRegionRectI: {
            GpRegion* r = Pick(regions, in.Slot());
            GpRect storage{};
            const GpRect* rect = in.Rect(storage);
            const auto mode = in.EnumValue<CombineMode>();
            const bool known = mode >= CombineModeIntersect && mode <= CombineModeComplement;
            Expect("GdipCombineRegionRectI", GdipCombineRegionRectI(r, rect, mode),
                   !r || !rect || !known);
            break;
        }
        case TransformRegion: {
            GpRegion* r = Pick(regions, in.Slot());
            GpMatrix* m = Pick(matrices, in.Slot());
            Expect("GdipTransformRegion", GdipTransformRegion(r, m), !r || !m);
            break;
        }
        case CreateMatrix:
            Create(in, matrices, "GdipCreateMatrix", false,
                   [](GpMatrix** out) { return GdipCreateMatrix(out); });
            break;
        case DeleteMatrix: Delete(in, matrices, "GdipDeleteMatrix"); break;
        case TranslateMatrix: {
            GpMatrix* m = Pick(matrices, in.Slot());
            const REAL x = in.Real();
            const REAL y = in.Real();
            const auto order = in.EnumValue<MatrixOrder>();
            Expect("GdipTranslateMatrix", GdipTranslateMatrix(m, x, y, order),
                   !m || IsNaN(x) || IsNaN(y) || order != MatrixOrderPrepend);
            break;
        }
        case RotateMatrix: {
            GpMatrix* m = Pick(matrices, in.Slot());
            const REAL angle = in.Real();
            const auto order = in.EnumValue<MatrixOrder>();
            Expect("GdipRotateMatrix", GdipRotateMatrix(m, angle, order),
                   !m || IsNaN(angle) || order != MatrixOrderPrepend);
            break;
        }
        case Lifetime: ChangeLifetime(in); break;
        // The painter closes while graphics objects may still hold it: they must refuse to draw.
        case EndPaint:
            if (Tracing())
                (void)std::fputs("the painter ends\n", stderr);
            target.End();
            break;
        case OpCount: break;
        }
    }

    // What every call answers before it looks at anything else.
    void Expect(const char* call, Status status, bool invalid) const
    {
        if (Tracing())
            (void)std::fprintf(stderr, "%s -> %d\n", call, static_cast<int>(status));
        if (status < Ok || status > GdiplusNotInitialized)
            Fault("%s returned %d, which is no status", call, static_cast<int>(status));
        if (!running && status != GdiplusNotInitialized)
            Fault("%s returned %d outside the lifetime", call, static_cast<int>(status));
        if (running && invalid && status != InvalidParameter)
            Fault("%s returned %d for an invalid parameter", call, static_cast<int>(status));
    }

    // A call on a graphics object: the painter it draws with must be left as it was lent.
    template <typename Function>
    void OnGraphics(const char* call, bool invalid, Function&& function)
    {
        const PainterState before = target.State();
        Expect(call, function(), invalid);
        if (!(target.State() == before))
            Fault("%s left the painter in another state", call);
    }

    template <typename Handle, typename Function>
    void Create(Input& in, Pool<Handle>& pool, const char* call, bool invalid, Function&& function)
    {
        const int slot = in.Slot();
        Handle* made = nullptr;
        const Status status = function(slot < Slots ? &made : nullptr);
        Expect(call, status, invalid || slot == Slots);
        if (status != Ok)
            return;
        if (!made)
            Fault("%s succeeded with a null handle", call);
        // The slot's earlier object is deleted first, so that a handle is never lost.
        Handle*& held = pool[static_cast<std::size_t>(slot)];
        std::swap(held, made);
        if (made)
            Deleted(DeleteHandle(made));
    }

    template <typename Handle>
    void Delete(Input& in, Pool<Handle>& pool, const char* call)
    {
        const int slot = in.Slot();
        Handle* handle = Pick(pool, slot);
        const Status status = DeleteHandle(handle);
        Expect(call, status, !handle);
        if (status == Ok)
            pool[static_cast<std::size_t>(slot)] = nullptr;
    }

    static void Deleted(Status status)
    {
        if (status != Ok)
            Fault("deleting a live object returned %d", static_cast<int>(status));
    }

    template <typename Handle>
    static void DeleteAll(Pool<Handle>& pool)
    {
        for (Handle*& handle : pool) {
            if (handle)
                Deleted(DeleteHandle(handle));
            handle = nullptr;
        }
    }

    void CheckLiveObjects(const char* when) const
    {
        const GdiplusObjectCounts live = GdiplusLiveObjects();
        if (live.Graphics != Held(graphics) || live.Pens != Held(pens)
            || live.Brushes != Held(brushes) || live.Paths != Held(paths)
            || live.Regions != Held(regions) || live.Matrices != Held(matrices))
            Fault("after %s %d graphics, %d pens, %d brushes, %d paths, %d regions and %d "
                  "matrices live where %d, %d, %d, %d, %d and %d are held",
                  when, live.Graphics, live.Pens, live.Brushes, live.Paths, live.Regions,
                  live.Matrices, Held(graphics), Held(pens), Held(brushes), Held(paths),
                  Held(regions), Held(matrices));
    }

    void Startup(const GdiplusStartupInput& startup, GdiplusStartupOutput* output)
    {
        ULONG_PTR token = 0;
        if (GdiplusStartup(&token, &startup, output) == Ok)
            tokens.push_back(token);
    }

    void ChangeLifetime(Input& in)
    {
        GdiplusStartupInput startup;
        GdiplusStartupOutput output;
        ULONG_PTR token = 0;
        Status status = Ok;
        Status expected = Ok;
        const std::uint8_t choice = in.Byte() % 8;
        if (Tracing() && choice < 2)
            (void)std::fputs("GdiplusShutdown\n", stderr);
        switch (choice) {
        case 0:
            if (!tokens.empty()) {
                GdiplusShutdown(tokens.back());
                tokens.pop_back();
            }
            return;
        case 1:
            // Tokens no start-up handed out are ignored.
            GdiplusShutdown(0);
            GdiplusShutdown(tokens.empty() ? 1 : tokens.back() + 1000);
            return;
        case 2: status = GdiplusStartup(&token, &startup, nullptr); break;
        case 3:
            startup.SuppressBackgroundThread = 1;
            status = GdiplusStartup(&token, &startup, &output);
            break;
        case 4:
            startup.SuppressBackgroundThread = 1;
            status = GdiplusStartup(&token, &startup, nullptr);
            expected = InvalidParameter;
            break;
        case 5:
            startup.GdiplusVersion = static_cast<UINT32>(in.Int());
            status = GdiplusStartup(&token, &startup, nullptr);
            expected = startup.GdiplusVersion == 1 ? Ok : UnsupportedGdiplusVersion;
            break;
        case 6:
            status = GdiplusStartup(nullptr, &startup, nullptr);
            expected = InvalidParameter;
            break;
        case 7:
            status = GdiplusStartup(&token, nullptr, nullptr);
            expected = InvalidParameter;
            break;
        default: Fault("lifetime choice %d is not one of the eight", choice);
        }
        if (Tracing())
            (void)std::fprintf(stderr, "GdiplusStartup -> %d\n", static_cast<int>(status));
        if (status != expected)
            Fault("GdiplusStartup returned %d where %d was due", static_cast<int>(status),
                  static_cast<int>(expected));
        if (status == Ok)
            tokens.push_back(token);
    }

    Target& target;
    QPainter idlePainter;  // never opened
    HDC__ idleDc{idlePainter};
    HDC__ noPainterDc{idlePainter};
    std::vector<ULONG_PTR> tokens;
    bool running = false;
    Pool<GpGraphics> graphics{};
    Pool<GpPen> pens{};
    Pool<GpSolidFill> brushes{};
    Pool<GpPath> paths{};
    Pool<GpRegion> regions{};
    Pool<GpMatrix> matrices{};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(FailOnQtMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const std::uint8_t device = in.Byte();
    const std::uint8_t state = in.Byte();
    const std::uint8_t variant = in.Byte();
    Target target(device, state, variant);
    {
        Session session(target);
        session.Run(in);
    }
    target.End();
    target.CheckOutsideUntouched();
    return 0;
}
