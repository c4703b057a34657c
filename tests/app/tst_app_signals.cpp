// SPDX-License-Identifier: MIT
// Sends the real region-demo, shown on an X desktop of the test's own, the signals by which a
// session, a terminal or a service manager asks a program to end, and checks that its window
// closes and the process exits 0 as after a close by the close box. A signal that the program
// was started with ignored leaves it running.

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <optional>

#include "tests/support/x_desktop.h"

#include <X11/Xlib.h>  // last: its macros clash with Qt's headers

namespace {

constexpr int WaitMs = XDesktop::WaitMs;

}  // namespace

class TestAppSignals : public QObject
{
    Q_OBJECT

    XDesktop desktop;
    QString programPath;
    long pings = 0;

    // Starts the program with the three signals at their defaults but for Ignored, if given,
    // which it inherits as ignored, and waits for its window.
    std::optional<Window> start(QProcess& program, int Ignored)
    {
        program.setProcessChannelMode(QProcess::ForwardedChannels);  // its warnings belong here
        StartChild(program, programPath, {}, desktop.Environment(), [Ignored] {
            for (int signal : {SIGTERM, SIGINT, SIGHUP})
                std::signal(signal, signal == Ignored ? SIG_IGN : SIG_DFL);
        });
        if (!program.waitForStarted(WaitMs))
            return std::nullopt;
        std::optional<Window> window;
        const auto shown = [&] {
            return (window = desktop.WindowOf(program.processId())).has_value();
        };
        return QTest::qWaitFor(shown, WaitMs) ? window : std::nullopt;
    }

    // A _NET_WM_PING that the program answers: its message loop ran after the ping was sent.
    bool answersPing(Window client)
    {
        Display* display = desktop.Connection();
        const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
        const long id = 0x10000 + ++pings;  // a timestamp of our own, to tell our answers apart
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = id;
        event.xclient.data.l[2] = long(client);
        XSendEvent(display, client, False, NoEventMask, &event);
        XFlush(display);
        return QTest::qWaitFor(
            [&] {
                while (XPending(display) > 0) {
                    XEvent answer;
                    XNextEvent(display, &answer);
                    if (answer.type == ClientMessage && answer.xclient.window == desktop.Root()
                        && answer.xclient.data.l[0] == long(ping) && answer.xclient.data.l[1] == id)
                        return true;
                }
                return false;
            },
            WaitMs);
    }

private slots:
    void initTestCase();

    void signalClosesWindowAndExitsWithZero_data();
    void signalClosesWindowAndExitsWithZero();
    void inheritedIgnoreIsKept_data();
    void inheritedIgnoreIsKept();
};

void TestAppSignals::initTestCase()
{
    programPath = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programPath), "REGION_DEMO must name the built region-demo");
    const QString failure = desktop.Start(1280, 1024);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Qt answers a ping at the root for the clients that select structure notification there
    // (and the window manager, which redirects the root's substructure).
    XSelectInput(desktop.Connection(), desktop.Root(), StructureNotifyMask);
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
    const std::optional<Window> window = start(program, 0);
    QVERIFY2(window.has_value(), "the program's window did not appear");
    QVERIFY(answersPing(*window));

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
    const std::optional<Window> window = start(program, signal);
    QVERIFY2(window.has_value(), "the program's window did not appear");
    QVERIFY(answersPing(*window));

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(answersPing(*window));
    QVERIFY(answersPing(*window));
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(desktop.Manages(*window));

    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestAppSignals)
#include "tst_app_signals.moc"
