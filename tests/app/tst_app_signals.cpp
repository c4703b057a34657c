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
    std::optional<XWindow>
    start(QProcess& program, int Ignored,
          QProcess::ProcessChannelMode Channels = QProcess::ForwardedChannels)
    {
        program.setProcessChannelMode(Channels);  // its warnings belong here
        StartChild(program, programPath, {}, desktop.Environment(), [Ignored] {
            for (int signal : {SIGTERM, SIGINT, SIGHUP})
                (void)std::signal(signal, signal == Ignored ? SIG_IGN : SIG_DFL);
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

QTEST_GUILESS_MAIN(TestAppSignals)
#include "tst_app_signals.moc"
