// SPDX-License-Identifier: MIT
#pragma once

// An X desktop of a test's own: Xvfb on a free display, and openbox managing its windows, for
// tests that run the real program as the user's desktop would. The children die with the test
// whatever ends it (a failed case, a crash, CTest's timeout).

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

// Xlib's own names, without its header: its macros clash with Qt's headers included after it.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier): Xlib's own name
using XWindow = unsigned long;
using XAtom = unsigned long;

class XDesktop
{
public:
    static constexpr int WaitMs = 20000;  // bound for every wait on the server or the manager

    ~XDesktop();

    // Starts the server with a screen of Depth bits a pixel, merges Resources (lines as xrdb
    // reads them, "Xft.dpi: 192"), if any, into its resource database as a session does, then
    // starts the window manager and waits until openbox frames windows. Returns what failed, or
    // an empty string.
    QString Start(int Width, int Height, const QByteArray& Resources = {}, int Depth = 24);

    Display* Connection() const { return FDisplay; }
    // The X server's process, which a test may stop and continue as a display that hangs.
    qint64 ServerPid() const { return FServer.processId(); }
    XWindow Root() const;
    // The environment for a client of this desktop: its DISPLAY, a home and a runtime folder of
    // its own, no other display or session.
    QProcessEnvironment Environment() const { return FEnvironment; }

    XAtom Intern(const char* Name) const;
    // The property's items (8-, 16- or 32-bit, the latter as longs per Xlib's convention); empty
    // when the window lacks it or has it of another type.
    template <typename T>
    std::vector<T> Property(XWindow Of, const char* Name, XAtom Type) const
    {
        const QByteArray data = PropertyData(Of, Name, Type);
        std::vector<T> items(size_t(data.size()) / sizeof(T));
        if (!items.empty())
            std::memcpy(items.data(), data.constData(), items.size() * sizeof(T));
        return items;
    }

    // The managed top-level window whose _NET_WM_PID is Pid.
    std::optional<XWindow> WindowOf(qint64 Pid) const;
    // The window that Program shows, once the window manager manages it; none where the program
    // ends first or shows none within WaitMs.
    std::optional<XWindow> WaitForWindowOf(const QProcess& Program) const;
    // Whether the window manager still manages Window.
    bool Manages(XWindow Client) const;
    // Whether Client is the window manager's active window.
    bool IsActive(XWindow Client) const;

    // Of's place on the root, and its size.
    QRect RootGeometry(XWindow Of) const;
    // A point of Of's on the root.
    QPoint ToRoot(XWindow Of, QPoint Point) const;

    // A request to the window manager about Client, as a pager or a similar tool acting for the
    // user sends it: a client message of MessageType to the root.
    void AskManager(XWindow Client, const char* MessageType, const std::array<long, 5>& Data);
    // A _NET_WM_PING that Client answers from its event loop once it has read the events sent
    // before it. Gives up at the bound or as soon as GiveUp, if given, holds.
    bool AnswersPing(XWindow Client, const std::function<bool()>& GiveUp = {});

private:
    QByteArray PropertyData(XWindow Of, const char* Name, XAtom Type) const;
    // Starts Xvfb on a free display, which DISPLAY in the environment then names; returns what
    // failed, or an empty string.
    QString StartServer(int Width, int Height, int Depth);
    QString MergeResources(const QByteArray& Resources);

    QTemporaryDir FHome;
    QProcess FServer;
    QProcess FManager;
    Display* FDisplay = nullptr;
    QProcessEnvironment FEnvironment;
    long FPings = 0;
};
