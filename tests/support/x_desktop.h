// SPDX-License-Identifier: MIT
#pragma once

// An X desktop of a test's own: Xvfb on a display that it picks itself, and openbox managing
// its windows, for tests that run the real program as the user's desktop would. The children
// die with the test whatever ends it (a failed case, a crash, CTest's timeout).

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// Xlib's own names, without its header: its macros clash with Qt's headers included after it.
typedef struct _XDisplay Display;
using XWindow = unsigned long;

// Starts Program with Environment; ChildSetUp, if given, runs in the child before the program
// starts, as QProcess::setChildProcessModifier's function does.
void StartChild(QProcess& Process, const QString& Program, const QStringList& Arguments,
                const QProcessEnvironment& Environment,
                const std::function<void()>& ChildSetUp = {});
void StopChild(QProcess& Process);

class XDesktop
{
public:
    static constexpr int WaitMs = 20000;  // bound for every wait on the server or the manager

    ~XDesktop();

    // Starts the server and the window manager and waits until openbox frames windows. Returns
    // what failed, or an empty string.
    QString Start(int Width, int Height);

    Display* Connection() const { return FDisplay; }
    XWindow Root() const;
    // The environment for a client of this desktop: its DISPLAY, a home and a runtime folder of
    // its own, no other display or session.
    QProcessEnvironment Environment() const { return FEnvironment; }

    // The managed top-level window whose _NET_WM_PID is Pid.
    std::optional<XWindow> WindowOf(qint64 Pid);
    // Whether the window manager still manages Window.
    bool Manages(XWindow Client);

private:
    QTemporaryDir FHome;
    QProcess FServer;
    QProcess FManager;
    Display* FDisplay = nullptr;
    QProcessEnvironment FEnvironment;
};
