// SPDX-License-Identifier: MIT
// The termination signals as the program's entry routine uses them, in this process, with no
// window: which dispositions the catcher takes over, what reaches the loop and when, and the
// watchdog of the shutdown in a child of its own. The real program under signals is
// tests/app/tst_app_signals.cpp.

#include <QCoreApplication>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/termination.h"

namespace {

constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};

// The three as a terminal starts a program, whatever the test runner was started with.
void DefaultDispositions()
{
    for (int signal : Caught)
        (void)std::signal(signal, SIG_DFL);
}

bool Ignored(int Signal)
{
    struct sigaction current = {};
    return ::sigaction(Signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool Handled(int Signal)
{
    struct sigaction current = {};
    return ::sigaction(Signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN
        && current.sa_handler != SIG_DFL;
}

}  // namespace

class TestPlatformTermination : public QObject
{
    Q_OBJECT

private slots:
    // First, while this process has no catcher: a child inherits no timer from its parent, so
    // the child whose watchdog fires must make the catcher itself.
    void watchdogEndsAShutdownThatDoesNotEnd();
    void watchdogSignalOfAnotherSenderChangesNothing();
    void inheritedDispositions_data();
    void inheritedDispositions();
    void signalsReachTheLoopAsOneRequest_data();
    void signalsReachTheLoopAsOneRequest();
    void signalBeforeTheDeliveryIsDelivered();
    void endedShutdownDropsWhatCame();
    void stoppedDeliveryCallsNothing();
    void cleanup();
};

// Every case ends the shutdown that its signals began, so that the watchdog never fires in the
// test's own process.
void TestPlatformTermination::cleanup()
{
    Platform::TerminationSignals& termination = Platform::TerminationSignals::Catch();
    termination.Deliver(nullptr);
    termination.ShutdownEnded();
    DefaultDispositions();
}

void TestPlatformTermination::inheritedDispositions_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("ignoredBefore");
    QTest::addColumn<bool>("caught");
    QTest::newRow("SIGTERM") << SIGTERM << false << true;
    QTest::newRow("SIGINT") << SIGINT << false << true;
    QTest::newRow("SIGHUP") << SIGHUP << false << true;
    // A service manager's request to end is never one to leave unheard.
    QTest::newRow("SIGTERM ignored") << SIGTERM << true << true;
    // As a shell starts a background job, and nohup a command.
    QTest::newRow("SIGINT ignored") << SIGINT << true << false;
    QTest::newRow("SIGHUP ignored") << SIGHUP << true << false;
}

void TestPlatformTermination::inheritedDispositions()
{
    QFETCH(int, signal);
    QFETCH(bool, ignoredBefore);
    QFETCH(bool, caught);
    DefaultDispositions();
    if (ignoredBefore)
        (void)std::signal(signal, SIG_IGN);
    Platform::TerminationSignals::Catch();
    QCOMPARE(Handled(signal), caught);
    QCOMPARE(Ignored(signal), !caught);
}

void TestPlatformTermination::signalsReachTheLoopAsOneRequest_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("repeats");
    for (int signal : Caught) {
        QTest::addRow("%s", strsignal(signal)) << signal << 1;
        QTest::addRow("%s three times", strsignal(signal)) << signal << 3;
    }
}

// A handler only writes into the socket; the request reaches the loop, and the signals that
// wait there together ask for one and the same ending.
void TestPlatformTermination::signalsReachTheLoopAsOneRequest()
{
    QFETCH(int, signal);
    QFETCH(int, repeats);
    DefaultDispositions();
    Platform::TerminationSignals& termination = Platform::TerminationSignals::Catch();
    int requests = 0;
    termination.Deliver([&requests] { ++requests; });
    for (int i = 0; i < repeats; ++i)
        QCOMPARE(std::raise(signal), 0);
    QCOMPARE(requests, 0);  // not from the handler
    QTRY_COMPARE(requests, 1);
    QCoreApplication::processEvents();
    QCOMPARE(requests, 1);
}

// A signal that comes before Qt's application object can take it, as during the connection to
// the window system, is delivered once the delivery starts.
void TestPlatformTermination::signalBeforeTheDeliveryIsDelivered()
{
    DefaultDispositions();
    Platform::TerminationSignals& termination = Platform::TerminationSignals::Catch();
    QCOMPARE(std::raise(SIGTERM), 0);
    int requests = 0;
    termination.Deliver([&requests] { ++requests; });
    QTRY_COMPARE(requests, 1);
}

// What came while one shutdown ran is not a request to the next start in the same process.
void TestPlatformTermination::endedShutdownDropsWhatCame()
{
    DefaultDispositions();
    Platform::TerminationSignals& termination = Platform::TerminationSignals::Catch();
    QCOMPARE(std::raise(SIGHUP), 0);
    termination.ShutdownEnded();
    int requests = 0;
    termination.Deliver([&requests] { ++requests; });
    QCoreApplication::processEvents();
    QCOMPARE(requests, 0);
    // The next signal is a request again.
    QCOMPARE(std::raise(SIGINT), 0);
    QTRY_COMPARE(requests, 1);
}

// Once the delivery stops, as before the application object goes, a signal is absorbed.
void TestPlatformTermination::stoppedDeliveryCallsNothing()
{
    DefaultDispositions();
    Platform::TerminationSignals& termination = Platform::TerminationSignals::Catch();
    int requests = 0;
    termination.Deliver([&requests] { ++requests; });
    termination.Deliver(nullptr);
    QCOMPARE(std::raise(SIGTERM), 0);
    QCoreApplication::processEvents();
    QCOMPARE(requests, 0);
    QVERIFY(Handled(SIGTERM));  // still caught: the process goes on
}

namespace {

// Runs Body in a child whose standard error is a pipe, and gives its status and what it wrote.
int InChild(void (*Body)(), QByteArray& Written)
{
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        Body();
        ::_exit(0);
    }
    ::close(ends[1]);
    char buffer[512];
    ssize_t length = 0;
    while ((length = ::read(ends[0], buffer, sizeof buffer)) > 0)
        Written.append(buffer, qsizetype(length));
    ::close(ends[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

}  // namespace

// A shutdown that never ends, as on a display that stopped answering: the process ends itself
// once the deadline has passed, in one line and with status 1. About four seconds.
void TestPlatformTermination::watchdogEndsAShutdownThatDoesNotEnd()
{
    QByteArray written;
    const int status = InChild(
        [] {
            DefaultDispositions();
            Platform::TerminationSignals::Catch();
            (void)std::raise(SIGTERM);
            // The shutdown hangs; only the watchdog's signal ends the wait.
            for (;;)
                ::pause();
        },
        written);
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("status %1").arg(status)));
    QCOMPARE(WEXITSTATUS(status), 1);
    QVERIFY2(written.endsWith("its shutdown did not end within 4 seconds of the signal to end; "
                              "ending without it\n"),
             written.constData());
    QCOMPARE(written.count('\n'), 1);
}

// The watchdog's signal sent by another process, or by the process itself, is not the timer's.
void TestPlatformTermination::watchdogSignalOfAnotherSenderChangesNothing()
{
    QByteArray written;
    const int status = InChild(
        [] {
            DefaultDispositions();
            Platform::TerminationSignals& termination = Platform::TerminationSignals::Catch();
            (void)std::raise(SIGTERM);  // the watchdog runs
            (void)::kill(::getpid(), SIGRTMIN);
            termination.ShutdownEnded();
        },
        written);
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("status %1").arg(status)));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(written, QByteArray());
}

QTEST_GUILESS_MAIN(TestPlatformTermination)
#include "tst_platform_termination.moc"
