// SPDX-License-Identifier: MIT
#include "vcl/signals_p.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vcl {

namespace {

// The socket's write end, for the handler; -1 while the socket does not exist.
volatile std::sig_atomic_t WriteEnd = -1;
// Whether the watchdog runs: from the first signal to the end of the shutdown.
volatile std::sig_atomic_t Watching = 0;

// Written by the watchdog; made before any signal is caught, as the handler cannot format.
char UnfinishedLine[256] = {};
std::size_t UnfinishedLineLength = 0;

constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};

// The four signals are held back while either handler runs, so that neither interrupts the
// other: each sees Watching as the other left it.
sigset_t HandlerMask()
{
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : Caught)
        sigaddset(&mask, signal);
    sigaddset(&mask, SIGALRM);
    return mask;
}

// Only async-signal-safe calls here: alarm() and write() are, and errno is kept for the code
// that the signal interrupted. A full socket drops the byte; one waiting byte already ends the
// loop.
extern "C" void WriteSignal(int Signal)
{
    const int savedErrno = errno;
    if (Watching == 0) {
        Watching = 1;
        ::alarm(TerminationSignals::ShutdownDeadlineSeconds);
    }
    const auto byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t written = ::write(WriteEnd, &byte, 1);
    errno = savedErrno;
}

// The shutdown did not end in time; nothing of the process can be trusted to return.
extern "C" void EndUnfinished(int)
{
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, UnfinishedLine, UnfinishedLineLength);
    ::_exit(1);
}

bool Handles(int Signal, void (*Handler)(int))
{
    struct sigaction current = {};
    return ::sigaction(Signal, nullptr, &current) == 0 && current.sa_handler == Handler;
}

void Handle(int Signal, void (*Handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = Handler;
    action.sa_mask = HandlerMask();
    action.sa_flags = SA_RESTART;
    ::sigaction(Signal, &action, nullptr);
}

}  // namespace

TerminationSignals& TerminationSignals::Catch()
{
    // Never destroyed: the handlers it installs stay until the process ends.
    static TerminationSignals* const catcher = new TerminationSignals;
    catcher->Install();
    return *catcher;
}

TerminationSignals::TerminationSignals()
{
    const int length = std::snprintf(
        UnfinishedLine, sizeof UnfinishedLine,
        "%s: its shutdown did not end within %u seconds of the signal to end; ending without it\n",
        program_invocation_short_name, ShutdownDeadlineSeconds);
    UnfinishedLineLength =
        length > 0 ? std::min(std::size_t(length), sizeof UnfinishedLine - 1) : 0;

    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        qWarning("Cannot watch for termination signals: %s", strerror(errno));
        return;
    }
    FReadEnd = ends[0];
    WriteEnd = ends[1];
}

void TerminationSignals::Install()
{
    if (!Handles(SIGALRM, EndUnfinished))
        Handle(SIGALRM, EndUnfinished);
    for (int signal : Caught) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == WriteSignal
            || (signal != SIGTERM && current.sa_handler == SIG_IGN))
            continue;
        Handle(signal, WriteSignal);
    }
}

void TerminationSignals::Deliver(std::function<void()> OnSignal)
{
    FOnSignal = std::move(OnSignal);
    FNotifier.reset();
    if (FReadEnd < 0 || !FOnSignal)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(FReadEnd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Read(); });
}

void TerminationSignals::ShutdownEnded()
{
    const sigset_t mask = HandlerMask();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &mask, &previous);
    ::alarm(0);
    Watching = 0;
    Drain();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void TerminationSignals::Drain()
{
    if (FReadEnd < 0)
        return;
    unsigned char bytes[16];
    while (::read(FReadEnd, bytes, sizeof bytes) > 0) {}
}

// Several signals may wait in the socket; they all ask for the same ending.
void TerminationSignals::Read()
{
    unsigned char bytes[16];
    bool signalled = false;
    while (::read(FReadEnd, bytes, sizeof bytes) > 0)
        signalled = true;
    if (signalled && FOnSignal)
        FOnSignal();
}

}  // namespace Vcl
