// SPDX-License-Identifier: MIT
// The window's client area is 334 x 421 logical pixels at every scale, whether the desktop sets
// it (Xft.dpi) or the user (QT_SCALE_FACTOR): on an X desktop of its own for each scale, with
// openbox, which honours the size hints' resize increment, the client's device size is the size
// Qt asks for, the logical size times the ratio as Qt rounds it, and so exactly 334 x 421
// logical pixels. A scale below 0.1, a scale or a geometry that would make the window larger
// than 4096 device pixels on a side, and a display of too few bits a pixel, are refused in one
// line.

#include <QFile>
#include <QProcess>
#include <QSize>
#include <QTest>

#include <optional>

#include <csignal>

#include "tests/e2e/e2e_window.h"
#include "tests/support/child_process.h"
#include "tests/support/x_desktop.h"

namespace {

// Room for the window at 300 %, 1002 x 1263 device pixels, with its frame.
constexpr int ScreenWidth = 2000;
constexpr int ScreenHeight = 1600;

}  // namespace

class TestE2eScales : public QObject
{
    Q_OBJECT

private slots:
    void clientAreaExact_data();
    void clientAreaExact();
    void unshowableWindowIsSaidInOneLine_data();
    void unshowableWindowIsSaidInOneLine();
    void displayDepths_data();
    void displayDepths();
};

namespace {

// The program on Desktop with Variable set to Value, if given, and Arguments; the environment's
// own scaling is left out.
void StartOn(QProcess& Program, const XDesktop& Desktop, const QString& Variable,
             const QString& Value, const QStringList& Arguments = {})
{
    QProcessEnvironment environment = Desktop.Environment();
    for (const char* scaling :
         {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"})
        environment.remove(scaling);
    if (!Variable.isEmpty())
        environment.insert(Variable, Value);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    StartChild(Program, qEnvironmentVariable("REGION_DEMO"), Arguments, environment);
}

// Program's standard error, once it has ended with status 1, as one line starting with the
// program's name; empty with a failure recorded otherwise.
QString OneLineAndStatusOne(QProcess& Program)
{
    if (!Program.waitForFinished(XDesktop::WaitMs)) {
        StopChild(Program);
        QTest::qFail("the program did not end", __FILE__, __LINE__);
        return {};
    }
    QString error = QString::fromLocal8Bit(Program.readAllStandardError());
    const bool oneLine = Program.exitStatus() == QProcess::NormalExit && Program.exitCode() == 1
        && error.startsWith(QLatin1String("region-demo: ")) && error.count('\n') == 1
        && error.endsWith('\n');
    if (!oneLine) {
        QTest::qFail(
            qPrintable(QStringLiteral("status %1 (%2), not one line: %3")
                           .arg(Program.exitCode())
                           .arg(Program.exitStatus() == QProcess::NormalExit ? "exit" : "crash")
                           .arg(error)),
            __FILE__, __LINE__);
        return {};
    }
    return error;
}

}  // namespace

void TestE2eScales::clientAreaExact_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("scaleFactor");
    QTest::newRow("100 %") << 96 << QString();
    for (const int dpi : {120, 144, 168, 192, 288})
        QTest::addRow("%d %% by Xft.dpi", dpi * 100 / 96) << dpi << QString();
    for (const char* factor : {"1.25", "1.5", "1.75", "2", "3"}) {
        QTest::addRow("%s by QT_SCALE_FACTOR", factor) << 96 << QString::fromLatin1(factor);
    }
}

void TestE2eScales::clientAreaExact()
{
    QFETCH(int, dpi);
    QFETCH(QString, scaleFactor);
    const QString programPath = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programPath), "REGION_DEMO must name the built region-demo");

    XDesktop desktop;
    const QString failure = desktop.Start(ScreenWidth, ScreenHeight,
                                          QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QProcessEnvironment environment = desktop.Environment();
    for (const char* scaling :
         {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"})
        environment.remove(scaling);
    double ratio = dpi / 96.0;
    if (!scaleFactor.isEmpty()) {
        environment.insert("QT_SCALE_FACTOR", scaleFactor);
        ratio *= scaleFactor.toDouble();
    }
    environment.insert("QT_QPA_PLATFORM", "xcb");

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    StartChild(program, programPath, {}, environment);
    QVERIFY2(program.waitForStarted(XDesktop::WaitMs), qPrintable(program.errorString()));
    const std::optional<XWindow> client = desktop.WaitForWindowOf(program);
    if (!client)
        QFAIL("the program's window did not appear");
    QTRY_VERIFY_WITH_TIMEOUT(desktop.IsActive(*client), XDesktop::WaitMs);

    // Qt's own rounding of a size to device pixels, and back.
    const QSize device = QSize(ClientWidth, ClientHeight) * ratio;
    const QSize actual = desktop.RootGeometry(*client).size();
    const QSize logical = actual / ratio;
    QVERIFY2(actual == device && logical == QSize(ClientWidth, ClientHeight),
             qPrintable(QStringLiteral("client area %1x%2 device pixels, %3x%4 logical, at ratio "
                                       "%5; expected %6x%7 device pixels, %8x%9 logical")
                            .arg(actual.width())
                            .arg(actual.height())
                            .arg(logical.width())
                            .arg(logical.height())
                            .arg(ratio)
                            .arg(device.width())
                            .arg(device.height())
                            .arg(ClientWidth)
                            .arg(ClientHeight)));
    program.terminate();
    QVERIFY(program.waitForFinished(XDesktop::WaitMs));
    QCOMPARE(program.exitCode(), 0);
}

// Scales and geometries that the window cannot be shown at: not numbers, none at all, or so
// large that its image would take gigabytes. Before, the window never appeared and the process
// idled, or a 32767 x 32767 window took 13.5 GB.
void TestE2eScales::unshowableWindowIsSaidInOneLine_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("arguments");
    for (const char* factor : {"0", "nan", "inf", "1e9", "1e-9", "0.05", "100", "13"})
        QTest::addRow("QT_SCALE_FACTOR=%s", factor)
            << "QT_SCALE_FACTOR" << QString::fromLatin1(factor) << QStringList{};
    QTest::newRow("QT_FONT_DPI=100000") << "QT_FONT_DPI" << "100000" << QStringList{};
    QTest::newRow("-qwindowgeometry 99999x99999")
        << QString() << QString() << QStringList{"-qwindowgeometry", "99999x99999"};
    QTest::newRow("-qwindowgeometry 4097x400")
        << QString() << QString() << QStringList{"-qwindowgeometry", "4097x400"};
}

void TestE2eScales::unshowableWindowIsSaidInOneLine()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QStringList, arguments);
    QVERIFY2(QFile::exists(qEnvironmentVariable("REGION_DEMO")),
             "REGION_DEMO must name the built region-demo");
    XDesktop desktop;
    const QString failure = desktop.Start(ScreenWidth, ScreenHeight);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QProcess program;
    StartOn(program, desktop, variable, value, arguments);
    const QString error = OneLineAndStatusOne(program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(error.contains(QLatin1String("device pixel ratio"))
                 && error.contains(QLatin1String("4096")),
             qPrintable(error));
}

// The window's largest device size, the smallest ratio and the screen's fewest bits a pixel
// still work: the window shows, answers, draws without the painter's complaints and ends
// normally. At 8 bits Qt's painter has no engine for the window and crashes; the program says so
// instead.
void TestE2eScales::displayDepths_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shows");
    QTest::newRow("8 bits") << 8 << QString() << QString() << QStringList{} << false;
    QTest::newRow("15 bits") << 15 << QString() << QString() << QStringList{} << true;
    QTest::newRow("4096 device pixels high")
        << 24 << QString() << QString() << QStringList{"-qwindowgeometry", "400x4096"} << true;
    QTest::newRow("QT_SCALE_FACTOR=0.1")
        << 24 << "QT_SCALE_FACTOR" << "0.1" << QStringList{} << true;
}

void TestE2eScales::displayDepths()
{
    QFETCH(int, depth);
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QStringList, arguments);
    QFETCH(bool, shows);
    QVERIFY2(QFile::exists(qEnvironmentVariable("REGION_DEMO")),
             "REGION_DEMO must name the built region-demo");
    XDesktop desktop;
    const QString failure = desktop.Start(ScreenWidth, ScreenHeight, {}, depth);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QProcess program;
    StartOn(program, desktop, variable, value, arguments);
    if (!shows) {
        const QString error = OneLineAndStatusOne(program);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(error.contains(QStringLiteral("%1 bits").arg(depth)), qPrintable(error));
        return;
    }
    const std::optional<XWindow> client = desktop.WaitForWindowOf(program);
    if (!client)
        QFAIL(qPrintable("the program's window did not appear: " + program.readAllStandardError()));
    QVERIFY(desktop.AnswersPing(*client));
    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(XDesktop::WaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!error.contains(QLatin1String("QPainter")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestE2eScales)
#include "tst_e2e_scales.moc"
