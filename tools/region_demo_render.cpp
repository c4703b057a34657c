// SPDX-License-Identifier: MIT
// region-demo-render: draws the region scene into a PNG file, without a window.
//
// It paints through the panel's own scene code onto a buffer filled white first, as the
// panel's paint cycle does, so the file shows what the panel shows at that size. It needs no
// display: QPainter on a QImage runs without any platform plugin, so no application object is
// made at all.

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

#include "gdiplus/gdiplus.h"
#include "region/region_scene.h"

namespace {

constexpr int ExitBadArguments = 2;
constexpr int ExitFailure = 1;

const char Usage[] =
    "Usage: region-demo-render [--combine N] [--angle DEG] [--all-objects] [--size WxH]\n"
    "                          --output FILE.png\n"
    "\n"
    "Draws the region scene of region-demo's panel into a PNG file.\n"
    "\n"
    "  --combine N      combine choice: 0 ellipse, 1 rectangle, 2 union, 3 intersect,\n"
    "                   4 exclude, 5 xor, 6 complement; others draw as 0 (default 0)\n"
    "  --angle DEG      turn in whole degrees, positive clockwise (default 0)\n"
    "  --all-objects    turn the outlines with the fill\n"
    "  --size WxH       the panel's size in pixels (default 324x236)\n"
    "  --output FILE    the PNG file to write; it is replaced only once complete\n"
    "  --help           show this text\n";

struct Options {
    TRegionScene Scene{324, 236, 0, 0, false};
    QString Output;
    bool Help = false;
};

void PrintError(const QString& message)
{
    std::fprintf(stderr, "region-demo-render: %s\n", qPrintable(message));
}

std::optional<int> ParseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Returns the options, or an error line for the first bad argument.
std::optional<Options> Parse(const QStringList& args, QString& error)
{
    Options options;
    bool haveOutput = false;
    for (qsizetype k = 0; k < args.size(); ++k) {
        QString name = args[k];
        std::optional<QString> inlineValue;
        if (name.startsWith(QLatin1String("--"))) {
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                inlineValue = name.mid(eq + 1);
                name.truncate(eq);
            }
        }
        const bool takesValue = name == QLatin1String("--combine")
            || name == QLatin1String("--angle") || name == QLatin1String("--size")
            || name == QLatin1String("--output");
        if (!takesValue) {
            if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
                options.Help = true;
            } else if (name == QLatin1String("--all-objects")) {
                options.Scene.IsAllObject = true;
            } else {
                error = name.startsWith(QLatin1Char('-'))
                    ? QStringLiteral("unknown option '%1'").arg(name)
                    : QStringLiteral("unexpected argument '%1'").arg(name);
                return std::nullopt;
            }
            if (inlineValue) {
                error = QStringLiteral("option '%1' takes no value").arg(name);
                return std::nullopt;
            }
            continue;
        }

        QString value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (k + 1 < args.size()) {
            value = args[++k];
        } else {
            error = QStringLiteral("option '%1' needs a value").arg(name);
            return std::nullopt;
        }

        if (name == QLatin1String("--output")) {
            if (value.isEmpty()) {
                error = QStringLiteral("--output needs a file name");
                return std::nullopt;
            }
            options.Output = value;
            haveOutput = true;
        } else if (name == QLatin1String("--size")) {
            static const QRegularExpression pattern(QStringLiteral("^([0-9]+)x([0-9]+)$"));
            const QRegularExpressionMatch m = pattern.match(value);
            bool wideOk = false;
            bool highOk = false;
            const int w = m.hasMatch() ? m.captured(1).toInt(&wideOk, 10) : 0;
            const int h = m.hasMatch() ? m.captured(2).toInt(&highOk, 10) : 0;
            if (!wideOk || !highOk || w <= 0 || h <= 0) {
                error = QStringLiteral("--size wants two positive integers as WxH, not '%1'")
                            .arg(value);
                return std::nullopt;
            }
            options.Scene.Width = w;
            options.Scene.Height = h;
        } else {
            const std::optional<int> n = ParseInt(value);
            if (!n) {
                error = QStringLiteral("%1 wants an integer, not '%2'").arg(name, value);
                return std::nullopt;
            }
            if (name == QLatin1String("--combine"))
                options.Scene.RegionCombine = *n;
            else
                options.Scene.RotateAngle = *n;
        }
    }
    if (!options.Help && !haveOutput) {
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

    const TRegionScene& scene = options->Scene;
    QImage image(scene.Width, scene.Height, QImage::Format_RGB32);
    if (image.isNull()) {
        PrintError(QStringLiteral("not enough memory for a %1x%2 picture")
                       .arg(scene.Width)
                       .arg(scene.Height));
        return ExitFailure;
    }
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

    // QSaveFile writes beside the target under a temporary name and renames it only once
    // everything is written, so a failure leaves no partial file and an old file untouched.
    QSaveFile file(options->Output);
    if (!file.open(QIODevice::WriteOnly)) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(options->Output, file.errorString()));
        return ExitFailure;
    }
    if (!image.save(&file, "PNG")) {
        const QString reason = file.error() != QFileDevice::NoError
            ? file.errorString()
            : QStringLiteral("PNG encoding failed");
        file.cancelWriting();
        PrintError(QStringLiteral("cannot write %1: %2").arg(options->Output, reason));
        return ExitFailure;
    }
    if (!file.commit()) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(options->Output, file.errorString()));
        return ExitFailure;
    }
    return 0;
}
