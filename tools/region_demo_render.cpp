// SPDX-License-Identifier: MIT
// region-demo-render: draws the region scene into a PNG file, without a window.
//
// It paints through the panel's own scene code onto a buffer filled white first, as the
// panel's paint cycle does, so the file shows what the panel shows at that size. It needs no
// display: QPainter on a QImage runs without any platform plugin, so no application object is
// made at all.

#include <QBuffer>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>

#include "gdiplus/gdiplus.h"
#include "region/region_scene.h"
#include "tools/picture_output.h"

namespace {

constexpr int ExitBadArguments = 2;
constexpr int ExitFailure = 1;

// The largest picture the tool draws. libpng, which encodes the file, refuses an image wider
// or taller than a million pixels by default, and so do most PNG readers; within that, every
// pixel position is exact in the single-precision coordinates the scene is drawn in (exact up
// to 2^24). The total keeps the buffer at 1 GiB of 32-bit pixels, 16384 x 16384, which takes
// about nine seconds to draw and encode.
constexpr qint64 MaxSide = 1000000;
constexpr qint64 MaxPixels = qint64(1) << 28;

const char Usage[] =
    "Usage: region-demo-render [--combine N] [--angle DEG] [--all-objects] [--size WxH]\n"
    "                          [--scale R] --output FILE.png\n"
    "\n"
    "Draws the region scene of region-demo's panel into a PNG file.\n"
    "\n"
    "  --combine N      combine choice: 0 ellipse, 1 rectangle, 2 union, 3 intersect,\n"
    "                   4 exclude, 5 xor, 6 complement; others draw as 0 (default 0)\n"
    "  --angle DEG      turn in whole degrees, positive clockwise (default 0)\n"
    "  --all-objects    turn the outlines with the fill\n"
    "  --size WxH       the panel's size in logical pixels (default 324x236)\n"
    "  --scale R        device pixels to a logical pixel, as on a screen at R x 100 %\n"
    "                   (default 1; 1.25, 1.5 and 2 are usual): the picture is WxH\n"
    "                   times R, rounded, and shows what a window at that scale shows;\n"
    "                   at most 1000000 pixels a side and 268435456 (16384x16384) in all\n"
    "  --output FILE    the PNG file to write; a regular file is replaced only once\n"
    "                   complete, and never when it is read-only; a device or a FIFO is\n"
    "                   written in place; - is standard output\n"
    "  --help           show this text\n"
    "  --version        show the program's version\n";

struct Options {
    TRegionScene Scene{324, 236, 0, 0, false};
    double Scale = 1.0;
    QString Output;
    bool Help = false;
    bool Version = false;
};

// A message is one line, whatever the names and values in it hold.
void PrintError(QString message)
{
    for (QChar& c : message) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    std::fprintf(stderr, "region-demo-render: %s\n", qPrintable(message));
}

// Whether the tool draws a picture of this many device pixels. The sides are checked first,
// so the product cannot overflow.
bool PictureSizeAllowed(qint64 width, qint64 height)
{
    return width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
}

QString PictureSizeLimits()
{
    return QStringLiteral("at most %1 pixels a side and %2 (16384x16384) in all")
        .arg(MaxSide)
        .arg(MaxPixels);
}

// The picture's size at the scale: each side times the scale, rounded, as Qt sizes a widget's
// picture on a screen of that scale. None where a side would not fit in an integer.
std::optional<QSize> DeviceSize(qint64 width, qint64 height, double scale)
{
    const double w = std::round(static_cast<double>(width) * scale);
    const double h = std::round(static_cast<double>(height) * scale);
    constexpr double limit = std::numeric_limits<int>::max();
    if (!(w <= limit && h <= limit))
        return std::nullopt;
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

// Reads one side of --size from its digits; 0 is no size. A number too long for 64 bits is
// simply too large.
qint64 ParseSide(const QString& digits)
{
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 10);
    if (!ok || value > qulonglong(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

// Returns the options, or an error line for the first bad argument.
std::optional<Options> Parse(const QStringList& args, QString& error)
{
    const QCommandLineOption combine(QStringLiteral("combine"), QString(), QStringLiteral("N"));
    const QCommandLineOption angle(QStringLiteral("angle"), QString(), QStringLiteral("DEG"));
    const QCommandLineOption allObjects(QStringLiteral("all-objects"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption scale(QStringLiteral("scale"), QString(), QStringLiteral("R"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));

    QCommandLineParser parser;
    parser.addOptions({combine, angle, allObjects, size, scale, output, help, version});
    // The parser skips the first entry as the program's name.
    if (!parser.parse(QStringList{QStringLiteral("region-demo-render")} + args)) {
        // Qt words it as a sentence; the tool's messages are clauses.
        error = parser.errorText();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]);
        return std::nullopt;
    }

    Options options;
    options.Help = parser.isSet(help);
    options.Version = parser.isSet(version);
    options.Scene.IsAllObject = parser.isSet(allObjects);

    const auto readInteger = [&](const QCommandLineOption& option, int& target) {
        if (!parser.isSet(option))
            return true;
        const QString value = parser.value(option);
        bool ok = false;
        target = value.toInt(&ok, 10);
        if (!ok)
            error = QStringLiteral("--%1 wants an integer, not '%2'")
                        .arg(option.names().constFirst(), value);
        return ok;
    };
    if (!readInteger(combine, options.Scene.RegionCombine)
        || !readInteger(angle, options.Scene.RotateAngle))
        return std::nullopt;

    if (parser.isSet(scale)) {
        // Digits with at most one point, so that no exponent, sign, "inf" or "nan" gets in.
        const QString value = parser.value(scale);
        static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
        bool ok = pattern.match(value).hasMatch();
        const double r = ok ? value.toDouble(&ok) : 0.0;
        if (!ok || !(r > 0.0)) {
            error =
                QStringLiteral("--scale wants a positive number such as 1.5, not '%1'").arg(value);
            return std::nullopt;
        }
        options.Scale = r;
    }

    qint64 w = options.Scene.Width;
    qint64 h = options.Scene.Height;
    const QString sizeValue = parser.isSet(size) ? parser.value(size) : QString();
    if (parser.isSet(size)) {
        static const QRegularExpression pattern(QStringLiteral("^([0-9]+)x([0-9]+)$"));
        const QRegularExpressionMatch m = pattern.match(sizeValue);
        w = m.hasMatch() ? ParseSide(m.captured(1)) : 0;
        h = m.hasMatch() ? ParseSide(m.captured(2)) : 0;
        if (w == 0 || h == 0) {
            error = QStringLiteral("--size wants two positive integers as WxH, not '%1'")
                        .arg(sizeValue);
            return std::nullopt;
        }
    }
    // The limits hold for the picture, in device pixels.
    const std::optional<QSize> device = DeviceSize(w, h, options.Scale);
    if (!device || !PictureSizeAllowed(device->width(), device->height())) {
        const QString what = parser.isSet(size) ? QStringLiteral("--size %1").arg(sizeValue)
                                                : QStringLiteral("the default size");
        error = parser.isSet(scale)
            ? QStringLiteral("%1 at --scale %2 is too large: %3")
                  .arg(what, parser.value(scale), PictureSizeLimits())
            : QStringLiteral("%1 is too large: %2").arg(what, PictureSizeLimits());
        return std::nullopt;
    }
    if (device->isEmpty()) {
        error =
            QStringLiteral("--scale %1 leaves no pixel of the picture").arg(parser.value(scale));
        return std::nullopt;
    }
    options.Scene.Width = static_cast<int>(w);
    options.Scene.Height = static_cast<int>(h);

    if (parser.isSet(output)) {
        options.Output = parser.value(output);
        if (options.Output.isEmpty()) {
            error = QStringLiteral("--output needs a file name");
            return std::nullopt;
        }
    } else if (!options.Help && !options.Version) {
        error = QStringLiteral("--output FILE.png is required");
        return std::nullopt;
    }
    return options;
}

// The graphics layer draws only while it is started, as in the program itself.
class GdiplusSession
{
public:
    GdiplusSession()
    {
        GdiplusStartupInput input;
        Started = GdiplusStartup(&Token, &input, nullptr) == Ok;
    }
    ~GdiplusSession()
    {
        if (Started)
            GdiplusShutdown(Token);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    bool Started = false;

private:
    ULONG_PTR Token = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args.append(QString::fromLocal8Bit(argv[k]));

    QString error;
    const std::optional<Options> options = Parse(args, error);
    if (!options) {
        PrintError(error + QStringLiteral("; see --help"));
        return ExitBadArguments;
    }
    if (options->Help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (options->Version) {
        std::printf("region-demo-render %s\n", REGION_DEMO_VERSION);
        return 0;
    }

    // A reader that goes away is a failed write, reported like any other, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);

    // The output is made ready first, so a place that cannot be written is reported before any
    // drawing; nothing reaches it until the whole picture is encoded.
    const QString outputName =
        options->Output == QLatin1String("-") ? QStringLiteral("standard output") : options->Output;
    QString reason;
    const std::unique_ptr<PictureOutput> output = PictureOutput::Open(options->Output, reason);
    if (!output) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(outputName, reason));
        return ExitFailure;
    }

    // As a window's backing store on a screen of that scale: device pixels, with the scale as
    // the image's pixel ratio, so that the painter draws the logical scene through it.
    const TRegionScene& scene = options->Scene;
    const QSize device = *DeviceSize(scene.Width, scene.Height, options->Scale);
    QImage image(device, QImage::Format_RGB32);
    if (image.isNull()) {
        PrintError(QStringLiteral("not enough memory for a %1x%2 picture")
                       .arg(device.width())
                       .arg(device.height()));
        return ExitFailure;
    }
    image.setDevicePixelRatio(options->Scale);
    image.fill(Qt::white);

    {
        GdiplusSession gdiplus;
        if (!gdiplus.Started) {
            PrintError(QStringLiteral("the graphics layer did not start"));
            return ExitFailure;
        }
        QPainter painter(&image);
        HDC__ dc(painter);
        PaintRegionScene(&dc, scene);
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        PrintError(
            QStringLiteral("cannot encode the picture as PNG: %1").arg(writer.errorString()));
        return ExitFailure;
    }
    image = QImage();

    if (!output->Commit(png, reason)) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(outputName, reason));
        return ExitFailure;
    }
    return 0;
}
