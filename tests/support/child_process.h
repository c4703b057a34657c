// SPDX-License-Identifier: MIT
#pragma once

// The programs that a test starts beside itself (a display server, a window manager, the
// program under test) die with the test whatever ends it: a failed case, a crash, CTest's
// timeout.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Starts Program with Environment; ChildSetUp, if given, runs in the child before the program
// starts, as QProcess::setChildProcessModifier's function does.
void StartChild(QProcess& Process, const QString& Program, const QStringList& Arguments,
                const QProcessEnvironment& Environment,
                const std::function<void()>& ChildSetUp = {});
// Kills the child, if it still runs, and waits for its end.
void StopChild(QProcess& Process);
