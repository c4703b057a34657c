// SPDX-License-Identifier: MIT
#include "platform/termination.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace Platform {

namespace {

// The socket's write end, for the handler; -1 while the socket does not exist.
volatile std::sig_atomic_t WriteEnd = -1;
// Whether the watchdog runs: from the first signal to the end of the shutdown.
volatile std::sig_atomic_t Watching = 0;

// Written by the watchdog; made before any signal is caught, as the handler cannot format.
char UnfinishedLine[256] = {};
std::size_t UnfinishedLineLength = 0;

// The watchdog is a timer of the process's own, which an exec does not pass on, and it fires a
// real-time signal that carries a random number of its own: a signal of that number that any
// other sender raises, or that was pending when the program was started, is not the timer's
// and changes nothing. SIGALRM is left as the program was started with it.
timer_t Watchdog = {};
volatile std::sig_atomic_t WatchdogMade = 0;
int WatchdogSignal()
{
    return SIGRTMIN;
}
int WatchdogToken = 0;

constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};

// The four signals are held back while either handler runs, so that neither interrupts the
// other: each sees Watching as the other left it.
sigset_t HandlerMask()
{
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : Caught)
        sigaddset(&mask, signal);
    sigaddset(&mask, WatchdogSignal());
    return mask;
}

// Arms the watchdog for Seconds from now, or disarms it at 0; timer_settime() is
// async-signal-safe.
void SetWatchdog(unsigned Seconds)
{
    if (WatchdogMade == 0)
        return;
    itimerspec when = {};
    when.it_value.tv_sec = time_t(Seconds);
    (void)::timer_settime(Watchdog, 0, &when, nullptr);
}

// Only async-signal-safe calls here: timer_settime() and write() are, and errno is kept for the
// code that the signal interrupted. A full socket drops the byte; one waiting byte already ends
// the loop.
extern "C" void WriteSignal(int Signal)
{
    const int savedErrno = errno;
    if (Watching == 0) {
        Watching = 1;
        SetWatchdog(TerminationSignals::ShutdownDeadlineSeconds);
    }
    const auto byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t written = ::write(WriteEnd, &byte, 1);
    errno = savedErrno;
}

// The shutdown did not end in time; nothing of the process can be trusted to return.
extern "C" void EndUnfinished(int, siginfo_t* Info, void*)
{
    if (Info == nullptr || Info->si_code != SI_TIMER || Info->si_value.sival_int != WatchdogToken
        || Watching == 0)
        return;
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, UnfinishedLine, UnfinishedLineLength);
    ::_exit(1);
}

void Handle(int Signal, void (*Handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = Handler;
    action.sa_mask = HandlerMask();
    action.sa_flags = SA_RESTART;
    ::sigaction(Signal, &action, nullptr);
}

bool HandlesWatchdog()
{
    struct sigaction current = {};
    return ::sigaction(WatchdogSignal(), nullptr, &current) == 0
        && (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == EndUnfinished;
}

void HandleWatchdog()
{
    struct sigaction action = {};
    action.sa_sigaction = EndUnfinished;
    action.sa_mask = HandlerMask();
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    ::sigaction(WatchdogSignal(), &action, nullptr);
}

// A token that no other sender can guess; any number will do where the system gives none.
int RandomToken()
{
    int token = 0;
    if (::getrandom(&token, sizeof token, GRND_NONBLOCK) != ssize_t(sizeof token))
        token = int(::getpid()) ^ int(reinterpret_cast<std::uintptr_t>(&token));
    return token;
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

    // An alarm that the program was started with pending belongs to whoever set it, before the
    // exec: left running it would end the program for nothing.
    ::alarm(0);
    WatchdogToken = RandomToken();
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = WatchdogSignal();
    event.sigev_value.sival_int = WatchdogToken;
    if (::timer_create(CLOCK_MONOTONIC, &event, &Watchdog) == 0)
        WatchdogMade = 1;
    else
        qWarning("Cannot watch the shutdown's time: %s", strerror(errno));

    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        qWarning("Cannot watch for termination signals: %s", strerror(errno));
        return;
    }
    FReadEnd = ends[0];
    WriteEnd = ends[1];
}

// Never called: the catcher lives as long as the process.
TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::Install()
{
    if (!HandlesWatchdog())
        HandleWatchdog();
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
    SetWatchdog(0);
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

}  // namespace Platform
