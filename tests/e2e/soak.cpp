// SPDX-License-Identifier: MIT
// A long monkey run on the real region-demo window: its own Xvfb with openbox, random input
// through XTest (keys the controls take, clicks and drags anywhere in the client area; the
// frame's buttons would hide or close the window) and resizes through the window manager, all
// from one seed. After every event the program must
// answer a _NET_WM_PING, so a hang or a crash is caught at the event that caused it. At the end
// the window goes back to its first size, its resident memory must be within 10 % of what it was
// after start-up, and the window manager's close must end the program with exit code 0.
//
//   region_demo_soak --program PATH [--events N] [--seed S]
//
// The seed is printed first; a failure names the seed and the event, so that a run with the same
// seed and the same number of events repeats it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRandomGenerator>
#include <QSize>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tests/e2e/e2e_window.h"
#include "tests/support/child_process.h"
#include "tests/support/x_desktop.h"

// Last: Xlib's macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int WaitMs = XDesktop::WaitMs;  // also for every wait on the program
constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;

// Thrown to end the run; main reports it once the children are stopped and the temporary
// folder is gone.
struct Failure {
    QString message;
};

[[noreturn]] void fail(const QString& message)
{
    throw Failure{message};
}

void startChild(QProcess& process, const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment)
{
    StartChild(process, program, arguments, environment);
    if (!process.waitForStarted(WaitMs))
        fail(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
}

template <typename Condition>
bool waitFor(Condition condition, int ms = WaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        poll(nullptr, 0, 2);  // the condition is an outside process's; look again shortly
    }
    return true;
}

long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

class Soak
{
public:
    Soak(QString programPath, quint64 seed)
        : programPath(std::move(programPath)), seed(seed), random(seed)
    {}

    ~Soak() { StopChild(program); }

    void start();
    void run(long events);
    void finish();

private:
    QString programPath;
    quint64 seed = 0;
    QRandomGenerator64 random;
    XDesktop desktop;
    QProcess program;
    Display* display = nullptr;
    Window client = 0;
    long event = 0;  // the event now being made, counted from 1
    QString what;    // and what it is
    long startRss = 0, peakRss = 0;
    long keyCount = 0, clickCount = 0, dragCount = 0, resizeCount = 0;

    [[noreturn]] void failAt(const QString& message)
    {
        fail(QStringLiteral("%1 (seed %2, event %3: %4)")
                 .arg(message)
                 .arg(seed)
                 .arg(event)
                 .arg(what));
    }

    QSize clientSize()
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, client, &attributes))
            return {};
        return {attributes.width, attributes.height};
    }

    // The program answers a ping from its event loop once it has read the events sent before it,
    // so an answer within the bound shows that the loop still runs.
    void ping()
    {
        const auto ended = [&] { return program.state() == QProcess::NotRunning; };
        if (desktop.AnswersPing(client, ended))
            return;
        if (ended())
            failAt(QStringLiteral("the program ended (exit status %1, code %2)")
                       .arg(program.exitStatus() == QProcess::NormalExit ? "normal" : "crash")
                       .arg(program.exitCode()));
        failAt(QStringLiteral("the program did not answer a ping within %1 ms").arg(WaitMs));
    }

    // The colour of one pixel of the client area as 0xRRGGBB, on the server's 24-bit TrueColor
    // screen.
    unsigned long pixel(QPoint inClient)
    {
        XImage* image =
            XGetImage(display, client, inClient.x(), inClient.y(), 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return ~0UL;
        const unsigned long value =
            XGetPixel(image, 0, 0) & (image->red_mask | image->green_mask | image->blue_mask);
        XDestroyImage(image);
        return value;
    }

    QPoint randomPoint()
    {
        const QSize size = clientSize();
        return {int(random.bounded(std::max(1, size.width()))),
                int(random.bounded(std::max(1, size.height())))};
    }

    void moveTo(QPoint inClient)
    {
        const QPoint at = desktop.ToRoot(client, inClient);
        XTestFakeMotionEvent(display, DefaultScreen(display), at.x(), at.y(), CurrentTime);
    }

    void key(KeySym keySym, bool shift)
    {
        const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(display, keySym);
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    }

    // Through the window manager, as a user's drag of the frame would: _NET_MOVERESIZE_WINDOW
    // with only the width and height given, for the client area. Waits until the window has
    // the size.
    void resize(QSize size)
    {
        constexpr long widthAndHeightFromATool = (1 << 10) | (1 << 11) | (2 << 12);
        desktop.AskManager(client, "_NET_MOVERESIZE_WINDOW",
                           {widthAndHeightFromATool, 0, 0, size.width(), size.height()});
        if (!waitFor([&] { return clientSize() == size; }))
            failAt(QStringLiteral("the window stayed %1x%2")
                       .arg(clientSize().width())
                       .arg(clientSize().height()));
    }

    void oneEvent();
};

void Soak::start()
{
    if (!QFile::exists(programPath))
        fail("no program at " + programPath);
    if (const QString failure = desktop.Start(ScreenWidth, ScreenHeight); !failure.isEmpty())
        fail(failure);
    display = desktop.Connection();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        fail("the X server lacks the XTest extension");

    QProcessEnvironment environment = desktop.Environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    startChild(program, programPath, {}, environment);
    std::optional<Window> window;
    if (!waitFor([&] {
            return (window = desktop.WindowOf(program.processId())).has_value()
                || program.state() == QProcess::NotRunning;
        })
        || !window)
        fail(program.state() == QProcess::NotRunning
                 ? QStringLiteral("the program ended before it showed its window (code %1)")
                       .arg(program.exitCode())
                 : QStringLiteral("the program's window did not appear"));
    client = *window;
    if (!waitFor([&] { return desktop.IsActive(client); }))
        fail("the program's window did not become active");
    // Resident memory is first taken once the window has painted its scene: the ellipse's fill
    // at a point of its upper half.
    what = "start-up";
    if (!waitFor([&] { return pixel(panelPoint(212, 93)) == (SkyBlue & 0xFFFFFF); }))
        failAt("the window did not paint its scene");
    ping();
    startRss = peakRss = residentKiB(program.processId());
    std::printf("soak: started; resident memory %ld KiB\n", startRss);
}

void Soak::oneEvent()
{
    struct Key {
        KeySym sym;
        bool shift;
        const char* name;
    };
    static const Key keys[] = {
        {XK_Tab, false, "Tab"},       {XK_Tab, true, "Shift+Tab"},   {XK_Left, false, "Left"},
        {XK_Right, false, "Right"},   {XK_Up, false, "Up"},          {XK_Down, false, "Down"},
        {XK_Prior, false, "Page Up"}, {XK_Next, false, "Page Down"}, {XK_Home, false, "Home"},
        {XK_End, false, "End"},       {XK_space, false, "Space"},
    };

    const int kind = int(random.bounded(100));
    if (kind < 55) {
        const Key& chosen = keys[random.bounded(int(std::size(keys)))];
        what = QStringLiteral("key %1").arg(chosen.name);
        ++keyCount;
        key(chosen.sym, chosen.shift);
    } else if (kind < 78) {
        const QPoint at = randomPoint();
        what = QStringLiteral("click at %1,%2").arg(at.x()).arg(at.y());
        ++clickCount;
        moveTo(at);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    } else if (kind < 95) {
        const QPoint from = randomPoint(), to = randomPoint();
        const int steps = 1 + int(random.bounded(8));
        what = QStringLiteral("drag from %1,%2 to %3,%4 in %5 steps")
                   .arg(from.x())
                   .arg(from.y())
                   .arg(to.x())
                   .arg(to.y())
                   .arg(steps);
        ++dragCount;
        moveTo(from);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        for (int step = 1; step <= steps; ++step)
            moveTo(from + (to - from) * step / steps);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    } else {
        const QSize size(100 + int(random.bounded(900)), 100 + int(random.bounded(800)));
        what = QStringLiteral("resize to %1x%2").arg(size.width()).arg(size.height());
        ++resizeCount;
        resize(size);
    }
    ping();
}

void Soak::run(long events)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (event = 1; event <= events; ++event) {
        oneEvent();
        if (event % 500 == 0) {
            const long rss = residentKiB(program.processId());
            peakRss = std::max(peakRss, rss);
            const QSize size = clientSize();
            std::printf("soak: %ld events, %.1f s, window %dx%d, resident memory %ld KiB\n", event,
                        elapsed.elapsed() / 1000.0, size.width(), size.height(), rss);
            (void)std::fflush(stdout);
        }
    }
    event = events;
    std::printf("soak: %ld events in %.1f s: %ld keys, %ld clicks, %ld drags, %ld resizes\n",
                events, elapsed.elapsed() / 1000.0, keyCount, clickCount, dragCount, resizeCount);
}

void Soak::finish()
{
    ++event;
    what = "resize back to the first size";
    const QSize first(ClientWidth, ClientHeight);
    if (clientSize() != first)
        resize(first);
    ping();
    ping();
    const long endRss = residentKiB(program.processId());
    peakRss = std::max(peakRss, endRss);
    std::printf("soak: resident memory %ld KiB at start, %ld KiB at most, %ld KiB at the end "
                "(%+.1f %%)\n",
                startRss, peakRss, endRss, 100.0 * (endRss - startRss) / startRss);
    if (std::abs(endRss - startRss) * 10 > startRss)
        failAt(QStringLiteral("resident memory %1 KiB is not within 10 % of %2 KiB")
                   .arg(endRss)
                   .arg(startRss));

    ++event;
    what = "close through the window manager";
    desktop.AskManager(client, "_NET_CLOSE_WINDOW", {CurrentTime, 2});  // source: a tool
    if (!program.waitForFinished(WaitMs))
        failAt("the program did not end");
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        failAt(QStringLiteral("the program ended with status %1, code %2")
                   .arg(program.exitStatus() == QProcess::NormalExit ? "normal" : "crash")
                   .arg(program.exitCode()));

    std::printf("soak: PASS (seed %llu)\n", static_cast<unsigned long long>(seed));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QString programPath = qEnvironmentVariable("REGION_DEMO");
    long events = 20000;
    quint64 seed = QRandomGenerator::system()->generate64() >> 1;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = hasValue;
        if (argument == "--program" && hasValue)
            programPath = arguments[++i];
        else if (argument == "--events" && hasValue)
            events = arguments[++i].toLong(&ok);
        else if (argument == "--seed" && hasValue)
            seed = arguments[++i].toULongLong(&ok);
        else
            ok = false;
        if (!ok || events < 0) {
            (void)std::fprintf(stderr,
                               "usage: %s --program PATH [--events N] [--seed S]\n"
                               "  (REGION_DEMO may name the program instead of --program)\n",
                               qPrintable(arguments.front()));
            return 2;
        }
    }
    if (programPath.isEmpty()) {
        (void)std::fprintf(stderr, "soak: name the program with --program PATH or REGION_DEMO\n");
        return 2;
    }

    std::printf("soak: seed %llu, %ld events\n", static_cast<unsigned long long>(seed), events);
    (void)std::fflush(stdout);
    try {
        Soak soak(programPath, seed);
        soak.start();
        soak.run(events);
        soak.finish();
    } catch (const Failure& failure) {
        (void)std::fflush(stdout);
        (void)std::fprintf(stderr, "soak: FAIL: %s\n", qPrintable(failure.message));
        return 1;
    }
    return 0;
}
