// SPDX-License-Identifier: MIT
#include "tests/support/x_desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include "tests/support/child_process.h"

namespace {

// A request about a window that has just gone away must fail that request, not end the test as
// Xlib's default handler would. A window in the window manager's client list can be gone by the
// time its properties are read; that window is simply not the one looked for.
int ReportXError(Display* Connection, XErrorEvent* Error)
{
    if (Error->error_code == BadWindow && Error->request_code == X_GetProperty)
        return 0;
    char text[256] = {};
    XGetErrorText(Connection, Error->error_code, text, sizeof text);
    qWarning("X error on request %d: %s", int(Error->request_code), text);
    // Xlib ignores the value returned. What counts is that the handler returns at all: the process
    // goes on, and the failed call reports the failure to its own caller.
    return 0;
}

QString Missing(const char* Tool)
{
    return QStringLiteral("%1 is missing: install the packages in scripts/packages.txt").arg(Tool);
}

// The process that last sent us SIGUSR1: an X server started with that signal ignored sends it
// to its parent once it accepts connections (Xserver(1)).
std::atomic<pid_t> ReadyServer{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "set from a signal handler");

void NoteReadyServer(int /*Signal*/, siginfo_t* Info, void* /*Context*/)
{
    ReadyServer.store(Info->si_pid);
}

// A display number that no socket or lock file in /tmp claims, drawn from a wide range far above
// the numbers where servers that look for a free display themselves begin (0 upwards), so that
// tests side by side seldom draw the same one. Another server may still take it first; the
// caller tries again.
int CandidateDisplay()
{
    for (;;) {
        const int number = QRandomGenerator::global()->bounded(1000, 30000);
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return number;
    }
}

}  // namespace

XDesktop::~XDesktop()
{
    StopChild(FManager);
    if (FDisplay != nullptr)
        XCloseDisplay(FDisplay);
    // Asked to end, Xvfb removes its lock file and socket, which a killed one leaves behind; it
    // may be stopped as a display that hangs.
    if (FServer.state() != QProcess::NotRunning) {
        FServer.terminate();
        ::kill(pid_t(FServer.processId()), SIGCONT);
        FServer.waitForFinished(WaitMs / 4);
    }
    StopChild(FServer);
}

QString XDesktop::StartServer(int Width, int Height, int Depth)
{
    // Xvfb serves a display that we name, as a session's X server does: it holds that display's
    // lock file, which other servers (weston's Xwayland among them) look for when they choose a
    // display, and it refuses one that another server holds. (With -displayfd it writes no lock
    // file, whether it chooses the display or is given one.) It tells us it accepts connections
    // by SIGUSR1, and a server that resets tells it again at each start, so the handler stays.
    struct sigaction noteReady = {};
    noteReady.sa_sigaction = NoteReadyServer;
    noteReady.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&noteReady.sa_mask);
    sigaction(SIGUSR1, &noteReady, nullptr);

    constexpr int Attempts = 10;
    QString refused;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QString displayName = QStringLiteral(":%1").arg(CandidateDisplay());
        ReadyServer.store(0);
        StartChild(FServer, "Xvfb",
                   {displayName, "-screen", "0",
                    QStringLiteral("%1x%2x%3").arg(Width).arg(Height).arg(Depth), "-nolisten",
                    "tcp", "-noreset"},
                   FEnvironment, [] { (void)signal(SIGUSR1, SIG_IGN); });
        if (!FServer.waitForStarted(WaitMs))
            return FServer.errorString();
        const pid_t server = pid_t(FServer.processId());
        QDeadlineTimer deadline(WaitMs);
        while (ReadyServer.load() != server && FServer.state() != QProcess::NotRunning
               && !deadline.hasExpired())
            FServer.waitForFinished(20);
        if (ReadyServer.load() == server) {
            FEnvironment.insert("DISPLAY", displayName);
            return {};
        }
        if (FServer.state() != QProcess::NotRunning)
            return QStringLiteral("Xvfb did not start on %1: ").arg(displayName)
                + FServer.readAllStandardError();
        // Another server holds that display.
        refused = QStringLiteral("Xvfb refused %1: ").arg(displayName)
            + QString::fromLocal8Bit(FServer.readAllStandardError()).trimmed();
    }
    return QStringLiteral("Xvfb found no free display in %1 attempts; the last: ").arg(Attempts)
        + refused;
}

QString XDesktop::Start(int Width, int Height, const QByteArray& Resources, int Depth)
{
    for (const char* tool : {"Xvfb", "openbox"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return Missing(tool);
    }
    if (!Resources.isEmpty() && QStandardPaths::findExecutable("xrdb").isEmpty())
        return Missing("xrdb");
    if (!FHome.isValid())
        return QStringLiteral("no temporary folder");

    FEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                             "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        FEnvironment.remove(name);
    FEnvironment.insert("HOME", FHome.path());
    FEnvironment.insert("XDG_CONFIG_HOME", FHome.filePath("config"));  // no user openbox config
    FEnvironment.insert("XDG_RUNTIME_DIR", FHome.path());

    // The server keeps the resources merged below because it runs with -noreset.
    if (QString failure = StartServer(Width, Height, Depth); !failure.isEmpty())
        return failure;
    const QString displayName = FEnvironment.value("DISPLAY");
    FDisplay = XOpenDisplay(qPrintable(displayName));
    if (FDisplay == nullptr)
        return "cannot open display " + displayName;
    XSetErrorHandler(ReportXError);

    if (!Resources.isEmpty()) {
        if (QString failure = MergeResources(Resources); !failure.isEmpty())
            return failure;
    }

    StartChild(FManager, "openbox", {"--sm-disable"}, FEnvironment);
    if (!FManager.waitForStarted(WaitMs))
        return FManager.errorString();
    // Openbox announces itself before it has finished starting, and a window mapped during its
    // start can be left unmanaged. It is ready once it has framed a window of ours; a request it
    // dropped is made again.
    if (!QTest::qWaitFor(
            [&] {
                return !Property<XWindow>(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
            },
            WaitMs))
        return QStringLiteral("openbox did not start");
    const Window probe = XCreateSimpleWindow(FDisplay, Root(), 0, 0, 10, 10, 0, 0, 0);
    const auto framed = [&] {
        return !Property<unsigned long>(probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
    };
    QDeadlineTimer ready(WaitMs);
    while (!framed() && !ready.hasExpired()) {
        XUnmapWindow(FDisplay, probe);
        XMapWindow(FDisplay, probe);
        XSync(FDisplay, False);
        if (QTest::qWaitFor(framed, 500))
            break;
    }
    const bool managed = framed();
    XDestroyWindow(FDisplay, probe);
    XSync(FDisplay, False);
    return managed ? QString() : QStringLiteral("openbox does not manage windows");
}

QString XDesktop::MergeResources(const QByteArray& Resources)
{
    QProcess xrdb;
    xrdb.setProcessChannelMode(QProcess::ForwardedChannels);
    StartChild(xrdb, "xrdb", {"-nocpp", "-merge", "-"}, FEnvironment);
    if (!xrdb.waitForStarted(WaitMs))
        return xrdb.errorString();
    xrdb.write(Resources);
    // xrdb reads its standard input to the end, so without this it would wait for more and the
    // wait below would run out.
    xrdb.closeWriteChannel();
    if (!xrdb.waitForFinished(WaitMs))
        return QStringLiteral("xrdb did not finish");
    if (xrdb.exitStatus() != QProcess::NormalExit || xrdb.exitCode() != 0)
        return QStringLiteral("xrdb failed with code %1").arg(xrdb.exitCode());
    return {};
}

XWindow XDesktop::Root() const
{
    // Reads the display structure directly, so FDisplay must be open: Start has to have got that
    // far before this or any method that uses the root is called.
    return DefaultRootWindow(FDisplay);
}

XAtom XDesktop::Intern(const char* Name) const
{
    return XInternAtom(FDisplay, Name, False);
}

QByteArray XDesktop::PropertyData(XWindow Of, const char* Name, XAtom Type) const
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    QByteArray items;
    // The length counts 32-bit units, so one call takes up to 64 MiB and the remainder is not
    // looked at. For a window that has gone the call does not return Success, and the result stays
    // empty.
    if (XGetWindowProperty(FDisplay, Of, Intern(Name), 0, 1 << 24, False, Type, &actualType,
                           &format, &count, &remaining, &data)
            == Success
        && data != nullptr) {
        // For a property of another type the server names the real type and sends no items, but
        // Xlib still allocates memory, so the XFree below stands outside this test.
        if (actualType == Type) {
            // Format 32 means longs in memory, whatever their size: on a 64-bit system three
            // windows take 3 * 8 = 24 bytes, not 12. Property<T> divides by sizeof(T), so T has to
            // match the format.
            const size_t itemSize = format == 8 ? 1
                : format == 16                  ? sizeof(short)
                                                : sizeof(long);  // Xlib's sizes
            items = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count * itemSize));
        }
        XFree(data);
    }
    return items;
}

std::optional<XWindow> XDesktop::WindowOf(qint64 Pid) const
{
    // Windows without a process id are passed over, and the first match wins where a process has
    // several windows.
    for (XWindow window : Property<XWindow>(Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto pid = Property<unsigned long>(window, "_NET_WM_PID", XA_CARDINAL);
        if (!pid.empty() && qint64(pid.front()) == Pid)
            return window;
    }
    return std::nullopt;
}

std::optional<XWindow> XDesktop::WaitForWindowOf(const QProcess& Program) const
{
    std::optional<XWindow> window;
    // The wait also succeeds when the program ends, and window is then empty. qWaitFor processes
    // events between tries, which lets QProcess notice that end.
    const auto shownOrEnded = [&] {
        return Program.state() == QProcess::NotRunning
            || (window = WindowOf(Program.processId())).has_value();
    };
    return QTest::qWaitFor(shownOrEnded, WaitMs) ? window : std::nullopt;
}

bool XDesktop::Manages(XWindow Client) const
{
    // Only the root's list is read, never Client itself, so asking about a window that has gone is
    // no X error.
    for (XWindow window : Property<XWindow>(Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
        if (window == Client)
            return true;
    }
    return false;
}

bool XDesktop::IsActive(XWindow Client) const
{
    const auto active = Property<XWindow>(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return !active.empty() && active.front() == Client;
}

QRect XDesktop::RootGeometry(XWindow Of) const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(FDisplay, Of, &attributes);
    // The attributes' own x and y are relative to the parent, which is the manager's frame once
    // the window is framed, so the place is translated to the root instead.
    const QPoint at = ToRoot(Of, {0, 0});
    return {at.x(), at.y(), attributes.width, attributes.height};
}

QPoint XDesktop::ToRoot(XWindow Of, QPoint Point) const
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(FDisplay, Of, Root(), Point.x(), Point.y(), &x, &y, &child);
    return {x, y};
}

void XDesktop::AskManager(XWindow Client, const char* MessageType, const std::array<long, 5>& Data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Client;
    event.xclient.message_type = Intern(MessageType);
    event.xclient.format = 32;
    for (size_t i = 0; i < Data.size(); ++i)
        event.xclient.data.l[i] = Data[i];
    // This mask delivers the message to whoever redirects the root's substructure, which is the
    // window manager. The sync below waits for the server only, so a caller still has to wait for
    // the manager to act.
    XSendEvent(FDisplay, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(FDisplay, False);
}

bool XDesktop::AnswersPing(XWindow Client, const std::function<bool()>& GiveUp)
{
    // Qt answers a ping at the root for the clients that select structure notification there
    // (and the window manager, which redirects the root's substructure).
    XSelectInput(FDisplay, Root(), StructureNotifyMask);
    const XAtom protocols = Intern("WM_PROTOCOLS"), ping = Intern("_NET_WM_PING");
    // The first ping carries 0x10001, the next 0x10002, so a late answer to a ping given up on is
    // not taken for the current one.
    const long token = 0x10000 + ++FPings;  // a timestamp of our own, to tell our answers apart
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = Client;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = long(ping);
    request.xclient.data.l[1] = token;
    request.xclient.data.l[2] = long(Client);
    // With no event mask the message goes to the client that created the window, whatever events
    // it selected.
    XSendEvent(FDisplay, Client, False, NoEventMask, &request);
    XFlush(FDisplay);

    QDeadlineTimer deadline(WaitMs);
    for (;;) {
        // Empties the queue before giving up is considered, so an answer already here wins. Other
        // events are dropped.
        while (XPending(FDisplay) > 0) {
            XEvent answer;
            XNextEvent(FDisplay, &answer);
            if (answer.type == ClientMessage && answer.xclient.window == Root()
                && answer.xclient.message_type == protocols
                && answer.xclient.data.l[0] == long(ping) && answer.xclient.data.l[1] == token)
                return true;
        }
        QCoreApplication::processEvents();  // notices a child's end
        if ((GiveUp && GiveUp()) || deadline.hasExpired())
            return false;
        // The answer wakes the wait at once.
        pollfd connection{ConnectionNumber(FDisplay), POLLIN, 0};
        // Events that Xlib has already queued do not wake poll, so the queue is drained first. The
        // 50 ms limit brings the loop back to GiveUp and the deadline when nothing arrives.
        poll(&connection, 1, 50);
    }
}
