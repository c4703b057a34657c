// SPDX-License-Identifier: MIT
// Starts the real region-demo where it has no window system to show its window on, and checks
// that it says so in one line and exits 1, instead of aborting after Qt's own messages.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// A display number that no X server of this machine serves: no socket, no lock file. Xlib tries
// the abstract socket first, which a server in another root with its own /tmp may hold.
QString UnservedDisplay(int From = 4200)
{
    QFile sockets(QStringLiteral("/proc/net/unix"));
    const QByteArray listening =
        sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
    for (int number = From;; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
            && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            && !listening.contains(QStringLiteral(" @/tmp/.X11-unix/X%1\n").arg(number).toLatin1()))
            return QStringLiteral(":%1").arg(number);
    }
}

}  // namespace

class TestAppNoDisplay : public QObject
{
    Q_OBJECT

private slots:
    void saysWhatIsMissingAndExitsWithOne_data();
    void saysWhatIsMissingAndExitsWithOne();
};

void TestAppNoDisplay::saysWhatIsMissingAndExitsWithOne_data()
{
    QTest::addColumn<QString>("display");   // empty: not set
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; empty: not set
    QTest::addColumn<QStringList>("said");  // what the line names
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("unsaid");  // what it must not blame

    QTest::newRow("no display set")
        << QString() << QString() << QStringList{"DISPLAY", "WAYLAND_DISPLAY", "desktop session"}
        << QStringList{} << QStringList{};
    QTest::newRow("X11 asked for, no display set")
        << QString() << "xcb" << QStringList{"DISPLAY", "WAYLAND_DISPLAY", "desktop session"}
        << QStringList{} << QStringList{};
    const QString unserved = UnservedDisplay();
    QTest::newRow("display that cannot be opened")
        << unserved << QString() << QStringList{"cannot open", '"' + unserved + '"', "DISPLAY"}
        << QStringList{} << QStringList{};
    QTest::newRow("unknown platform")
        << unserved << "no-such-platform"
        << QStringList{"QT_QPA_PLATFORM", "\"no-such-platform\"", "xcb", "offscreen"}
        << QStringList{} << QStringList{};
    // What the command line gives is named as the option, not as the variable it overrides.
    QTest::newRow("unknown platform by option")
        << unserved << QString() << QStringList{"-platform option", "\"bogus\"", "xcb", "offscreen"}
        << QStringList{"-platform", "bogus"} << QStringList{"QT_QPA_PLATFORM"};
    const QString otherUnserved = UnservedDisplay(unserved.mid(1).toInt() + 1);
    QTest::newRow("display by option that cannot be opened")
        << unserved << QString()
        << QStringList{"cannot open", '"' + otherUnserved + '"', "-display option"}
        << QStringList{"-display", otherUnserved} << QStringList{'"' + unserved + '"'};
    QTest::newRow("Wayland by option, no Wayland display")
        << unserved << QString() << QStringList{"-platform option", "WAYLAND_DISPLAY is not set"}
        << QStringList{"-platform", "wayland"} << QStringList{"as DISPLAY is not set"};
}

void TestAppNoDisplay::saysWhatIsMissingAndExitsWithOne()
{
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QFETCH(QStringList, said);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, unsaid);

    const QString programPath = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programPath), "REGION_DEMO must name the built region-demo");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        environment.remove(name);
    environment.insert("XDG_RUNTIME_DIR", QDir::tempPath());  // Qt's note of a missing one aside
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    if (!platform.isEmpty())
        environment.insert("QT_QPA_PLATFORM", platform);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(programPath, arguments);
    QVERIFY2(program.waitForFinished(20000), "the program did not end");
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(error.endsWith('\n') && error.count('\n') == 1, qPrintable("not one line: " + error));
    QVERIFY2(error.startsWith(QLatin1String("region-demo: ")), qPrintable(error));
    for (const QString& part : said)
        QVERIFY2(error.contains(part), qPrintable(QStringLiteral("no %1 in: %2").arg(part, error)));
    for (const QString& part : unsaid)
        QVERIFY2(!error.contains(part), qPrintable(QStringLiteral("%1 in: %2").arg(part, error)));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestAppNoDisplay)
#include "tst_app_no_display.moc"
