// SPDX-License-Identifier: MIT
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>

#include "tests/support/scene_oracle.h"

namespace {

constexpr uid_t Nobody = 65534;
constexpr uid_t Daemon = 1;

struct ToolRun {
    bool Finished = false;
    bool Crashed = false;  // ended by a signal
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

struct RunSettings {
    QString StandardOutputFile;  // where standard output goes instead of a pipe
    bool Unprivileged = false;   // when the test runs as root, run the tool as user nobody
    int User = -1;               // or as this user, when the test runs as root
    int TimeoutMs = 120000;
    std::function<void()> ChildSetUp;  // run in the child before the tool starts
    QStringList Environment;           // added to the tool's environment
    // Called once the tool runs, with its process id; it may signal the tool.
    std::function<void(qint64)> WhileRunning;
    // A shell command that runs the tool instead, as "$0", with the arguments after it: for
    // arguments that no QString holds, such as bytes that are no UTF-8.
    QString Shell;
};

// A copy of the tool where anyone may run it: the build folder may lie where only its owner
// can reach (root's home, say). The tool needs no file of the build beside it.
QString ToolForEveryone()
{
    static QTemporaryDir folder;
    static QString copy;
    if (copy.isEmpty() && folder.isValid()
        && chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0
        && QFile::copy(QStringLiteral(REGION_DEMO_RENDER), folder.filePath("region-demo-render")))
        copy = folder.filePath("region-demo-render");
    return copy;
}

// The tool must not need a display, so it runs with every hint of one removed.
ToolRun RunTool(const QStringList& args, const QString& workingDirectory,
                const RunSettings& settings = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    for (const QString& variable : settings.Environment)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    if (!settings.StandardOutputFile.isEmpty())
        process.setStandardOutputFile(settings.StandardOutputFile, QIODevice::Append);
    if (settings.ChildSetUp)
        process.setChildProcessModifier(settings.ChildSetUp);
    // Permission bits do not bind root; nobody (65534) is bound by them.
    const int user = settings.User >= 0 ? settings.User : settings.Unprivileged ? int(Nobody) : -1;
    if (user >= 0 && geteuid() == 0) {
        const QString id = QString::number(user);
        process.start(
            QStringLiteral("setpriv"),
            QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", ToolForEveryone()}
                + args);
    } else if (!settings.Shell.isEmpty()) {
        process.start(QStringLiteral("sh"),
                      QStringList{"-c", settings.Shell, QStringLiteral(REGION_DEMO_RENDER)} + args);
    } else {
        process.start(QStringLiteral(REGION_DEMO_RENDER), args);
    }
    if (settings.WhileRunning && process.waitForStarted())
        settings.WhileRunning(process.processId());
    ToolRun run;
    run.Finished =
        process.waitForFinished(settings.TimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    run.Crashed =
        process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::CrashExit;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    if (process.error() == QProcess::FailedToStart)
        run.Err = process.errorString().toLocal8Bit();
    return run;
}

QString Report(const ToolRun& run)
{
    return QStringLiteral("%1 %2, stdout '%3', stderr '%4'")
        .arg(run.Crashed        ? QStringLiteral("signal")
                 : run.Finished ? QStringLiteral("exit")
                                : QStringLiteral("hung, exit"))
        .arg(run.ExitCode)
        .arg(QString::fromLocal8Bit(run.Out.left(200)), QString::fromLocal8Bit(run.Err));
}

bool IsOneErrorLine(const QByteArray& err)
{
    return err.startsWith("region-demo-render: ") && err.endsWith('\n') && err.count('\n') == 1;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot
                                  | QDir::System);
}

struct stat LinkStat(const QString& path)
{
    struct stat st{};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Checks a PNG of the default scene, wherever its bytes came from.
QStringList DefaultSceneFaults(const QByteArray& png)
{
    const QImage image = QImage::fromData(png, "PNG");
    if (image.size() != QSize(324, 236))
        return {QStringLiteral("not a 324x236 PNG: %1 bytes").arg(png.size())};
    return SceneOracle(SceneSettings{}).Check(image);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The gallery as docs/gallery.txt lists it: each picture's file name and the arguments that
// draw it.
QList<QPair<QString, QStringList>> GalleryList(QString& error)
{
    QFile file(QStringLiteral(REGION_DEMO_SOURCE_DIR "/docs/gallery.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return {};
    }
    QList<QPair<QString, QStringList>> pictures;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        const QString name = words.takeFirst();
        pictures.append({name, words});
    }
    return pictures;
}

}  // namespace

class TestRegionDemoRender : public QObject
{
    Q_OBJECT

private slots:
    void writesTheScene_data();
    void writesTheScene();
    void fastPathSwitchKeepsThePicture_data();
    void fastPathSwitchKeepsThePicture();
    void replacesAnExistingFile_data();
    void replacesAnExistingFile();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void reportsUnwritableOutput_data();
    void reportsUnwritableOutput();
    void writesToStandardOutput();
    void writesToAnOpenDescriptor_data();
    void writesToAnOpenDescriptor();
    void takesNamesAsBytes_data();
    void takesNamesAsBytes();
    void keepsTheAclAndTheOwner_data();
    void keepsTheAclAndTheOwner();
    void checksItsLimits_data();
    void checksItsLimits();
    void keepsClosedStandardDescriptorsClosed();
    void writesIntoAFifo_data();
    void writesIntoAFifo();
    void writesIntoADevice_data();
    void writesIntoADevice();
    void keepsTheRulesOfSharedFolders_data();
    void keepsTheRulesOfSharedFolders();
    void leavesNothingWhenInterrupted_data();
    void leavesNothingWhenInterrupted();
    void failsCleanlyWithoutMemory();
    void printsHelp();
    void printsVersion();
    void reportsAFullStandardOutput_data();
    void reportsAFullStandardOutput();
    void matchesTheGallery_data();
    void matchesTheGallery();
    void galleryHoldsOnlyListedPictures();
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
    QTest::newRow("widest allowed")
        << QStringList{"--size", "1000000x1"} << SceneSettings{1000000, 1, 0, 0, false};
    QTest::newRow("tallest allowed, union") << QStringList{"--size", "1x1000000", "--combine", "2"}
                                            << SceneSettings{1, 1000000, 0, 2, false};
    QTest::newRow("scale 2, xor, region turned")
        << QStringList{"--scale", "2", "--combine", "5", "--angle", "30"}
        << SceneSettings{324, 236, 30, 5, false, 2.0};
    QTest::newRow("scale 2, complement turned whole, odd size")
        << QStringList{"--scale=2", "--size",  "325x237", "--combine",
                       "6",         "--angle", "-30",     "--all-objects"}
        << SceneSettings{325, 237, -30, 6, true, 2.0};
    QTest::newRow("scale 1.5, rectangle turned")
        << QStringList{"--scale", "1.5", "--combine", "1", "--angle", "45"}
        << SceneSettings{324, 236, 45, 1, false, 1.5};
    QTest::newRow("scale 1.5, union turned whole, odd size")
        << QStringList{"--scale", "1.5",     "--size", "325x237",      "--combine",
                       "2",       "--angle", "20",     "--all-objects"}
        << SceneSettings{325, 237, 20, 2, true, 1.5};
    QTest::newRow("scale 1.25, exclude turned back")
        << QStringList{"--scale", "1.25", "--combine", "4", "--angle", "-60"}
        << SceneSettings{324, 236, -60, 4, false, 1.25};
    QTest::newRow("scale 3, intersect")
        << QStringList{"--scale", "3", "--combine", "3", "--angle", "10"}
        << SceneSettings{324, 236, 10, 3, false, 3.0};
    QTest::newRow("scale 1.0 is scale 1")
        << QStringList{"--scale", "1.0", "--combine", "5"} << SceneSettings{324, 236, 0, 5, false};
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
    QCOMPARE(LinkStat(output).st_mode & 0777, 0666 & ~CurrentUmask());

    QImageReader reader(output);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    const SceneOracle oracle(settings);
    QCOMPARE(image.size(), oracle.DeviceSize());
    const QStringList faults = oracle.Check(image);
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QStringLiteral("\n")) + QStringLiteral("\n")
                         + SaveFailure(settings, image, QStringLiteral("tool"))));
    // Drawn at the device's resolution, not enlarged: where the turned fill's edge runs clear of
    // the outlines it cuts through the blocks of device pixels of one logical pixel.
    if (settings.Scale == 2.0 && settings.RotateAngle % 90 != 0 && !settings.IsAllObject)
        QVERIFY2(oracle.SplitFillBlocks(image) >= 50,
                 qPrintable(QStringLiteral("only %1 blocks of 2x2 pixels hold both colours\n%2")
                                .arg(oracle.SplitFillBlocks(image))
                                .arg(SaveFailure(settings, image, QStringLiteral("tool")))));
}

void TestRegionDemoRender::fastPathSwitchKeepsThePicture_data()
{
    QTest::addColumn<QString>("switched");
    QTest::addColumn<QString>("warning");
    QTest::newRow("every path that keeps its pixels")
        << QStringLiteral("fill-usual-row,fill-pruning,fill-single-spans,stroke-circle-on-grid,"
                          "stroke-upright,stroke-across-hole,dotted-repeat,vector")
        << QString();
    QTest::newRow("a name no path has")
        << QStringLiteral("vector,fill-everything")
        << QStringLiteral("region-demo-render: GDIPLUS_FAST_PATHS_OFF: no fast path is called "
                          "\"fill-everything\"");
}

// The graphics layer's switch of its fast paths reaches the tool: the paths that promise the
// pixels of their way round give the same file with them off, and a list the layer cannot read
// is shown and leaves every path on.
void TestRegionDemoRender::fastPathSwitchKeepsThePicture()
{
    QFETCH(QString, switched);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList scene{"--scale", "1.5", "--combine", "5", "--angle", "30"};
    const ToolRun plain = RunTool(scene + QStringList{"--output", "plain.png"}, dir.path());
    QVERIFY2(plain.Finished && plain.ExitCode == 0, qPrintable(Report(plain)));
    RunSettings settings;
    settings.Environment = {QStringLiteral("GDIPLUS_FAST_PATHS_OFF=") + switched};
    const ToolRun run = RunTool(scene + QStringList{"--output", "off.png"}, dir.path(), settings);
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    if (warning.isEmpty())
        QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    else
        QVERIFY2(QString::fromUtf8(run.Err).startsWith(warning), run.Err.constData());
    QFile a(dir.filePath(QStringLiteral("plain.png")));
    QFile b(dir.filePath(QStringLiteral("off.png")));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY2(a.readAll() == b.readAll(), "the pictures differ");
}

void TestRegionDemoRender::replacesAnExistingFile_data()
{
    // The tool writes to "scene.png" in a fresh folder with a subfolder "sub". `link` makes
    // scene.png a symbolic link to that target, else scene.png is the file itself; `mode` is
    // the existing target's, or -1 for a dangling link whose target the run creates.
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("mode");
    QTest::newRow("plain file") << QString() << 0644;
    QTest::newRow("private file keeps its mode") << QString() << 0600;
    QTest::newRow("group file keeps its mode") << QString() << 0660;
    QTest::newRow("link to a file") << QStringLiteral("target.png") << 0640;
    QTest::newRow("link into another folder") << QStringLiteral("sub/target.png") << 0644;
    QTest::newRow("link by absolute path") << QStringLiteral("@/sub/target.png") << 0644;
    QTest::newRow("dangling link") << QStringLiteral("sub/new.png") << -1;
}

// The target ends up a complete picture with its old mode, a link still points where it did,
// and no temporary file is left in either folder.
void TestRegionDemoRender::replacesAnExistingFile()
{
    QFETCH(QString, link);
    QFETCH(int, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    link.replace(QLatin1Char('@'), dir.path());
    const QString output = dir.filePath(QStringLiteral("scene.png"));
    const QString target = link.isEmpty() ? output : QDir(dir.path()).absoluteFilePath(link);
    if (!link.isEmpty())
        QVERIFY(QFile::link(link, output));
    if (mode >= 0) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
        old.close();
        QCOMPARE(chmod(QFile::encodeName(target).constData(), mode), 0);
    }
    const QStringList before = Entries(dir.path());
    const QStringList beforeSub = Entries(dir.filePath(QStringLiteral("sub")));

    const ToolRun run = RunTool({"--combine", "3", "--output", output}, dir.path());
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    const QImage image(target, "PNG");
    QCOMPARE(image.size(), QSize(324, 236));
    const struct stat st = LinkStat(target);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_mode & 0777, mode >= 0 ? mode_t(mode) : 0666 & ~CurrentUmask());
    if (!link.isEmpty())
        QCOMPARE(QFile::symLinkTarget(output), QFileInfo(target).absoluteFilePath());
    QCOMPARE(Entries(dir.path()), before);
    const QStringList afterSub = Entries(dir.filePath(QStringLiteral("sub")));
    QCOMPARE(afterSub, mode >= 0 ? beforeSub : QStringList{QStringLiteral("new.png")});
}

void TestRegionDemoRender::rejectsBadArguments_data()
{
    // "@" stands for a file name in a fresh folder; the run must leave that folder empty.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"--bogus", "--output", "@"};
    QTest::newRow("unknown option holding a line break")
        << QStringList{"--bo\ngus", "--output", "@"};
    QTest::newRow("single-dash option") << QStringList{"-x", "--output", "@"};
    QTest::newRow("stray argument") << QStringList{"scene.png", "--output", "@"};
    QTest::newRow("word for the choice") << QStringList{"--combine", "xor", "--output", "@"};
    QTest::newRow("fraction for the angle") << QStringList{"--angle", "1.5", "--output", "@"};
    QTest::newRow("angle beyond 32 bits") << QStringList{"--angle", "4294967296", "--output", "@"};
    QTest::newRow("empty choice") << QStringList{"--combine=", "--output", "@"};
    QTest::newRow("value missing at the end") << QStringList{"--output", "@", "--angle"};
    QTest::newRow("value for a switch") << QStringList{"--all-objects=1", "--output", "@"};
    QTest::newRow("value for --version") << QStringList{"--version=2"};
    QTest::newRow("size zero") << QStringList{"--size", "0x0", "--output", "@"};
    QTest::newRow("size zero wide") << QStringList{"--size", "0x236", "--output", "@"};
    QTest::newRow("size negative") << QStringList{"--size", "-5x10", "--output", "@"};
    QTest::newRow("size one number") << QStringList{"--size", "324", "--output", "@"};
    QTest::newRow("size three numbers") << QStringList{"--size", "3x2x1", "--output", "@"};
    QTest::newRow("size with blanks") << QStringList{"--size", "324 x 236", "--output", "@"};
    QTest::newRow("size beyond 32 bits") << QStringList{"--size", "4294967296x1", "--output", "@"};
    QTest::newRow("size beyond 64 bits")
        << QStringList{"--size", "1x99999999999999999999999", "--output", "@"};
    // Over the limits, at once: a tool that tried would take gigabytes and minutes here.
    QTest::newRow("size a pixel too wide") << QStringList{"--size", "1000001x1", "--output", "@"};
    QTest::newRow("size a pixel too tall") << QStringList{"--size", "1x1000001", "--output", "@"};
    QTest::newRow("size a row too many in all")
        << QStringList{"--size", "16384x16385", "--output", "@"};
    QTest::newRow("size 65536 square") << QStringList{"--size", "65536x65536", "--output", "@"};
    QTest::newRow("size as tall as 31 bits")
        << QStringList{"--size", "1x2147483647", "--output", "@"};
    QTest::newRow("scale zero") << QStringList{"--scale", "0", "--output", "@"};
    QTest::newRow("scale negative") << QStringList{"--scale", "-2", "--output", "@"};
    QTest::newRow("scale with an exponent") << QStringList{"--scale", "2e0", "--output", "@"};
    QTest::newRow("scale not a number") << QStringList{"--scale", "nan", "--output", "@"};
    QTest::newRow("scale infinite") << QStringList{"--scale", "inf", "--output", "@"};
    QTest::newRow("scale as a fraction") << QStringList{"--scale", "3/2", "--output", "@"};
    QTest::newRow("scale with a comma") << QStringList{"--scale", "1,5", "--output", "@"};
    QTest::newRow("scale empty") << QStringList{"--scale=", "--output", "@"};
    // 324x236 at 64 is 20736x15104, more pixels in all than the limit.
    QTest::newRow("scale too large for the default size")
        << QStringList{"--scale", "64", "--output", "@"};
    QTest::newRow("scale making a side too long")
        << QStringList{"--size", "600000x1", "--scale", "2", "--output", "@"};
    QTest::newRow("scale beyond 32 bits of pixels")
        << QStringList{"--size", "1000000x1", "--scale", "99999999999", "--output", "@"};
    // A scene side beyond 31 bits, which a small scale would bring within the limits.
    QTest::newRow("size beyond 31 bits at a small scale")
        << QStringList{"--size", "2147483748x1000000000", "--scale", "0.000001", "--output", "@"};
    QTest::newRow("size beyond 32 bits at a small scale")
        << QStringList{"--size", "4294967396x1000000000", "--scale", "0.000001", "--output", "@"};
    QTest::newRow("scale leaving no pixel")
        << QStringList{"--size", "10x10", "--scale", "0.01", "--output", "@"};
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
    QVERIFY2(IsOneErrorLine(run.Err), run.Err.constData());
    QCOMPARE(Entries(dir.path()), QStringList{});
}

void TestRegionDemoRender::reportsUnwritableOutput_data()
{
    // Relative to a fresh folder that holds an empty regular file "file", a folder "folder", a
    // folder "readonly" that no one may write, a read-only file "readonly.png" and a link
    // "link.png" to it. `unprivileged` runs the tool as nobody when the test runs as root.
    // `error` is the reason expected, as an errno value; 0 stands for a read-only file, which
    // root is refused by the tool's own rule and anyone else by the kernel.
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<int>("error");
    QTest::newRow("missing folder") << QStringLiteral("missing/scene.png") << false << ENOENT;
    QTest::newRow("under a regular file") << QStringLiteral("file/scene.png") << false << ENOTDIR;
    QTest::newRow("a folder") << QStringLiteral("folder") << false << EISDIR;
    QTest::newRow("read-only folder") << QStringLiteral("readonly/scene.png") << true << EACCES;
    QTest::newRow("read-only file") << QStringLiteral("readonly.png") << false << 0;
    QTest::newRow("read-only file, unprivileged")
        << QStringLiteral("readonly.png") << true << EACCES;
    QTest::newRow("link to a read-only file") << QStringLiteral("link.png") << false << 0;
}

// The reason is printed on one line, the status is 1, and nothing is changed or left behind.
void TestRegionDemoRender::reportsUnwritableOutput()
{
    QFETCH(QString, output);
    QFETCH(bool, unprivileged);
    QFETCH(int, error);
    const QByteArray reason = error == 0 && geteuid() == 0
        ? QByteArray("the file is read-only")
        : QByteArray(strerror(error == 0 ? EACCES : error));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    // Anyone may look into the folder, so that an unprivileged run meets the same obstacles.
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QFile file(root.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(root.mkdir(QStringLiteral("folder")));
    QVERIFY(root.mkdir(QStringLiteral("readonly")));
    const QByteArray readOnlyFolder = QFile::encodeName(root.filePath(QStringLiteral("readonly")));
    QCOMPARE(chmod(readOnlyFolder.constData(), 0555), 0);
    const QString readOnlyFile = root.filePath(QStringLiteral("readonly.png"));
    QFile old(readOnlyFile);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an old picture");
    old.close();
    QCOMPARE(chmod(QFile::encodeName(readOnlyFile).constData(), 0444), 0);
    QVERIFY(QFile::link(QStringLiteral("readonly.png"), root.filePath(QStringLiteral("link.png"))));

    const QStringList before = Entries(dir.path());
    RunSettings settings;
    settings.Unprivileged = unprivileged;
    const ToolRun run = RunTool({"--output", root.filePath(output)}, dir.path(), settings);
    chmod(readOnlyFolder.constData(), 0755);

    QVERIFY2(run.Finished, qPrintable(Report(run)));
    QVERIFY2(run.ExitCode == 1, qPrintable(Report(run)));
    QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains(output.toLocal8Bit())
                 && run.Err.contains(": " + reason + "\n"),
             run.Err.constData());
    QCOMPARE(Entries(dir.path()), before);
    for (const char* folder : {"folder", "readonly"})
        QCOMPARE(Entries(root.filePath(QString::fromLatin1(folder))), QStringList{});
    QCOMPARE(ReadAll(readOnlyFile), QByteArray("an old picture"));
    QCOMPARE(LinkStat(readOnlyFile).st_mode & 07777, mode_t(0444));
    QCOMPARE(QFile::symLinkTarget(root.filePath(QStringLiteral("link.png"))), readOnlyFile);
}

// "-" is standard output, not a file of that name.
void TestRegionDemoRender::writesToStandardOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ToolRun run = RunTool({"--output", "-"}, dir.path());
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    const QStringList faults = DefaultSceneFaults(run.Out);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QCOMPARE(Entries(dir.path()), QStringList{});
}

void TestRegionDemoRender::writesToAnOpenDescriptor_data()
{
    // `open` is what the tool is started with on descriptor `fd`: "log" a file opened for
    // appending that holds a line, "deleted" a file that has no name any more, "memfd" a file
    // in memory, "pipe" the test's pipe (standard output), "reading" a descriptor open only for
    // reading (standard input), "closed" nothing. A non-empty `error` is the reason expected.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("open");
    QTest::addColumn<int>("fd");
    QTest::addColumn<QString>("error");
    QTest::newRow("/dev/stdout appending to a log") << "/dev/stdout" << "log" << 1 << QString();
    QTest::newRow("/proc/self/fd/1, a pipe") << "/proc/self/fd/1" << "pipe" << 1 << QString();
    QTest::newRow("/dev/fd/3, a deleted file") << "/dev/fd/3" << "deleted" << 3 << QString();
    QTest::newRow("/proc/self/fd/9, a deleted file")
        << "/proc/self/fd/9" << "deleted" << 9 << QString();
    QTest::newRow("/proc/self/fd/9, a memory file")
        << "/proc/self/fd/9" << "memfd" << 9 << QString();
    QTest::newRow("/dev/fd/7, closed")
        << "/dev/fd/7" << "closed" << 7 << QString::fromLatin1(strerror(ENOENT));
    QTest::newRow("/proc/self/fd/0, open for reading")
        << "/proc/self/fd/0" << "reading" << 0 << "the descriptor is open only for reading";
}

// A name that leads to one of the tool's own descriptors is that descriptor, written as it is
// open, as "-" is: a log stays appended, and no file is made from the link's text anywhere.
void TestRegionDemoRender::writesToAnOpenDescriptor()
{
    QFETCH(QString, output);
    QFETCH(QString, open);
    QFETCH(int, fd);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("app.log"));
    int source = -1;
    if (open == QLatin1String("log")) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("an old line\n") > 0);
        file.close();
        source = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } else if (open == QLatin1String("deleted")) {
        const QByteArray victim = QFile::encodeName(dir.filePath(QStringLiteral("victim.png")));
        source = ::open(victim.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QCOMPARE(unlink(victim.constData()), 0);
    } else if (open == QLatin1String("memfd")) {
        source = memfd_create("x", MFD_CLOEXEC);
    }
    QVERIFY(source >= 0 || open == QLatin1String("pipe") || open == QLatin1String("reading")
            || open == QLatin1String("closed"));
    const QStringList before = Entries(dir.path());
    const QStringList rootBefore = Entries(QStringLiteral("/"));

    RunSettings settings;
    settings.TimeoutMs = 20000;
    settings.ChildSetUp = [source, fd] {
        if (source >= 0)
            dup2(source, fd);
        else if (fd > 2)
            close(fd);
    };
    const ToolRun run = RunTool({"--output", output}, dir.path(), settings);
    QByteArray written;
    if (open == QLatin1String("log")) {
        written = ReadAll(log);
        QVERIFY2(written.startsWith("an old line\n"), written.left(40).constData());
        written.remove(0, int(sizeof "an old line\n") - 1);
    } else if (open == QLatin1String("pipe")) {
        written = run.Out;
    } else if (source >= 0) {
        char chunk[65536];
        ssize_t n = 0;
        while ((n = pread(source, chunk, sizeof chunk, written.size())) > 0)
            written.append(chunk, n);
    }
    if (source >= 0)
        close(source);

    QVERIFY2(run.Finished, qPrintable(Report(run)));
    if (error.isEmpty()) {
        QVERIFY2(run.ExitCode == 0 && run.Err.isEmpty(), qPrintable(Report(run)));
        const QStringList faults = DefaultSceneFaults(written);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    } else {
        QVERIFY2(run.ExitCode == 1, qPrintable(Report(run)));
        QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains(output.toLatin1())
                     && run.Err.contains(": " + error.toLatin1() + "\n"),
                 run.Err.constData());
    }
    QCOMPARE(Entries(dir.path()), before);
    QCOMPARE(Entries(QStringLiteral("/")), rootBefore);
}

void TestRegionDemoRender::takesNamesAsBytes_data()
{
    // `name` is written with printf's octal escapes: \376 is no UTF-8 at all, and caf\351 is
    // "café" in ISO 8859-1. The fresh folder holds a folder caf\351. `shown` is how the error
    // line shows the name, where the run fails.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    for (const char* locale : {"C", "C.UTF-8"}) {
        QTest::addRow("bytes that are no UTF-8, %s", locale)
            << locale << "\\376\\376.png" << QString();
        QTest::addRow("into a folder named in ISO 8859-1, %s", locale)
            << locale << "caf\\351/scene.png" << QString();
        QTest::addRow("into a folder named in UTF-8, %s", locale)
            << locale << "caf\\303\\251/scene.png" << QString();
        QTest::addRow("a missing folder, %s", locale)
            << locale << "caf\\351x/\\001.png" << "caf\\xe9x/\\x01.png";
    }
}

// A name goes to the system as the bytes it came as, whatever the locale; an error line shows
// the bytes that are not printable as \xHH.
void TestRegionDemoRender::takesNamesAsBytes()
{
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QCOMPARE(mkdir((folder + "/caf\xe9").constData(), 0755), 0);
    QCOMPARE(mkdir((folder + "/caf\xc3\xa9").constData(), 0755), 0);
    // The bytes that printf makes of the name, as the test expects to find them.
    QByteArray bytes;
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (name[k] == QLatin1Char('\\')) {
            bytes.append(char(name.mid(k + 1, 3).toInt(nullptr, 8)));
            k += 3;
        } else {
            bytes.append(name[k].toLatin1());
        }
    }

    // QDir cannot remove names that are no UTF-8; rm takes them as bytes.
    const auto removeAll = qScopeGuard(
        [&] { QProcess::execute(QStringLiteral("rm"), {"-rf", "--", dir.path() + "/"}); });
    RunSettings settings;
    settings.Environment = {"LC_ALL=" + locale, "LANG=" + locale};
    settings.Shell = QStringLiteral("exec \"$0\" --output \"$(printf \"$1\")\"");
    settings.TimeoutMs = 20000;
    const ToolRun run = RunTool({name}, dir.path(), settings);
    QVERIFY2(run.Finished, qPrintable(Report(run)));
    if (shown.isEmpty()) {
        QVERIFY2(run.ExitCode == 0 && run.Err.isEmpty(), qPrintable(Report(run)));
        const QByteArray path = folder + '/' + bytes;
        struct stat st{};
        QVERIFY2(stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode), path.constData());
        QFile file;
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        const QStringList faults = DefaultSceneFaults(file.readAll());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    } else {
        QVERIFY2(run.ExitCode == 1, qPrintable(Report(run)));
        QVERIFY2(
            IsOneErrorLine(run.Err)
                && run.Err.contains("cannot write " + shown.toLatin1() + ": " + strerror(ENOENT)),
            run.Err.constData());
    }
}

namespace {

// A POSIX ACL as Linux stores it in an extended attribute: a version, then (tag, permissions,
// id) entries in the order of their tags. This one lets user 1 write besides the owner.
QByteArray UserOneMayWriteAcl()
{
    QByteArray acl;
    const auto append = [&](quint32 value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            acl.append(char((value >> (8 * k)) & 0xff));
    };
    append(2, 4);
    const quint32 none = 0xffffffff;
    for (const auto& [tag, permissions, id] :
         {std::tuple{0x01u, 6u, none}, std::tuple{0x02u, 6u, 1u}, std::tuple{0x04u, 4u, none},
          std::tuple{0x10u, 6u, none}, std::tuple{0x20u, 4u, none}}) {
        append(tag, 2);
        append(permissions, 2);
        append(id, 4);
    }
    return acl;
}

QByteArray AccessAcl(const QString& path)
{
    QByteArray acl(4096, '\0');
    const ssize_t length = getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access",
                                    acl.data(), acl.size());
    return length > 0 ? acl.left(length) : QByteArray();
}

}  // namespace

void TestRegionDemoRender::keepsTheAclAndTheOwner_data()
{
    // The fresh folder, which anyone may write (not sticky), holds scene.png, which anyone may
    // write too, made by `owner`; `runner` replaces it. `acl` gives the file an ACL that lets
    // user 1 write, and `folderAcl` gives the folder that ACL as its default, which new files
    // take. `mount` binds another file over scene.png. A non-empty `error` is the reason the
    // run is refused with, before anything is drawn.
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("runner");
    QTest::addColumn<bool>("acl");
    QTest::addColumn<bool>("folderAcl");
    QTest::addColumn<bool>("mount");
    QTest::addColumn<QString>("error");
    QTest::newRow("the file's ACL") << 0 << 0 << true << false << false << QString();
    QTest::newRow("no ACL in a folder with a default one")
        << 0 << 0 << false << true << false << QString();
    QTest::newRow("another user's file, run by root")
        << int(Nobody) << 0 << true << false << false << QString();
    QTest::newRow("my own file, with an ACL")
        << int(Daemon) << int(Daemon) << true << false << false << QString();
    QTest::newRow("another user's file that anyone may write")
        << int(Nobody) << int(Daemon) << false << false << false
        << "the file belongs to another user, and a replacement would belong to you";
    QTest::newRow("a mount point") << 0 << 0 << false << false << true
                                   << "the file is a mount point, which cannot be replaced";
}

// A replaced file keeps its ACL (and has none where it had none), its owner and its group; one
// whose owner the run cannot keep, or a mount point, is refused and left as it was.
void TestRegionDemoRender::keepsTheAclAndTheOwner()
{
    QFETCH(int, owner);
    QFETCH(int, runner);
    QFETCH(bool, acl);
    QFETCH(bool, folderAcl);
    QFETCH(bool, mount);
    QFETCH(QString, error);
    if (geteuid() != 0)
        QSKIP("files of other users, and mounts, need root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QCOMPARE(chmod(folder.constData(), 0777), 0);
    const QString output = dir.filePath(QStringLiteral("scene.png"));
    const QByteArray outputName = QFile::encodeName(output);
    QFile old(output);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an old picture") > 0);
    old.close();
    QCOMPARE(chmod(outputName.constData(), 0666), 0);
    QCOMPARE(chown(outputName.constData(), owner, owner), 0);
    const QByteArray givenAcl = UserOneMayWriteAcl();
    if (acl)
        QVERIFY2(setxattr(outputName.constData(), "system.posix_acl_access", givenAcl.constData(),
                          givenAcl.size(), 0)
                     == 0,
                 strerror(errno));
    if (folderAcl)
        QVERIFY2(setxattr(folder.constData(), "system.posix_acl_default", givenAcl.constData(),
                          givenAcl.size(), 0)
                     == 0,
                 strerror(errno));
    const QString bound = dir.filePath(QStringLiteral("bound.png"));
    if (mount) {
        QFile other(bound);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("a bound picture") > 0);
        other.close();
        QVERIFY2(::mount(QFile::encodeName(bound).constData(), outputName.constData(), nullptr,
                         MS_BIND, nullptr)
                     == 0,
                 strerror(errno));
    }
    const QByteArray aclBefore = AccessAcl(output);
    const struct stat before = LinkStat(output);
    const QStringList entriesBefore = Entries(dir.path());

    RunSettings settings;
    settings.User = runner;
    settings.TimeoutMs = 20000;
    const ToolRun run = RunTool({"--output", output}, dir.path(), settings);
    const QByteArray contents = ReadAll(output);
    if (mount)
        QCOMPARE(umount(outputName.constData()), 0);

    QVERIFY2(run.Finished, qPrintable(Report(run)));
    QCOMPARE(Entries(dir.path()), entriesBefore);
    if (!error.isEmpty()) {
        QVERIFY2(run.ExitCode == 1 && IsOneErrorLine(run.Err)
                     && run.Err.contains(": " + error.toLatin1() + "\n"),
                 qPrintable(Report(run)));
        QCOMPARE(contents, mount ? QByteArray("a bound picture") : QByteArray("an old picture"));
        return;
    }
    QVERIFY2(run.ExitCode == 0 && run.Err.isEmpty(), qPrintable(Report(run)));
    QCOMPARE(QImage::fromData(contents, "PNG").size(), QSize(324, 236));
    const struct stat after = LinkStat(output);
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(AccessAcl(output), aclBefore);
    QCOMPARE(aclBefore.isEmpty(), !acl);
}

void TestRegionDemoRender::checksItsLimits_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("option");
    // The tool needs 128 KiB. Far lower, the dynamic loader runs out of stack before the tool
    // runs: it has what is left of the limit once the kernel has put the arguments and the
    // environment on the stack, less up to 8 KiB that it leaves at random. Here it needs about
    // 22 KiB, and a test run's environment can hold another 12.
    QTest::newRow("64 KiB of stack") << int(RLIMIT_STACK) << qint64(64 * 1024) << "ulimit -s";
    QTest::newRow("a page short") << int(RLIMIT_STACK) << qint64(124 * 1024) << "ulimit -s";
    // A limit of descriptors is counted from the standard three (-2: two more), which leaves
    // the dynamic loader the one it needs at a time.
    QTest::newRow("2 descriptors free") << int(RLIMIT_NOFILE) << qint64(-2) << "ulimit -n";
}

// A limit too low for the tool gets one line naming the shell's option that sets it, and status
// 1, before anything is drawn or written; never the end by a signal somewhere in a library.
void TestRegionDemoRender::checksItsLimits()
{
    QFETCH(int, resource);
    QFETCH(qint64, limit);
    QFETCH(QString, option);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunSettings settings;
    settings.TimeoutMs = 20000;
    settings.ChildSetUp = [resource, limit] {
        rlim_t allowed = rlim_t(limit);
        if (limit < 0) {
            // The tool starts with the standard three alone: the rest close as it starts.
            for (int fd = 3; fd < 4096; ++fd) {
                const int flags = fcntl(fd, F_GETFD);
                if (flags != -1 && !(flags & FD_CLOEXEC))
                    close(fd);
            }
            allowed = rlim_t(3 - limit);
        }
        const rlimit value{allowed, allowed};
        setrlimit(__rlimit_resource(resource), &value);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    };
    const ToolRun run =
        RunTool({"--size", "100x100", "--output", dir.filePath("scene.png")}, dir.path(), settings);
    QVERIFY2(run.Finished && run.ExitCode == 1, qPrintable(Report(run)));
    QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains("cannot start")
                 && run.Err.contains(option.toLatin1()),
             run.Err.constData());
    QCOMPARE(Entries(dir.path()), QStringList{});
}

// Started with standard descriptors closed, the tool's own file never takes their numbers, and a
// picture for a closed standard output is a failed write, not one that vanishes.
void TestRegionDemoRender::keepsClosedStandardDescriptorsClosed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunSettings closedOutput;
    closedOutput.ChildSetUp = [] { ::close(STDOUT_FILENO); };
    const ToolRun toClosed = RunTool({"--output", "-"}, dir.path(), closedOutput);
    QVERIFY2(toClosed.Finished && toClosed.ExitCode == 1, qPrintable(Report(toClosed)));
    QVERIFY2(IsOneErrorLine(toClosed.Err) && toClosed.Err.contains("standard output"),
             toClosed.Err.constData());

    RunSettings closedInputAndOutput;
    closedInputAndOutput.ChildSetUp = [] {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
    };
    const QString file = dir.filePath("out.png");
    const ToolRun toFile = RunTool({"--output", file}, dir.path(), closedInputAndOutput);
    QVERIFY2(toFile.Finished && toFile.ExitCode == 0, qPrintable(Report(toFile)));
    QFile picture(file);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QStringList faults = DefaultSceneFaults(picture.readAll());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestRegionDemoRender::writesIntoAFifo_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("withReader");
    QTest::newRow("named directly") << false << true;
    QTest::newRow("through a link") << true << true;
    QTest::newRow("without a reader") << false << false;
}

// A FIFO gets the picture and stays a FIFO; one that no process reads is refused at once
// rather than waited for.
void TestRegionDemoRender::writesIntoAFifo()
{
    QFETCH(bool, throughLink);
    QFETCH(bool, withReader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString output = throughLink ? dir.filePath(QStringLiteral("link")) : fifo;
    if (throughLink)
        QVERIFY(QFile::link(QStringLiteral("fifo"), output));
    const QStringList before = Entries(dir.path());

    if (!withReader) {
        RunSettings settings;
        settings.TimeoutMs = 20000;
        const ToolRun run = RunTool({"--output", output}, dir.path(), settings);
        QVERIFY2(run.Finished && run.ExitCode == 1, qPrintable(Report(run)));
        QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains("no process reads the FIFO"),
                 run.Err.constData());
        QVERIFY(S_ISFIFO(LinkStat(fifo).st_mode));
        QCOMPARE(Entries(dir.path()), before);
        return;
    }
    // The reader is there before the tool opens the FIFO, so the tool does not wait for one;
    // the picture, some kilobytes, fits in the pipe's buffer until it is read.
    const int reader = open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const ToolRun run = RunTool({"--output", output}, dir.path());
    QByteArray bytes;
    char chunk[65536];
    ssize_t n = 0;
    while ((n = read(reader, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, n);
    close(reader);

    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    const QStringList faults = DefaultSceneFaults(bytes);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(S_ISFIFO(LinkStat(fifo).st_mode));
    if (throughLink)
        QCOMPARE(QFile::symLinkTarget(output), fifo);
    QCOMPARE(Entries(dir.path()), before);
}

void TestRegionDemoRender::writesIntoADevice_data()
{
    // Memory devices: minor 3 is the null device, which takes everything, and minor 7 the full
    // device, where every write fails for want of space.
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("asStandardOutput");
    QTest::newRow("null device") << 3 << false;
    QTest::newRow("full device") << 7 << false;
    QTest::newRow("full device as standard output") << 7 << true;
}

// A device is written in place and never replaced; a full one is a failure, reported.
void TestRegionDemoRender::writesIntoADevice()
{
    QFETCH(int, minor);
    QFETCH(bool, asStandardOutput);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A private node, so that a tool that replaced it would harm nothing. Making one needs
    // root; anyone else cannot replace the system's own nodes and uses those.
    QString device = dir.filePath(QStringLiteral("device"));
    const dev_t number = makedev(1, minor);
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, number) != 0) {
        QVERIFY2(errno == EPERM && geteuid() != 0, strerror(errno));
        device = minor == 3 ? QStringLiteral("/dev/null") : QStringLiteral("/dev/full");
    }
    const QStringList before = Entries(dir.path());

    RunSettings settings;
    settings.StandardOutputFile = device;
    const ToolRun run = asStandardOutput ? RunTool({"--output", "-"}, dir.path(), settings)
                                         : RunTool({"--output", device}, dir.path());

    QVERIFY2(run.Finished, qPrintable(Report(run)));
    if (minor == 3) {
        QVERIFY2(run.ExitCode == 0 && run.Err.isEmpty(), qPrintable(Report(run)));
    } else {
        QVERIFY2(run.ExitCode == 1, qPrintable(Report(run)));
        QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains(strerror(ENOSPC)),
                 run.Err.constData());
        QVERIFY2(run.Err.contains(asStandardOutput ? QByteArray("standard output")
                                                   : QFile::encodeName(device)),
                 run.Err.constData());
    }
    const struct stat st = LinkStat(device);
    QVERIFY(S_ISCHR(st.st_mode));
    QCOMPARE(st.st_rdev, number);
    QCOMPARE(Entries(dir.path()), before);
}

void TestRegionDemoRender::keepsTheRulesOfSharedFolders_data()
{
    // In a sticky folder "shared" that anyone may write, owned by root, `planter` leaves one
    // thing at shared/out.png (or shared/dir for "folder link"), then `runner` writes to it:
    //   link         a link to shared/victim.png, the runner's own file
    //   dangling     a link to shared/new.png, which does not exist
    //   folder link  a link to the runner's private folder, written as shared/dir/out.png
    //   fifo         a FIFO that no one reads
    //   file         a regular file that anyone may write
    // `rule` names the rule the run is refused by, or is empty where the run is fine.
    QTest::addColumn<QString>("planted");
    QTest::addColumn<int>("planter");
    QTest::addColumn<int>("runner");
    QTest::addColumn<QString>("rule");
    const QString links = QStringLiteral("protected_symlinks");
    QTest::newRow("another user's link to my file")
        << "link" << int(Nobody) << int(Daemon) << links;
    QTest::newRow("another user's link to root's file, run by root")
        << "link" << int(Nobody) << 0 << links;
    QTest::newRow("another user's dangling link")
        << "dangling" << int(Nobody) << int(Daemon) << links;
    QTest::newRow("another user's link to a folder on the way")
        << "folder link" << int(Nobody) << int(Daemon) << links;
    QTest::newRow("another user's FIFO")
        << "fifo" << int(Nobody) << int(Daemon) << QStringLiteral("protected_fifos");
    QTest::newRow("another user's file")
        << "file" << int(Nobody) << int(Daemon) << QStringLiteral("protected_regular");
    QTest::newRow("another user's file, run by root")
        << "file" << int(Nobody) << 0 << QStringLiteral("protected_regular");
    QTest::newRow("my own link") << "link" << int(Daemon) << int(Daemon) << QString();
    QTest::newRow("my own dangling link") << "dangling" << int(Daemon) << int(Daemon) << QString();
    QTest::newRow("my own link to a folder")
        << "folder link" << int(Daemon) << int(Daemon) << QString();
    QTest::newRow("the folder owner's link") << "link" << 0 << int(Daemon) << QString();
}

// What another user leaves in a shared folder does not decide what the tool writes, whatever
// the kernel's own protection settings are: the run is refused with one line naming the rule,
// and nothing changes. What the user or the folder's owner put there is followed as anywhere.
void TestRegionDemoRender::keepsTheRulesOfSharedFolders()
{
    QFETCH(QString, planted);
    QFETCH(int, planter);
    QFETCH(int, runner);
    QFETCH(QString, rule);
    if (geteuid() != 0)
        QSKIP("leaving files as other users needs root");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QVERIFY(root.mkdir(QStringLiteral("shared")) && root.mkdir(QStringLiteral("private")));
    const QString shared = root.filePath(QStringLiteral("shared"));
    const QString privateFolder = root.filePath(QStringLiteral("private"));
    QCOMPARE(chmod(QFile::encodeName(shared).constData(), 01777), 0);
    QCOMPARE(chmod(QFile::encodeName(privateFolder).constData(), 0700), 0);
    QCOMPARE(chown(QFile::encodeName(privateFolder).constData(), runner, runner), 0);
    const auto make = [&](const QString& path, const QByteArray& bytes, mode_t mode, int owner) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
            && (file.close(), chmod(QFile::encodeName(path).constData(), mode) == 0)
            && chown(QFile::encodeName(path).constData(), owner, owner) == 0;
    };
    const QString victim = shared + QStringLiteral("/victim.png");
    QVERIFY(make(victim, "the runner's own file", 0600, runner));

    QString output = shared + QStringLiteral("/out.png");
    QString plantedPath = output;
    if (planted == QLatin1String("link") || planted == QLatin1String("dangling")) {
        QVERIFY(
            QFile::link(planted == QLatin1String("link") ? victim : shared + "/new.png", output));
    } else if (planted == QLatin1String("folder link")) {
        plantedPath = shared + QStringLiteral("/dir");
        QVERIFY(QFile::link(privateFolder, plantedPath));
        output = plantedPath + QStringLiteral("/out.png");
    } else if (planted == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(output).constData(), 0666), 0);
    } else {
        QVERIFY(make(output, "a planted file", 0666, planter));
    }
    QCOMPARE(lchown(QFile::encodeName(plantedPath).constData(), planter, planter), 0);
    const QStringList before = Entries(shared);
    const struct stat plantedBefore = LinkStat(plantedPath);

    RunSettings settings;
    settings.User = runner;
    settings.TimeoutMs = 20000;
    const ToolRun run = RunTool({"--output", output}, dir.path(), settings);
    QVERIFY2(run.Finished, qPrintable(Report(run)));
    if (rule.isEmpty()) {
        QVERIFY2(run.ExitCode == 0 && run.Err.isEmpty(), qPrintable(Report(run)));
        const QString written = planted == QLatin1String("link") ? victim
            : planted == QLatin1String("dangling")               ? shared + "/new.png"
                                                                 : privateFolder + "/out.png";
        QCOMPARE(QImage(written, "PNG").size(), QSize(324, 236));
        return;
    }
    QVERIFY2(run.ExitCode == 1, qPrintable(Report(run)));
    QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains(rule.toLatin1())
                 && run.Err.contains(output.toLocal8Bit()),
             run.Err.constData());
    QCOMPARE(Entries(shared), before);
    QCOMPARE(Entries(privateFolder), QStringList{});
    QCOMPARE(ReadAll(victim), QByteArray("the runner's own file"));
    const struct stat plantedAfter = LinkStat(plantedPath);
    QCOMPARE(plantedAfter.st_ino, plantedBefore.st_ino);
    QCOMPARE(plantedAfter.st_mode, plantedBefore.st_mode);
    if (planted == QLatin1String("file"))
        QCOMPARE(ReadAll(output), QByteArray("a planted file"));
}

void TestRegionDemoRender::leavesNothingWhenInterrupted_data()
{
    // `signal` is sent once the tool holds its temporary file, `repeats` more times straight
    // after (cycling through SIGINT, SIGTERM and SIGHUP after the first), or 0 where
    // `fileSizeLimit` (ulimit -f, in bytes) or `cpuSeconds` (ulimit -t) stops the render
    // instead. `folder` is where the output lies: "plain", a folder that takes unnamed files;
    // "preload", the same made to refuse them (no_tmpfile), so that the tool's temporary file
    // has a name; "fuse", a FUSE mount (bindfs) of a plain folder, whose file system refuses
    // them itself.
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("fileSizeLimit");
    QTest::addColumn<int>("cpuSeconds");
    QTest::addColumn<QString>("folder");
    for (const char* folder : {"plain", "preload", "fuse"}) {
        QTest::addRow("SIGINT, %s", folder) << SIGINT << 0 << 0 << 0 << folder;
        QTest::addRow("SIGTERM, %s", folder) << SIGTERM << 0 << 0 << 0 << folder;
        QTest::addRow("SIGHUP, %s", folder) << SIGHUP << 0 << 0 << 0 << folder;
        QTest::addRow("file size limit, %s", folder) << 0 << 0 << 1024 << 0 << folder;
    }
    // Every signal that ends a process by default and comes from outside it.
    for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL,
                             SIGPWR, SIGXCPU, SIGSTKFLT, SIGRTMIN, SIGRTMAX})
        QTest::addRow("SIG%s, preload",
                      signal == SIGRTMIN       ? "RTMIN"
                          : signal == SIGRTMAX ? "RTMAX"
                                               : sigabbrev_np(signal))
            << signal << 0 << 0 << 0 << "preload";
    for (const char* folder : {"preload", "fuse"}) {
        QTest::addRow("SIGQUIT, %s", folder) << SIGQUIT << 0 << 0 << 0 << folder;
        QTest::addRow("two SIGTERMs, %s", folder) << SIGTERM << 1 << 0 << 0 << folder;
        QTest::addRow("a storm of signals, %s", folder) << SIGINT << 60 << 0 << 0 << folder;
        QTest::addRow("CPU time limit, %s", folder) << 0 << 0 << 0 << 1 << folder;
    }
}

// A render that ends early leaves the target as it was and no temporary file beside it: one
// that a signal ends ends by that signal, one past the file size limit fails with one line.
void TestRegionDemoRender::leavesNothingWhenInterrupted()
{
    QFETCH(int, signal);
    QFETCH(int, repeats);
    QFETCH(int, fileSizeLimit);
    QFETCH(int, cpuSeconds);
    QFETCH(QString, folder);
    const bool named = folder != QLatin1String("plain");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The tool writes into `place`, which is the folder itself or its mount.
    QString place = dir.path();
    std::optional<QScopeGuard<std::function<void()>>> unmount;
    if (folder == QLatin1String("fuse")) {
        place = dir.filePath(QStringLiteral("mount"));
        const QString real = dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("mount"))
                && QDir(dir.path()).mkdir(QStringLiteral("real")));
        QProcess bindfs;
        bindfs.start(QStringLiteral("bindfs"), {real, place});
        QVERIFY2(bindfs.waitForFinished(20000) && bindfs.exitStatus() == QProcess::NormalExit
                     && bindfs.exitCode() == 0,
                 qPrintable(QStringLiteral("bindfs (Debian packages bindfs and fuse3, in "
                                           "scripts/packages.txt) did not mount: %1 %2")
                                .arg(bindfs.errorString(),
                                     QString::fromLocal8Bit(bindfs.readAllStandardError()))));
        unmount.emplace(std::function<void()>(
            [place] { QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", place}); }));
    }
    const QString output = QDir(place).filePath(QStringLiteral("scene.png"));
    QFile old(output);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an old picture") > 0);
    old.close();
    const QStringList before = Entries(place);

    RunSettings settings;
    if (folder == QLatin1String("preload")) {
        QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        settings.Environment = {QStringLiteral("LD_PRELOAD=" REGION_DEMO_NO_TMPFILE),
                                QStringLiteral("ASAN_OPTIONS=%1%2verify_asan_link_order=0")
                                    .arg(asan, asan.isEmpty() ? "" : ":")};
    }
    // Some of the signals leave a core by default; none is wanted here.
    settings.ChildSetUp = [fileSizeLimit, cpuSeconds] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (fileSizeLimit > 0) {
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (cpuSeconds > 0) {
            const rlimit limit{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
            setrlimit(RLIMIT_CPU, &limit);
        }
    };
    bool sawTemporary = false;
    bool sawName = false;
    if (signal != 0) {
        // The tool's temporary file is open once /proc shows a descriptor into the folder:
        // "#inode (deleted)" for an unnamed one. The target's own path is not it: the tool looks
        // at the target through a descriptor of its own before it makes the temporary.
        const QByteArray prefix = QFile::encodeName(place) + '/';
        const QByteArray target = QFile::encodeName(output);
        settings.WhileRunning = [&, prefix, target](qint64 pid) {
            QElapsedTimer timer;
            timer.start();
            while (!sawTemporary && timer.elapsed() < 30000) {
                for (int fd = 3; fd < 32 && !sawTemporary; ++fd) {
                    const QByteArray link =
                        "/proc/" + QByteArray::number(pid) + "/fd/" + QByteArray::number(fd);
                    char name[4096];
                    const ssize_t length = readlink(link.constData(), name, sizeof name);
                    const QByteArray opened(name, length > 0 ? length : 0);
                    sawTemporary = opened.startsWith(prefix) && opened != target;
                }
                if (!sawTemporary)
                    QThread::msleep(2);
            }
            sawName = Entries(place) != before;
            kill(pid_t(pid), signal);
            for (int k = 0; k < repeats; ++k)
                kill(pid_t(pid), std::array{SIGINT, SIGTERM, SIGHUP}[k % 3]);
        };
    }
    // Large enough that drawing and encoding take a while.
    const ToolRun run = RunTool({"--size", "8192x8192", "--output", output}, place, settings);

    if (signal != 0) {
        QVERIFY2(sawTemporary, "the tool never opened a temporary file");
        QCOMPARE(sawName, named);
        // Of signals that wait together the lowest number comes first.
        QVERIFY2(run.Crashed
                     && (run.ExitCode == signal
                         || (repeats > 0 && QList{SIGINT, SIGTERM, SIGHUP}.contains(run.ExitCode))),
                 qPrintable(Report(run)));
    } else if (cpuSeconds > 0) {
        // Ended by the soft limit's signal, which can be caught, rather than by SIGKILL.
        QVERIFY2(run.Crashed && run.ExitCode == SIGXCPU, qPrintable(Report(run)));
    } else {
        QVERIFY2(run.Finished && run.ExitCode == 1, qPrintable(Report(run)));
        QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains(strerror(EFBIG)), run.Err.constData());
    }
    QCOMPARE(Entries(place), before);
    QCOMPARE(ReadAll(output), QByteArray("an old picture"));
}

// However little memory there is, the tool writes the picture or fails with one line, never
// ends by a signal and leaves nothing behind. The limits tried lie just below the least that
// the render needs, found first, where the picture's buffer fits and other allocations fail.
void TestRegionDemoRender::failsCleanlyWithoutMemory()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer reserves terabytes of address space, so no address space limit can "
          "be tried");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("scene.png"));
    const auto runWithin = [&](qint64 kilobytes, const QString& size) {
        RunSettings settings;
        settings.ChildSetUp = [kilobytes] {
            const rlimit limit{rlim_t(kilobytes) * 1024, rlim_t(kilobytes) * 1024};
            setrlimit(RLIMIT_AS, &limit);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
        };
        return RunTool({"--size", size, "--output", output}, dir.path(), settings);
    };
    // The least limit, to 64 KiB, within which a render of SIZE succeeds.
    const auto least = [&](const QString& size) -> qint64 {
        qint64 failing = 0;
        qint64 enough = qint64{8} * 1024 * 1024;
        if (runWithin(enough, size).ExitCode != 0)
            return -1;
        while (enough - failing > 64) {
            const qint64 middle = (failing + enough) / 2;
            const ToolRun run = runWithin(middle, size);
            (run.Finished && run.ExitCode == 0 ? enough : failing) = middle;
        }
        QFile::remove(output);
        return enough;
    };
    // Below what a picture of one pixel needs the libraries fail as they load, before the
    // tool runs (libgomp, which QtCore's hashing library brings, prints its own line there).
    const qint64 start = least(QStringLiteral("1x1"));
    const qint64 enough = least(QStringLiteral("2048x2048"));
    QVERIFY2(start > 0 && enough > start,
             qPrintable(QStringLiteral("%1 and %2 KiB").arg(start).arg(enough)));
    int failures = 0;
    for (qint64 kilobytes = enough; kilobytes >= start; kilobytes -= 256) {
        const ToolRun run = runWithin(kilobytes, QStringLiteral("2048x2048"));
        const QString context = QStringLiteral("within %1 KiB: %2").arg(kilobytes).arg(Report(run));
        QVERIFY2(run.Finished && (run.ExitCode == 0 || run.ExitCode == 1), qPrintable(context));
        if (run.ExitCode == 1) {
            ++failures;
            QVERIFY2(IsOneErrorLine(run.Err) && run.Out.isEmpty(), qPrintable(context));
            QCOMPARE(Entries(dir.path()), QStringList{});
        } else {
            QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("scene.png")});
            QCOMPARE(QImage(output, "PNG").size(), QSize(2048, 2048));
            QFile::remove(output);
        }
    }
    QVERIFY(failures > 0);
}

void TestRegionDemoRender::printsHelp()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ToolRun run = RunTool({"--help"}, dir.path());
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
    QVERIFY(run.Err.isEmpty());
    QVERIFY2(run.Out.startsWith("Usage: region-demo-render"), run.Out.constData());
    for (const char* word : {"--combine", "--angle", "--all-objects", "--size", "--output",
                             "--version", "1000000", "268435456"})
        QVERIFY2(run.Out.contains(word), word);
    QCOMPARE(Entries(dir.path()), QStringList{});
}

// -v as the manual page lists it, and --version.
void TestRegionDemoRender::printsVersion()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* option : {"--version", "-v"}) {
        const ToolRun run = RunTool({QString::fromLatin1(option)}, dir.path());
        QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));
        QVERIFY(run.Err.isEmpty());
        QCOMPARE(run.Out, QByteArray("region-demo-render " REGION_DEMO_VERSION "\n"));
    }
    QCOMPARE(Entries(dir.path()), QStringList{});
}

void TestRegionDemoRender::reportsAFullStandardOutput_data()
{
    QTest::addColumn<QString>("option");
    for (const char* option : {"--help", "-h", "--version", "-v"})
        QTest::newRow(option) << QString::fromLatin1(option);
}

// Help or version text that cannot be written is a failure, not a success.
void TestRegionDemoRender::reportsAFullStandardOutput()
{
    QFETCH(QString, option);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunSettings settings;
    settings.StandardOutputFile = QStringLiteral("/dev/full");
    const ToolRun run = RunTool({option}, dir.path(), settings);
    QVERIFY2(run.Finished && run.ExitCode == 1, qPrintable(Report(run)));
    QVERIFY2(IsOneErrorLine(run.Err) && run.Err.contains("standard output")
                 && run.Err.contains(strerror(ENOSPC)),
             run.Err.constData());
}

void TestRegionDemoRender::matchesTheGallery_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    QString error;
    const QList<QPair<QString, QStringList>> pictures = GalleryList(error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!pictures.isEmpty());
    for (const auto& [name, args] : pictures)
        QTest::newRow(qPrintable(name)) << name << args;
}

// The README's pictures are what the tool draws today. The tolerance, two levels in any
// channel, leaves room only for a blend rounded differently on another processor; a picture
// drawn before a change to the scene or the painter differs by far more.
void TestRegionDemoRender::matchesTheGallery()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(name);
    const ToolRun run = RunTool(args + QStringList{"--output", output}, dir.path());
    QVERIFY2(run.Finished && run.ExitCode == 0, qPrintable(Report(run)));

    const QString galleryFile = QStringLiteral(REGION_DEMO_SOURCE_DIR "/docs/gallery/") + name;
    const QImage gallery = QImage(galleryFile, "PNG").convertToFormat(QImage::Format_RGB32);
    const QImage tool = QImage(output, "PNG").convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!gallery.isNull(), qPrintable(galleryFile));
    QCOMPARE(gallery.size(), tool.size());
    int differing = 0;
    for (int j = 0; j < tool.height(); ++j) {
        for (int i = 0; i < tool.width(); ++i) {
            const QRgb a = gallery.pixel(i, j);
            const QRgb b = tool.pixel(i, j);
            if (qAbs(qRed(a) - qRed(b)) > 2 || qAbs(qGreen(a) - qGreen(b)) > 2
                || qAbs(qBlue(a) - qBlue(b)) > 2)
                ++differing;
        }
    }
    if (differing > 0) {
        const QString kept = QDir::temp().filePath(QStringLiteral("gallery-tool-") + name);
        tool.save(kept);
        QFAIL(qPrintable(QStringLiteral("%1 pixels of %2 differ from the tool's picture (%3); "
                                        "docs/make-gallery.sh draws the gallery again")
                             .arg(differing)
                             .arg(galleryFile, kept)));
    }
}

// A picture that the list no longer names would go stale unnoticed.
void TestRegionDemoRender::galleryHoldsOnlyListedPictures()
{
    QString error;
    QStringList listed;
    for (const auto& picture : GalleryList(error))
        listed.append(picture.first);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    listed.sort();
    QCOMPARE(QDir(QStringLiteral(REGION_DEMO_SOURCE_DIR "/docs/gallery")).entryList(QDir::Files),
             listed);
}

QTEST_GUILESS_MAIN(TestRegionDemoRender)
#include "tst_region_demo_render.moc"
