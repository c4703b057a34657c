// SPDX-License-Identifier: MIT
// Sends the real region-demo, shown on an X desktop of the test's own, the signals by which a
// session, a terminal or a service manager asks a program to end, and checks that its window
// closes and the process exits 0 as after a close by the close box. A signal that the program
// was started with ignored leaves it running.

#include <QFile>
#include <QProcess>
#include <QTest>

#include <QScopeGuard>

#include <csignal>
#include <optional>

#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/x_desktop.h"

namespace {

constexpr int WaitMs = XDesktop::WaitMs;

}  // namespace

class TestAppSignals : public QObject
{
    Q_OBJECT

    XDesktop desktop;
    QString programPath;

    // Starts the program with the three signals at their defaults but for Ignored, if given,
    // which it inherits as ignored, and waits for its window.
    // An alarm of AlarmSeconds, if given, is pending as the program starts.
    std::optional<XWindow>
    start(QProcess& program, int Ignored,
          QProcess::ProcessChannelMode Channels = QProcess::ForwardedChannels,
          unsigned AlarmSeconds = 0)
    {
        program.setProcessChannelMode(Channels);  // its warnings belong here
        StartChild(program, programPath, {}, desktop.Environment(), [Ignored, AlarmSeconds] {
            for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
                (void)std::signal(signal, signal == Ignored ? SIG_IGN : SIG_DFL);
            if (AlarmSeconds > 0)
                ::alarm(AlarmSeconds);
        });
        if (!program.waitForStarted(WaitMs))
            return std::nullopt;
        return desktop.WaitForWindowOf(program);
    }

private slots:
    void initTestCase();

    void signalClosesWindowAndExitsWithZero_data();
    void signalClosesWindowAndExitsWithZero();
    void inheritedIgnoreIsKept_data();
    void inheritedIgnoreIsKept();
    void repeatsDuringShutdownAreAbsorbed_data();
    void repeatsDuringShutdownAreAbsorbed();
    void frozenDisplayStillEndsTheProgram();
    void alarmsOfOthersAreNotTheWatchdog_data();
    void alarmsOfOthersAreNotTheWatchdog();
};

void TestAppSignals::initTestCase()
{
    programPath = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programPath), "REGION_DEMO must name the built region-demo");
    const QString failure = desktop.Start(1280, 1024);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestAppSignals::signalClosesWindowAndExitsWithZero_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestAppSignals::signalClosesWindowAndExitsWithZero()
{
    QFETCH(int, signal);
    QProcess program;
    const std::optional<XWindow> window = start(program, 0);
    if (!window)
        QFAIL("the program's window did not appear");
    QVERIFY(desktop.AnswersPing(*window));

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!desktop.Manages(*window), WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Started with the signal ignored, as a shell starts a background job or nohup a command, the
// program goes on: two pings sent after the signal are answered, the second once the loop has
// seen whatever the signal could have brought, and the window is still there. SIGTERM still
// ends it normally.
void TestAppSignals::inheritedIgnoreIsKept_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestAppSignals::inheritedIgnoreIsKept()
{
    QFETCH(int, signal);
    QProcess program;
    const std::optional<XWindow> window = start(program, signal);
    if (!window)
        QFAIL("the program's window did not appear");
    QVERIFY(desktop.AnswersPing(*window));

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(desktop.AnswersPing(*window));
    QVERIFY(desktop.AnswersPing(*window));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(desktop.Manages(*window));

    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Signals that follow the first while the program shuts down, the moments at which a default
// disposition put back too early killed it: each run ends normally with status 0.
void TestAppSignals::repeatsDuringShutdownAreAbsorbed_data()
{
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("gapUs");  // between two signals
    for (int gapUs : {1000, 2000, 3000, 5000})
        QTest::addRow("second SIGTERM after %d ms", gapUs / 1000)
            << QList<int>{SIGTERM, SIGTERM} << gapUs;
    QList<int> storm;
    for (int i = 0; i < 50; ++i)
        storm.append(QList<int>{SIGTERM, SIGINT, SIGHUP}[i % 3]);
    QTest::newRow("50 mixed signals") << storm << 200;
}

void TestAppSignals::repeatsDuringShutdownAreAbsorbed()
{
    QFETCH(QList<int>, sent);
    QFETCH(int, gapUs);
    QProcess program;
    const std::optional<XWindow> window = start(program, 0);
    if (!window)
        QFAIL("the program's window did not appear");
    QVERIFY(desktop.AnswersPing(*window));

    for (int signal : sent) {
        if (::kill(pid_t(program.processId()), signal) != 0)
            break;  // it has ended already
        ::usleep(useconds_t(gapUs));
    }
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// With the X server stopped, the program's shutdown waits for a reply that does not come. It
// still ends a few seconds after SIGTERM, saying so in one line, with status 1.
void TestAppSignals::frozenDisplayStillEndsTheProgram()
{
    QProcess program;
    const std::optional<XWindow> window = start(program, 0, QProcess::ForwardedOutputChannel);
    if (!window)
        QFAIL("the program's window did not appear");
    QVERIFY(desktop.AnswersPing(*window));

    const pid_t server = pid_t(desktop.ServerPid());
    QCOMPARE(::kill(server, SIGSTOP), 0);
    const auto thaw = qScopeGuard([server] { ::kill(server, SIGCONT); });
    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY2(program.waitForFinished(WaitMs), "the program did not end");
    ::kill(server, SIGCONT);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(error.startsWith(QLatin1String("region-demo: ")) && error.count('\n') == 1
                 && error.endsWith('\n'),
             qPrintable("not one line: " + error));
}

// The shutdown's watchdog is the program's own: an alarm that was pending when it started, or
// the watchdog's signal sent from outside, changes nothing, and a SIGALRM from outside has its
// default meaning. None of them gives the watchdog's line or its status 1.
void TestAppSignals::alarmsOfOthersAreNotTheWatchdog_data()
{
    QTest::addColumn<unsigned>("alarmSeconds");  // pending at the start
    QTest::addColumn<int>("sent");               // from outside once the window shows; 0: none
    QTest::addColumn<int>("endedBy");            // the signal that ends it; 0: SIGTERM's exit 0
    QTest::newRow("inherited alarm") << 1U << 0 << 0;
    QTest::newRow("outside SIGALRM") << 0U << int(SIGALRM) << int(SIGALRM);
    QTest::newRow("the watchdog's signal from outside") << 0U << int(SIGRTMIN) << 0;
    QTest::newRow("SIGTERM, then the watchdog's signal") << 0U << int(SIGRTMIN) << -1;
}

void TestAppSignals::alarmsOfOthersAreNotTheWatchdog()
{
    QFETCH(unsigned, alarmSeconds);
    QFETCH(int, sent);
    QFETCH(int, endedBy);
    QProcess program;
    const std::optional<XWindow> window =
        start(program, 0, QProcess::ForwardedOutputChannel, alarmSeconds);
    if (!window)
        QFAIL("the program's window did not appear");
    const auto pid = pid_t(program.processId());
    const bool shuttingDown = endedBy < 0;
    if (shuttingDown) {
        // The watchdog runs: a forged firing must not end the shutdown with status 1.
        QCOMPARE(::kill(pid, SIGTERM), 0);
        endedBy = 0;
    }
    if (sent != 0)
        QCOMPARE(::kill(pid, sent), 0);
    // Past the inherited alarm's time, with the loop seen to run after it.
    QTest::qWait(int(alarmSeconds) * 1000 + 500);
    if (endedBy == 0 && !shuttingDown) {
        QVERIFY(desktop.AnswersPing(*window));
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(::kill(pid, SIGTERM), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!error.contains(QLatin1String("did not end within")), qPrintable(error));
    if (endedBy == 0) {
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    } else {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), endedBy);
    }
}

QTEST_GUILESS_MAIN(TestAppSignals)
#include "tst_app_signals.moc"
