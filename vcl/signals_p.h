// SPDX-License-Identifier: MIT
#pragma once

// Ending the application on the signals by which a desktop session, a terminal or a service
// manager asks a program to end: SIGTERM, SIGINT and SIGHUP. A signal handler may do almost
// nothing, so it only writes the signal's number into a socket; the message loop reads it there
// and runs the ending like any other event, through the same close as the main form's close box.

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>

namespace Vcl {

class TerminationSignals
{
public:
    // Catches the three signals from now on and calls OnSignal from the message loop for each
    // one that arrives. A SIGINT or SIGHUP that the process was started with ignored stays
    // ignored: a shell starts background jobs so, and nohup does the same for the hang-up.
    explicit TerminationSignals(std::function<void()> OnSignal);
    // Gives the signals back their dispositions from before.
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    struct Caught {
        int Signal;
        struct sigaction Previous;
    };

    void Read();

    std::function<void()> FOnSignal;
    int FReadEnd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    Caught FCaught[3] = {};
    int FCaughtCount = 0;
};

}  // namespace Vcl
