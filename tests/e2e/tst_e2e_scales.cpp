// SPDX-License-Identifier: MIT
// The window's client area is 334 x 421 logical pixels at every scale, whether the desktop sets
// it (Xft.dpi) or the user (QT_SCALE_FACTOR): on an X desktop of its own for each scale, with
// openbox, which honours the size hints' resize increment, the client's device size is the size
// Qt asks for, the logical size times the ratio as Qt rounds it, and so exactly 334 x 421
// logical pixels.

#include <QFile>
#include <QProcess>
#include <QSize>
#include <QTest>

#include <optional>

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
};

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

QTEST_GUILESS_MAIN(TestE2eScales)
#include "tst_e2e_scales.moc"
