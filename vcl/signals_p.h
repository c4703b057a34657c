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
    // Catches the three signals from now on; Qt's application object need not exist yet. A
    // SIGINT or SIGHUP that the process was started with ignored stays ignored: a shell starts
    // background jobs so, and nohup does the same for the hang-up.
    TerminationSignals();
    // Calls OnSignal from the message loop once a caught signal has arrived, also for one that
    // came before; Qt's application object must exist.
    void Deliver(std::function<void()> OnSignal);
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
