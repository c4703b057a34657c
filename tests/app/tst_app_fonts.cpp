// SPDX-License-Identifier: MIT
// Starts the real region-demo where fontconfig knows only Latin faces: the window's Japanese
// texts would show as empty boxes, so the program says in one line what is missing and which
// package brings it, and runs on. With the system's own faces it says nothing.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestAppFonts : public QObject
{
    Q_OBJECT

private slots:
    void warnsOfMissingJapaneseFaces_data();
    void warnsOfMissingJapaneseFaces();
};

void TestAppFonts::warnsOfMissingJapaneseFaces_data()
{
    QTest::addColumn<bool>("latinOnly");
    QTest::newRow("Latin faces only") << true;
    QTest::newRow("the system's faces") << false;
}

void TestAppFonts::warnsOfMissingJapaneseFaces()
{
    QFETCH(bool, latinOnly);
    const QString programPath = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programPath), "REGION_DEMO must name the built region-demo");
    const QString latin = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    QVERIFY2(QDir(latin).exists(), "the Latin faces come from the package fonts-dejavu-core");

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", work.path());
    if (latinOnly) {
        QFile config(work.filePath("fonts.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>%1</dir>"
                                    "<cachedir>%2</cachedir></fontconfig>\n")
                         .arg(latin, work.filePath("cache"))
                         .toUtf8());
        config.close();
        environment.insert("FONTCONFIG_FILE", config.fileName());
    }

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(programPath, {});
    QVERIFY(program.waitForStarted(10000));
    // The warning comes before the window is made; the program must still be running after it.
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY2(program.waitForFinished(20000), "the program did not end on SIGTERM");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    if (!latinOnly) {
        QCOMPARE(error, QString());
        return;
    }
    QVERIFY2(error.endsWith('\n') && error.count('\n') == 1, qPrintable("not one line: " + error));
    for (const char* part : {"region-demo: warning:", "Japanese", "fonts-ipafont-gothic"})
        QVERIFY2(error.contains(QLatin1String(part)), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestAppFonts)
#include "tst_app_fonts.moc"
