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

#include "vcl/private.h"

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
    QString Platform;        // as asked for by -platform or QT_QPA_PLATFORM; empty for Qt's default
    QString PlatformSource;  // what asked for it: "the -platform option" or "QT_QPA_PLATFORM"
    QString XDisplay;        // as named by -display or DISPLAY; empty where neither names one
    QString XDisplaySource;  // "the -display option" or "DISPLAY"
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
    const QString& platformSource = State.PlatformSource;
    // How to stop asking for the platform, for the one that asked.
    const QString dropPlatform = platformSource == QLatin1String("QT_QPA_PLATFORM")
        ? QStringLiteral("unset QT_QPA_PLATFORM")
        : QStringLiteral("leave out the -platform option");
    for (const QString& name : asked) {
        if (!available.isEmpty() && !available.contains(name))
            return QStringLiteral("%1: %2 names %3, a window system that Qt has no platform "
                                  "for; %4, or name one of: %5")
                .arg(program, platformSource, Quoted(name), dropPlatform,
                     available.join(QStringLiteral(", ")));
    }

    const QString& x = State.XDisplay;
    const QString& xSource = State.XDisplaySource;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Without a platform asked for, Qt tries Wayland where a Wayland display or session is set,
    // and X11 where DISPLAY is set or nothing else is.
    const bool triedX = asked.isEmpty() || asked.contains(QStringLiteral("xcb"));
    bool triedWayland =
        asked.isEmpty() && (!wayland.isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland");
    bool askedWayland = false;
    for (const QString& name : asked)
        askedWayland |= name.startsWith(QLatin1String("wayland"));
    triedWayland |= askedWayland;
    if (!triedX && !triedWayland)
        return QStringLiteral("%1: the window system platform %2 that %3 names could not "
                              "start; %4 to run %1 on the desktop")
            .arg(program, Quoted(State.Platform), platformSource, dropPlatform);
    if (x.isEmpty() && wayland.isEmpty())
        return QStringLiteral("%1: no display to open its window on, as neither DISPLAY nor "
                              "WAYLAND_DISPLAY is set; run %1 in a desktop session, or set "
                              "DISPLAY to a running X server")
            .arg(program);
    if (triedX && !x.isEmpty())
        return QStringLiteral("%1: cannot open the X display %2 that %3 names; run %1 "
                              "where that X server runs, or name one that does")
            .arg(program, Quoted(x), xSource);
    // Qt's Wayland platform is a package of its own, which a system for X alone may leave out;
    // the program then runs on Xwayland where DISPLAY names it.
    const bool waylandAvailable =
        std::any_of(available.begin(), available.end(),
                    [](const QString& name) { return name.startsWith(QLatin1String("wayland")); });
    if (triedWayland && !available.isEmpty() && !waylandAvailable) {
        const QString package = WaylandPluginPackageFact();
        if (package.isEmpty())
            return QStringLiteral("%1: Qt's Wayland platform plugin is not installed and DISPLAY "
                                  "names no X display to use instead; install the plugin, or set "
                                  "DISPLAY to the desktop's Xwayland")
                .arg(program);
        return QStringLiteral("%1: Qt's Wayland platform plugin is not installed (Debian package "
                              "%2) and DISPLAY names no X display to use instead; install %2, or "
                              "set DISPLAY to the desktop's Xwayland")
            .arg(program, package);
    }
    if (triedWayland && !wayland.isEmpty())
        return QStringLiteral("%1: cannot connect to the Wayland display %2 that WAYLAND_DISPLAY "
                              "names; run %1 where that compositor runs, or set WAYLAND_DISPLAY "
                              "to one that does")
            .arg(program, Quoted(wayland));
    // Asked for Wayland, with no Wayland display named: the X display, if any, goes unused.
    if (askedWayland)
        return QStringLiteral("%1: %2 asks for Wayland, but WAYLAND_DISPLAY is not set; run %1 "
                              "in a Wayland session, or %3 to use the X display %4 that %5 "
                              "names")
            .arg(program, platformSource, dropPlatform, Quoted(x), xSource);
    return QStringLiteral("%1: no X display, as %2 names none, and the Wayland display %3 "
                          "is not asked for; set QT_QPA_PLATFORM=wayland to run %1 on it")
        .arg(program, xSource, Quoted(wayland));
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

// The value that Option gives in argv, as Qt reads it (one dash or two), and whether it is
// given; Qt takes the option's last occurrence.
bool OptionValue(int argc, char** argv, const char* Option, QString& Value)
{
    bool given = false;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* name = argv[i];
        if (name[0] == '-' && name[1] == '-')
            ++name;
        if (qstrcmp(name, Option) == 0) {
            Value = QString::fromLocal8Bit(argv[++i]);
            given = true;
        }
    }
    return given;
}

}  // namespace

WindowSystemStart::WindowSystemStart(int argc, char** argv)
{
    State = new StartState;
    State->Program = argc > 0 && argv[0] != nullptr
        ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()
        : QStringLiteral("program");
    if (OptionValue(argc, argv, "-platform", State->Platform)) {
        State->PlatformSource = QStringLiteral("the -platform option");
    } else {
        State->Platform = qEnvironmentVariable("QT_QPA_PLATFORM");
        State->PlatformSource = QStringLiteral("QT_QPA_PLATFORM");
    }
    if (OptionValue(argc, argv, "-display", State->XDisplay)) {
        State->XDisplaySource = QStringLiteral("the -display option");
    } else {
        State->XDisplay = qEnvironmentVariable("DISPLAY");
        State->XDisplaySource = QStringLiteral("DISPLAY");
    }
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
