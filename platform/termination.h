// SPDX-License-Identifier: MIT
#pragma once

// The signals by which a desktop session, a terminal or a service manager asks a program to
// end: SIGTERM, SIGINT and SIGHUP. A signal handler may do almost nothing, so it only writes the
// signal's number into a socket; the message loop reads it there and hands the request to the
// program, which ends as its main window's close box would end it.
//
// Once caught, the signals stay caught until the process ends: one that comes while the program
// shuts down, or after, is absorbed, as the shutdown it asks for is already under way. The
// first of them also starts a watchdog: where the shutdown has not ended
// ShutdownDeadlineSeconds later (a display that no longer answers holds the loop or the
// teardown in a wait), the process writes one line and ends with status 1.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace Platform {

class TerminationSignals
{
public:
    static constexpr unsigned ShutdownDeadlineSeconds = 4;

    // The process's one catcher, catching the three signals from the first call on; Qt's
    // application object need not exist yet. Each call catches again any of them whose
    // disposition was changed meanwhile. A SIGINT or SIGHUP that the process was started with
    // ignored stays ignored: a shell starts background jobs so, and nohup does the same for
    // the hang-up.
    static TerminationSignals& Catch();

    // Calls OnSignal from the message loop once a caught signal has arrived, also for one that
    // came before; Qt's application object must exist, and must still exist when the calls are
    // stopped. An empty function stops the calls.
    void Deliver(std::function<void()> OnSignal);
    // The program's shutdown is over: the watchdog stops, and what came meanwhile is dropped,
    // so that a later start in the same process begins afresh.
    void ShutdownEnded();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    TerminationSignals();
    ~TerminationSignals();

    void Install();
    void Drain();
    void Read();

    std::function<void()> FOnSignal;
    int FReadEnd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace Platform
