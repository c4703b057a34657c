// SPDX-License-Identifier: MIT
// region-demo-render: draws the region scene into a PNG file, without a window.
//
// It paints through the panel's own scene code onto a buffer filled white first, as the
// panel's paint cycle does, so the file shows what the panel shows at that size. It needs no
// display: QPainter on a QImage runs without any platform plugin, so no application object is
// made at all.

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSize>
#include <QString>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "gdiplus/gdiplus.h"
#include "platform/process.h"
#include "region/region_scene.h"
#include "tools/picture_output.h"
#include "tools/render_arguments.h"

namespace {

constexpr int ExitBadArguments = 2;
constexpr int ExitFailure = 1;

// What the tool takes of the system. Measured on the largest picture, it draws in 2
// descriptors besides the three standard ones (the output's folder and its file; the memory
// file that holds libpng's messages replaces the folder's) and in less than 16 KiB of stack;
// the needs leave a margin for paths not measured, such as a library's failure and its
// message. Memory is not asked for at the start: the picture's buffer is most of it, and a
// shortage anywhere ends the tool with one line (AllocationFailed).
const Platform::ProcessNeeds Needs{4, std::size_t{128} * 1024, 0};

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
    "                   written in place; - is standard output, and /dev/fd/N (or\n"
    "                   /proc/self/fd/N, /dev/stdout) the open descriptor N as it is\n"
    "  -h, --help       show this text\n"
    "  -v, --version    show the program's version\n";

// A message is one line, whatever the names and values in it hold.
void PrintError(QString message)
{
    for (QChar& c : message) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    (void)std::fprintf(stderr, "region-demo-render: %s\n", qPrintable(message));
}

// What the libraries last said. The tool speaks in one line of its own, so their messages are
// kept for the reason of a failure rather than printed.
QString& LibraryMessage()
{
    static QString message;
    return message;
}

// The tool's standard error while libpng's messages are caught, or -1.
int SavedStandardError = -1;

// libpng prints its reason for a failure to standard error before it gives up; the tool's one
// line says it instead, so while the picture is encoded standard error is caught in memory.
class StandardErrorCaught
{
public:
    StandardErrorCaught()
    {
        (void)std::fflush(stderr);
        Caught = memfd_create("libpng messages", MFD_CLOEXEC);
        if (Caught < 0)
            return;
        SavedStandardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (SavedStandardError < 0 || dup2(Caught, STDERR_FILENO) < 0)
            Restore();
    }
    ~StandardErrorCaught()
    {
        Restore();
        if (Caught >= 0)
            close(Caught);
    }
    StandardErrorCaught(const StandardErrorCaught&) = delete;
    StandardErrorCaught& operator=(const StandardErrorCaught&) = delete;

    // Puts the tool's own standard error back; it allocates nothing, so it serves where memory
    // has run out.
    static void Restore() noexcept
    {
        if (SavedStandardError < 0)
            return;
        (void)std::fflush(stderr);
        dup2(SavedStandardError, STDERR_FILENO);
        close(SavedStandardError);
        SavedStandardError = -1;
    }

    // The last line the libraries printed, without libpng's prefix.
    QString LastLine() const
    {
        QByteArray text(4096, '\0');
        const ssize_t length = Caught < 0 ? -1 : pread(Caught, text.data(), text.size(), 0);
        text.truncate(length < 0 ? 0 : length);
        QList<QByteArray> lines = text.trimmed().split('\n');
        QByteArray line = lines.constLast().trimmed();
        if (line.startsWith("libpng error: "))
            line.remove(0, int(sizeof "libpng error: ") - 1);
        return QString::fromLocal8Bit(line);
    }

private:
    int Caught = -1;
};

// Qt ends the process after a fatal message, as when it runs out of memory; the tool ends it
// first, with its own line and status.
// A switch of the graphics layer's fast paths that it cannot read is the caller's mistake, which
// the tool shows as it draws on with every path.
void KeepLibraryMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        PictureOutput::RemoveTemporary();
        StandardErrorCaught::Restore();
        PrintError(message);
        _exit(ExitFailure);
    }
    if (type == QtWarningMsg && context.category
        && std::string_view(context.category) == "gdiplus.fast-paths") {
        PrintError(message);
        return;
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        LibraryMessage() = message;
}

// Any allocation that fails ends the tool with one line, wherever it happens; nothing here can
// allocate.
void AllocationFailed()
{
    PictureOutput::RemoveTemporary();
    StandardErrorCaught::Restore();
    static const char line[] = "region-demo-render: not enough memory\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    _exit(ExitFailure);
}

// Standard output holds the help or the version; a write that fails there is a failure too.
int FinishStandardOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        PrintError(QStringLiteral("cannot write standard output: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return ExitFailure;
    }
    return 0;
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
    // A picture written to a closed standard output must not land in a file opened meanwhile.
    Platform::OpenStandardDescriptors();
    // Before anything can fail for want of them: a stack too small for the drawing would end
    // the tool by a signal, somewhere in a library.
    if (const std::string unmet = Platform::UnmetNeed(Needs); !unmet.empty()) {
        (void)std::fprintf(stderr, "region-demo-render: cannot start: the process %s\n",
                           unmet.c_str());
        return ExitFailure;
    }

    PictureOutput::WarnBeforeCpuLimit();

    QList<QByteArray> args;
    for (int k = 1; k < argc; ++k)
        args.append(QByteArray(argv[k]));

    QString error;
    const std::optional<RenderOptions> options = ParseRenderArguments(args, error);
    if (!options) {
        PrintError(error + QStringLiteral("; see --help"));
        return ExitBadArguments;
    }
    if (options->Help) {
        (void)std::fputs(Usage, stdout);  // FinishStandardOutput reports a failed write
        return FinishStandardOutput();
    }
    if (options->Version) {
        std::printf("region-demo-render %s\n", REGION_DEMO_VERSION);
        return FinishStandardOutput();
    }

    // A reader that goes away, or a file past the size limit (ulimit -f), is a failed write,
    // reported like any other, not a silent end or a core.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    qInstallMessageHandler(KeepLibraryMessage);
    std::set_new_handler(AllocationFailed);

    // The output is made ready first, so a place that cannot be written is reported before any
    // drawing; a regular file takes the picture only once the whole of it is encoded.
    const QString outputName =
        options->Output == "-" ? QStringLiteral("standard output") : ShownBytes(options->Output);
    QString reason;
    const std::unique_ptr<PictureOutput> output = PictureOutput::Open(options->Output, reason);
    if (!output) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(outputName, reason));
        return ExitFailure;
    }

    // As a window's backing store on a screen of that scale: device pixels, with the scale as
    // the image's pixel ratio, so that the painter draws the logical scene through it.
    const TRegionScene& scene = options->Scene;
    const QSize device = options->Device;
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

    // Encoded straight into the output, a few rows at a time.
    QImageWriter writer(output.get(), "png");
    std::optional<StandardErrorCaught> caught(std::in_place);
    const bool encoded = writer.write(image);
    const QString libraryLine = caught->LastLine();
    caught.reset();
    if (!encoded) {
        if (output->WriteFailed(reason)) {
            PrintError(QStringLiteral("cannot write %1: %2").arg(outputName, reason));
        } else {
            // Qt's own reason is often "Unknown error" where libpng said what went wrong.
            QString why = libraryLine.isEmpty() ? LibraryMessage() : libraryLine;
            if (why.isEmpty())
                why = writer.errorString();
            PrintError(QStringLiteral("cannot encode the picture as PNG: %1").arg(why));
        }
        return ExitFailure;
    }
    if (!output->Commit(reason)) {
        PrintError(QStringLiteral("cannot write %1: %2").arg(outputName, reason));
        return ExitFailure;
    }
    return 0;
}
