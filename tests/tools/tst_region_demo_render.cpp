// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "tests/support/scene_oracle.h"

namespace {

struct ToolRun {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// The tool must not need a display, so it runs with every hint of one removed.
ToolRun RunTool(const QStringList& args, const QString& workingDirectory)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(REGION_DEMO_RENDER), args);
    ToolRun run;
    run.Finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

QString Report(const ToolRun& run)
{
    return QStringLiteral("exit %1, stdout '%2', stderr '%3'")
        .arg(run.ExitCode)
        .arg(QString::fromLocal8Bit(run.Out), QString::fromLocal8Bit(run.Err));
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestRegionDemoRender : public QObject
{
    Q_OBJECT

private slots:
    void writesTheScene_data();
    void writesTheScene();
    void replacesAnExistingFile();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void reportsUnwritableOutput_data();
    void reportsUnwritableOutput();
    void printsHelp();
};

void TestRegionDemoRender::writesTheScene_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<SceneSettings>("settings");
    QTest::newRow("defaults") << QStringList{} << SceneSettings{324, 236, 0, 0, false};
    QTest::newRow("xor turned whole")
        << QStringList{"--combine", "5", "--angle", "30", "--all-objects"}
        << SceneSettings{324, 236, 30, 5, true};
    QTest::newRow("complement, region turned back, odd size")
        << QStringList{"--size", "325x237", "--combine", "6", "--angle", "-30"}
        << SceneSettings{325, 237, -30, 6, false};
    QTest::newRow("values after '='")
        << QStringList{"--combine=2", "--angle=1000", "--size=120x90", "--all-objects"}
        << SceneSettings{120, 90, 1000, 2, true};
    QTest::newRow("choice out of range")
        << QStringList{"--combine", "-1"} << SceneSettings{324, 236, 0, -1, false};
    QTest::newRow("one pixel") << QStringList{"--size", "1x1"} << SceneSettings{1, 1, 0, 0, false};
}

// A good run writes exactly one file, a PNG of the asked size that the oracle accepts.
void TestRegionDemoRender::writesTheScene()
{
    QFETCH(QStringList, args);
    QFETCH(SceneSettings, settings);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("scene.png"));

    const ToolRun run = RunTool(args + QStringList{"--output", output}, dir.path());
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("scene.png")});

    QImageReader reader(output);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(settings.Width, settings.Height));
    const QStringList faults = SceneOracle(settings).Check(image);
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QStringLiteral("\n")) + QStringLiteral("\n")
                         + SaveFailure(settings, image, QStringLiteral("tool"))));
}

void TestRegionDemoRender::replacesAnExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("scene.png"));
    QFile old(output);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
    old.close();

    const ToolRun run = RunTool({"--combine", "3", "--output", output}, dir.path());
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    const QImage image(output, "PNG");
    QCOMPARE(image.size(), QSize(324, 236));
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("scene.png")});
}

void TestRegionDemoRender::rejectsBadArguments_data()
{
    // "@" stands for a file name in a fresh folder; the run must leave that folder empty.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"--bogus", "--output", "@"};
    QTest::newRow("single-dash option") << QStringList{"-x", "--output", "@"};
    QTest::newRow("stray argument") << QStringList{"scene.png", "--output", "@"};
    QTest::newRow("word for the choice") << QStringList{"--combine", "xor", "--output", "@"};
    QTest::newRow("fraction for the angle") << QStringList{"--angle", "1.5", "--output", "@"};
    QTest::newRow("angle beyond 32 bits") << QStringList{"--angle", "4294967296", "--output", "@"};
    QTest::newRow("empty choice") << QStringList{"--combine=", "--output", "@"};
    QTest::newRow("value missing at the end") << QStringList{"--output", "@", "--angle"};
    QTest::newRow("value for a switch") << QStringList{"--all-objects=1", "--output", "@"};
    QTest::newRow("size zero") << QStringList{"--size", "0x0", "--output", "@"};
    QTest::newRow("size zero wide") << QStringList{"--size", "0x236", "--output", "@"};
    QTest::newRow("size negative") << QStringList{"--size", "-5x10", "--output", "@"};
    QTest::newRow("size one number") << QStringList{"--size", "324", "--output", "@"};
    QTest::newRow("size three numbers") << QStringList{"--size", "3x2x1", "--output", "@"};
    QTest::newRow("size with blanks") << QStringList{"--size", "324 x 236", "--output", "@"};
    QTest::newRow("size beyond 32 bits") << QStringList{"--size", "4294967296x1", "--output", "@"};
    QTest::newRow("no output") << QStringList{"--combine", "2"};
    QTest::newRow("empty output") << QStringList{"--output="};
    QTest::newRow("nothing at all") << QStringList{};
}

// One line on stderr, status 2, and no file anywhere.
void TestRegionDemoRender::rejectsBadArguments()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    args.replaceInStrings(QStringLiteral("@"), dir.filePath(QStringLiteral("scene.png")));

    const ToolRun run = RunTool(args, dir.path());
    QVERIFY2(run.Finished, qPrintable(Report(run)));
    QCOMPARE(run.ExitCode, 2);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(run.Err.startsWith("region-demo-render: ") && run.Err.endsWith('\n')
                 && run.Err.count('\n') == 1,
             run.Err.constData());
    QCOMPARE(Entries(dir.path()), QStringList{});
}

void TestRegionDemoRender::reportsUnwritableOutput_data()
{
    // Relative to a fresh folder that holds a regular file "file" and a folder "folder".
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("needsPermissions");
    QTest::newRow("missing folder") << QStringLiteral("missing/scene.png") << false;
    QTest::newRow("under a regular file") << QStringLiteral("file/scene.png") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << false;
    QTest::newRow("read-only folder") << QStringLiteral("readonly/scene.png") << true;
}

// The reason is printed, the status is not 0, and nothing new is left behind.
void TestRegionDemoRender::reportsUnwritableOutput()
{
    QFETCH(QString, output);
    QFETCH(bool, needsPermissions);
    if (needsPermissions && geteuid() == 0)
        QSKIP("permission bits do not stop root from writing");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    QFile file(root.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(root.mkdir(QStringLiteral("folder")));
    QVERIFY(root.mkdir(QStringLiteral("readonly")));
    const QString readOnly = root.filePath(QStringLiteral("readonly"));
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const QStringList before = Entries(dir.path());
    const ToolRun run = RunTool({"--output", root.filePath(output)}, dir.path());
    QFile::setPermissions(readOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY2(run.Finished, qPrintable(Report(run)));
    QVERIFY2(run.ExitCode != 0, qPrintable(Report(run)));
    QVERIFY2(run.Err.startsWith("region-demo-render: ") && run.Err.contains(output.toLocal8Bit()),
             run.Err.constData());
    QCOMPARE(Entries(dir.path()), before);
    for (const char* folder : {"folder", "readonly"})
        QCOMPARE(Entries(root.filePath(QString::fromLatin1(folder))), QStringList{});
}

void TestRegionDemoRender::printsHelp()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ToolRun run = RunTool({"--help"}, dir.path());
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    QVERIFY(run.Err.isEmpty());
    QVERIFY2(run.Out.startsWith("Usage: region-demo-render"), run.Out.constData());
    for (const char* option : {"--combine", "--angle", "--all-objects", "--size", "--output"})
        QVERIFY2(run.Out.contains(option), option);
    QCOMPARE(Entries(dir.path()), QStringList{});
}

QTEST_GUILESS_MAIN(TestRegionDemoRender)
#include "tst_region_demo_render.moc"
