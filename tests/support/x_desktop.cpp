// SPDX-License-Identifier: MIT
#include "tests/support/x_desktop.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

template <typename T>
std::vector<T> Property(Display* Connection, Window Of, const char* Name, Atom Type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<T> items;
    if (XGetWindowProperty(Connection, Of, XInternAtom(Connection, Name, False), 0, 1 << 24, False,
                           Type, &actualType, &format, &count, &remaining, &data)
            == Success
        && data != nullptr) {
        if (actualType == Type)
            items.assign(reinterpret_cast<T*>(data), reinterpret_cast<T*>(data) + count);
        XFree(data);
    }
    return items;
}

// A request about a window that has just gone away must fail that request, not end the test as
// Xlib's default handler would.
int ReportXError(Display* Connection, XErrorEvent* Error)
{
    char text[256] = {};
    XGetErrorText(Connection, Error->error_code, text, sizeof text);
    qWarning("X error on request %d: %s", int(Error->request_code), text);
    return 0;
}

}  // namespace

void StartChild(QProcess& Process, const QString& Program, const QStringList& Arguments,
                const QProcessEnvironment& Environment, const std::function<void()>& ChildSetUp)
{
    Process.setProcessEnvironment(Environment);
    Process.setChildProcessModifier([ChildSetUp] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (ChildSetUp)
            ChildSetUp();
    });
    Process.start(Program, Arguments);
}

void StopChild(QProcess& Process)
{
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.kill();
    Process.waitForFinished(XDesktop::WaitMs);
}

XDesktop::~XDesktop()
{
    StopChild(FManager);
    if (FDisplay != nullptr)
        XCloseDisplay(FDisplay);
    StopChild(FServer);
}

QString XDesktop::Start(int Width, int Height)
{
    for (const char* tool : {"Xvfb", "openbox"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is missing: install the packages in scripts/packages.txt")
                .arg(tool);
    }
    if (!FHome.isValid())
        return QStringLiteral("no temporary folder");

    FEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                             "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        FEnvironment.remove(name);
    FEnvironment.insert("HOME", FHome.path());
    FEnvironment.insert("XDG_CONFIG_HOME", FHome.filePath("config"));  // no user openbox config
    FEnvironment.insert("XDG_RUNTIME_DIR", FHome.path());

    // Xvfb picks a free display itself and writes its number to our end of its standard output
    // once it accepts connections.
    StartChild(FServer, "Xvfb",
               {"-displayfd", "1", "-screen", "0",
                QStringLiteral("%1x%2x24").arg(Width).arg(Height), "-nolisten", "tcp", "-noreset"},
               FEnvironment);
    if (!FServer.waitForStarted(WaitMs))
        return FServer.errorString();
    QByteArray number;
    QDeadlineTimer deadline(WaitMs);
    while (!number.contains('\n') && FServer.state() != QProcess::NotRunning
           && !deadline.hasExpired()) {
        FServer.waitForReadyRead(100);
        number += FServer.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return QStringLiteral("Xvfb did not start: ") + FServer.readAllStandardError();
    const QString displayName = ":" + QString::fromLatin1(number.trimmed());
    FEnvironment.insert("DISPLAY", displayName);

    FDisplay = XOpenDisplay(qPrintable(displayName));
    if (FDisplay == nullptr)
        return "cannot open display " + displayName;
    XSetErrorHandler(ReportXError);

    StartChild(FManager, "openbox", {"--sm-disable"}, FEnvironment);
    if (!FManager.waitForStarted(WaitMs))
        return FManager.errorString();
    // Openbox announces itself before it has finished starting, and a window mapped during its
    // start can be left unmanaged. It is ready once it has framed a window of ours; a request it
    // dropped is made again.
    if (!QTest::qWaitFor(
            [&] {
                return !Property<Window>(FDisplay, Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                            .empty();
            },
            WaitMs))
        return QStringLiteral("openbox did not start");
    const Window probe = XCreateSimpleWindow(FDisplay, Root(), 0, 0, 10, 10, 0, 0, 0);
    const auto framed = [&] {
        return !Property<unsigned long>(FDisplay, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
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

XWindow XDesktop::Root() const
{
    return DefaultRootWindow(FDisplay);
}

std::optional<XWindow> XDesktop::WindowOf(qint64 Pid)
{
    for (Window window : Property<Window>(FDisplay, Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto pid = Property<unsigned long>(FDisplay, window, "_NET_WM_PID", XA_CARDINAL);
        if (!pid.empty() && qint64(pid.front()) == Pid)
            return window;
    }
    return std::nullopt;
}

bool XDesktop::Manages(XWindow Client)
{
    for (Window window : Property<Window>(FDisplay, Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
        if (window == Client)
            return true;
    }
    return false;
}
