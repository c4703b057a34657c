// SPDX-License-Identifier: MIT
// Feeds the render tool's argument parser command lines made of the fuzzer's bytes, one argument
// per run of bytes between NULs. Besides the sanitizers, each parse is held to what the tool
// promises: an error line exactly when there are no options, a line that shows no control
// character; options that draw a picture within the tool's limits; and messages that show the
// bytes of a name as they read where they are printable UTF-8.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tools/render_arguments.h"

namespace {

[[noreturn]] void Fault(const char* what, const QByteArray& detail)
{
    (void)std::fprintf(stderr, "render_arguments_fuzzer: %s: %s\n", what, detail.constData());
    std::abort();
}

bool HasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> args = bytes.split('\0');

    QString error;
    const std::optional<RenderOptions> options = ParseRenderArguments(args, error);
    if (options.has_value() == !error.isEmpty())
        Fault("options and an error, or neither", error.toUtf8());
    if (HasControl(error))
        Fault("an error line holds a control character", error.toUtf8());
    if (options) {
        const QSize device = options->Device;
        if (device.isEmpty() || device.width() > MaxPictureSide || device.height() > MaxPictureSide
            || qint64(device.width()) * device.height() > MaxPicturePixels)
            Fault("a picture beyond the limits", bytes.toHex());
        if (options->Scene.Width <= 0 || options->Scene.Height <= 0 || !(options->Scale > 0.0))
            Fault("a scene of no size", bytes.toHex());
        if (options->Output.isEmpty() && !options->Help && !options->Version)
            Fault("no output", bytes.toHex());
    }
    for (const QByteArray& arg : args) {
        const QString shown = ShownBytes(arg);
        if (HasControl(shown))
            Fault("a shown name holds a control character", arg.toHex());
        // Printable UTF-8 without a backslash reads as itself.
        const QString decoded = QString::fromUtf8(arg);
        if (!arg.contains('\\') && decoded.toUtf8() == arg && !HasControl(decoded)
            && !decoded.contains(QChar::ReplacementCharacter) && shown != decoded)
            Fault("a printable name is not shown as itself", arg.toHex());
    }
    return 0;
}
