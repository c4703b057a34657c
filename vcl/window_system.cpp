// SPDX-License-Identifier: MIT
#include "vcl/window_system_p.h"

#include <QByteArray>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace Vcl {

namespace {

// A message of the start, with the parts of its context that outlive the call.
struct HeldMessage {
    QtMsgType Type;
    std::string File;
    std::string Function;
    std::string Category;
    int Line;
    QString Text;
};

struct StartState {
    std::mutex Lock;  // Qt's threads of the start may report too
    QtMessageHandler Previous = nullptr;
    QString Program;
    QString Platform;  // as asked for by -platform or QT_QPA_PLATFORM; empty for Qt's default
    std::vector<HeldMessage> Held;
};

StartState* State = nullptr;

QString Quoted(const QString& Text)
{
    return QLatin1Char('"') + Text + QLatin1Char('"');
}

// Qt's fatal message ends with the platforms it has plugins for: "Available platform plugins
// are: a, b, c."
QStringList AvailablePlatforms(const QString& Fatal)
{
    static const QRegularExpression list(QStringLiteral("platform plugins are: ([^\\n]*)\\."));
    const QRegularExpressionMatch match = list.match(Fatal);
    if (!match.hasMatch())
        return {};
    return match.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// One line: what is missing, then how to run the program.
QString Diagnosis(const StartState& State, const QString& Fatal)
{
    const QString program = State.Program;
    const QStringList available = AvailablePlatforms(Fatal);
    const QStringList asked = State.Platform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& name : asked) {
        if (!available.isEmpty() && !available.contains(name))
            return QStringLiteral("%1: QT_QPA_PLATFORM names %2, a window system that Qt has no "
                                  "platform for; unset it, or name one of: %3")
                .arg(program, Quoted(name), available.join(QStringLiteral(", ")));
    }

    const QString x = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Without a platform asked for, Qt tries Wayland where a Wayland display or session is set,
    // and X11 where DISPLAY is set or nothing else is.
    const bool triedX = asked.isEmpty() || asked.contains(QStringLiteral("xcb"));
    bool triedWayland =
        asked.isEmpty() && (!wayland.isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland");
    for (const QString& name : asked)
        triedWayland |= name.startsWith(QLatin1String("wayland"));
    if (!triedX && !triedWayland)
        return QStringLiteral("%1: the window system platform %2 that QT_QPA_PLATFORM names "
                              "could not start; unset QT_QPA_PLATFORM to run %1 on the desktop")
            .arg(program, Quoted(State.Platform));
    if (x.isEmpty() && wayland.isEmpty())
        return QStringLiteral("%1: no display to open its window on, as neither DISPLAY nor "
                              "WAYLAND_DISPLAY is set; run %1 in a desktop session, or set "
                              "DISPLAY to a running X server")
            .arg(program);
    if (triedX && !x.isEmpty())
        return QStringLiteral("%1: cannot open the X display %2 that DISPLAY names; run %1 "
                              "where that X server runs, or set DISPLAY to one that does")
            .arg(program, Quoted(x));
    // Qt's Wayland platform is a package of its own, which a system for X alone may leave out;
    // the program then runs on Xwayland where DISPLAY names it.
    const bool waylandAvailable =
        std::any_of(available.begin(), available.end(),
                    [](const QString& name) { return name.startsWith(QLatin1String("wayland")); });
    if (triedWayland && !available.isEmpty() && !waylandAvailable)
        return QStringLiteral("%1: Qt's Wayland platform plugin is not installed (Debian package "
                              "qt6-wayland) and DISPLAY names no X display to use instead; "
                              "install qt6-wayland, or set DISPLAY to the desktop's Xwayland")
            .arg(program);
    if (triedWayland && !wayland.isEmpty())
        return QStringLiteral("%1: cannot connect to the Wayland display %2 that WAYLAND_DISPLAY "
                              "names; run %1 where that compositor runs, or set WAYLAND_DISPLAY "
                              "to one that does")
            .arg(program, Quoted(wayland));
    return QStringLiteral("%1: no X display, as DISPLAY is not set, and the Wayland display %2 "
                          "is not asked for; set QT_QPA_PLATFORM=wayland to run %1 on it")
        .arg(program, Quoted(wayland));
}

void HoldMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    const std::lock_guard<std::mutex> lock(State->Lock);
    if (Type != QtFatalMsg) {
        State->Held.push_back({Type, Context.file != nullptr ? Context.file : "",
                               Context.function != nullptr ? Context.function : "",
                               Context.category != nullptr ? Context.category : "", Context.line,
                               Text});
        return;
    }
    // Nothing of the program runs yet, and Qt's half-made application object must not be torn
    // down: the process ends here, without the exit handlers.
    const QByteArray line = Diagnosis(*State, Text).toLocal8Bit() + '\n';
    (void)std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    (void)std::fflush(stderr);
    ::_exit(1);
}

QString AskedPlatform(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

}  // namespace

WindowSystemStart::WindowSystemStart(int argc, char** argv)
{
    State = new StartState;
    State->Program = argc > 0 && argv[0] != nullptr
        ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()
        : QStringLiteral("program");
    State->Platform = AskedPlatform(argc, argv);
    State->Previous = qInstallMessageHandler(HoldMessage);
}

WindowSystemStart::~WindowSystemStart()
{
    qInstallMessageHandler(State->Previous);
    for (const HeldMessage& message : State->Held) {
        const QMessageLogContext context(message.File.c_str(), message.Line,
                                         message.Function.c_str(), message.Category.c_str());
        State->Previous(message.Type, context, message.Text);
    }
    delete State;
    State = nullptr;
}

}  // namespace Vcl
