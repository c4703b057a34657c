// SPDX-License-Identifier: MIT
// The real region-demo, shown on an X desktop of the test's own, where its process meets the
// rest of the system: started with standard descriptors closed, under limits too low to run,
// and with its window destroyed by another client.

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>
#include <optional>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "tests/support/child_process.h"
#include "tests/support/x_desktop.h"

namespace {

constexpr int WaitMs = XDesktop::WaitMs;

}  // namespace

class TestAppProcess : public QObject
{
    Q_OBJECT

    XDesktop desktop;
    QString programPath;

    // Starts the program with the three signals at their defaults, SetUp run in the child
    // before it, and Environment added to the desktop's.
    void start(QProcess& program, const std::function<void()>& SetUp,
               const QProcessEnvironment& Environment = {})
    {
        QProcessEnvironment environment = desktop.Environment();
        environment.insert(Environment);
        StartChild(program, programPath, {}, environment, [SetUp] {
            for (int signal : {SIGTERM, SIGINT, SIGHUP})
                (void)std::signal(signal, SIG_DFL);
            SetUp();
        });
    }

private slots:
    void initTestCase();

    void closedStandardDescriptorsAreNotTaken_data();
    void closedStandardDescriptorsAreNotTaken();
    void windowDestroyedByAnotherClientEndsTheProgram();
    void tooLowLimitIsSaidInOneLine_data();
    void tooLowLimitIsSaidInOneLine();
};

void TestAppProcess::initTestCase()
{
    programPath = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programPath), "REGION_DEMO must name the built region-demo");
    const QString failure = desktop.Start(1280, 1024);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// With a standard descriptor closed, the next one the program opens would take its number: the
// signal socket as standard error turns Qt's next message into a signal, the X connection as
// standard error takes Qt's messages as requests. With Qt's messages on, the window still shows
// and SIGTERM still ends the program normally.
void TestAppProcess::closedStandardDescriptorsAreNotTaken_data()
{
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("standard input and error") << QList<int>{0, 2};
    QTest::newRow("standard output and error") << QList<int>{1, 2};
    QTest::newRow("all three") << QList<int>{0, 1, 2};
}

void TestAppProcess::closedStandardDescriptorsAreNotTaken()
{
    QFETCH(QList<int>, closed);
    QProcess program;
    QProcessEnvironment logging;
    logging.insert("QT_LOGGING_RULES", "qt.qpa.*=true");
    start(
        program,
        [closed] {
            for (int descriptor : closed)
                ::close(descriptor);
        },
        logging);
    QVERIFY(program.waitForStarted(WaitMs));
    const std::optional<XWindow> window = desktop.WaitForWindowOf(program);
    if (!window)
        QFAIL("the program's window did not appear");
    QVERIFY(desktop.AnswersPing(*window));
    QCOMPARE(program.state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Another client destroys the window, as `xdotool windowclose` does: the program ends as when
// its window closes.
void TestAppProcess::windowDestroyedByAnotherClientEndsTheProgram()
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    start(program, [] {});
    QVERIFY(program.waitForStarted(WaitMs));
    const std::optional<XWindow> window = desktop.WaitForWindowOf(program);
    if (!window)
        QFAIL("the program's window did not appear");
    QVERIFY(desktop.AnswersPing(*window));

    XDestroyWindow(desktop.Connection(), *window);
    XSync(desktop.Connection(), False);
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Limits under which the program cannot run: it says which in one line and exits 1, instead of
// GLib's abort, fontconfig's crash in a thread's short stack, or a line that blames the display.
void TestAppProcess::tooLowLimitIsSaidInOneLine_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("said");
    QTest::newRow("10 descriptors") << int(RLIMIT_NOFILE) << qint64(10) << "ulimit -n";
    QTest::newRow("64 KiB of stack") << int(RLIMIT_STACK) << qint64(64 * 1024) << "ulimit -s";
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer reserves far more address space than this before the program runs.
    QTest::newRow("128 MiB of memory") << int(RLIMIT_AS) << qint64(128 << 20) << "ulimit -v";
#endif
    // Each of its threads counts as one of its user's processes. Before, it ended with "Resource
    // temporarily unavailable" at 1, and at 2 or 3 showed no window and ignored SIGTERM.
    for (const qint64 processes : {1, 2, 3})
        QTest::addRow("%lld processes", processes) << int(RLIMIT_NPROC) << processes << "ulimit -u";
}

void TestAppProcess::tooLowLimitIsSaidInOneLine()
{
    QFETCH(int, resource);
    QFETCH(qint64, limit);
    QFETCH(QString, said);
    QProcess program;
    QProcessEnvironment environment;
#ifdef __SANITIZE_ADDRESS__
    // LeakSanitizer's check at the end runs in a task of its own, which this limit refuses.
    if (resource == RLIMIT_NPROC)
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
#endif
    // The system does not hold the superuser to the process limit: the program then runs as a
    // user of its own, whose processes the limit counts, and who must be able to reach it. Not
    // nobody, as whom another test may run processes meanwhile, which would count.
    const auto stranger = id_t(1'900'000'000 + ::getpid() % 1'000'000);
    start(
        program,
        [resource, limit, stranger] {
            const rlimit low{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(__rlimit_resource(resource), &low);
            if (resource == RLIMIT_NPROC && ::getuid() == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(stranger) != 0
                    || ::setuid(stranger) != 0)
                    ::_exit(125);
            }
        },
        environment);
    QVERIFY2(program.waitForStarted(WaitMs), qPrintable(program.errorString()));
    if (!program.waitForFinished(WaitMs)) {
        StopChild(program);
        QFAIL("the program did not end");
    }
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(error.endsWith('\n') && error.count('\n') == 1, qPrintable("not one line: " + error));
    QVERIFY2(error.startsWith(QLatin1String("region-demo: ")) && error.contains(said),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(TestAppProcess)
#include "tst_app_process.moc"
