// SPDX-License-Identifier: MIT
#include "vcl/signals_p.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace Vcl {

namespace {

// The socket's write end, for the handler; -1 while no handler is installed.
volatile std::sig_atomic_t WriteEnd = -1;

// Only async-signal-safe calls here: write() is one, and errno is kept for the code that the
// signal interrupted. A full socket drops the byte; one waiting byte already ends the loop.
extern "C" void WriteSignal(int Signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t written = ::write(WriteEnd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals()
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        qWarning("Cannot watch for termination signals: %s", strerror(errno));
        return;
    }
    FReadEnd = ends[0];
    WriteEnd = ends[1];

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous = {};
        ::sigaction(signal, nullptr, &previous);
        if (signal != SIGTERM && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = WriteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signal, &action, &previous) == 0)
            FCaught[FCaughtCount++] = {signal, previous};
    }
}

void TerminationSignals::Deliver(std::function<void()> OnSignal)
{
    FOnSignal = std::move(OnSignal);
    if (FReadEnd < 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(FReadEnd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Read(); });
}

TerminationSignals::~TerminationSignals()
{
    for (int i = 0; i < FCaughtCount; ++i)
        ::sigaction(FCaught[i].Signal, &FCaught[i].Previous, nullptr);
    FNotifier.reset();
    if (FReadEnd < 0)
        return;
    const int writeEnd = WriteEnd;
    WriteEnd = -1;
    ::close(writeEnd);
    ::close(FReadEnd);
}

// Several signals may wait in the socket; they all ask for the same ending.
void TerminationSignals::Read()
{
    unsigned char bytes[16];
    bool signalled = false;
    while (::read(FReadEnd, bytes, sizeof bytes) > 0)
        signalled = true;
    if (signalled)
        FOnSignal();
}

}  // namespace Vcl
