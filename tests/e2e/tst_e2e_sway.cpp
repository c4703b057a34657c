// SPDX-License-Identifier: MIT
// The real region-demo as a Wayland client of a headless sway of its own, on an output at the
// scale REGION_DEMO_E2E_SCALE (1.25, 1.5 or 2): the drawing panel on screen, taken with grim,
// against region-demo-render's picture of the same state at that scale.
//
// sway lays the window out in logical pixels and copies its buffer to the output one to one
// where the window's place and size are whole device pixels at the scale; the test moves and
// sizes the floating window so that they are (336 x 424 at 100, 100 is whole at 1.25, 1.5 and
// 2). Inside the window the panel starts 5 logical pixels from the left, a fraction of a device
// pixel at 1.25 and 1.5 (6.25, 7.5), and its picture starts on the device pixel where its fill
// does (6, 8); 180 from the top is whole at every scale here.
//
// Each device pixel of the panel on screen covers a patch of the rendered picture: a single
// pixel where the two grids meet, a few where the picture was drawn at another scale and shrunk.
// The screen's pixel must equal a single pixel that it covers, and lie within the range of a few,
// channel by channel, within BlendLevels. What that checks, by release:
// - Qt 6.8 and newer bind wp_fractional_scale_manager_v1 and wp_viewporter and draw the window
//   at the output's own scale: the reference is region-demo-render at that scale, and every panel
//   pixel on screen must equal it. A buffer drawn at 2 and shrunk by the compositor fails.
// - Qt 6.4 draws a 2x buffer at 1.25 and 1.5, which the compositor shrinks: the reference is
//   region-demo-render at 2, and each pixel on screen must come from the patch of it that the
//   pixel covers, whatever filter the compositor shrinks with. A wrong state or a picture drawn
//   elsewhere fails; the loss of sharpness is what that release gives. The window opens at its
//   logical size and takes the size asked, as on Qt 6.8.
// - At scale 2 both releases draw exactly: every panel pixel equals the rendered one.
//
// When the test runs as root, sway (which refuses root) and every client run as user nobody.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>

#include "tests/e2e/e2e_window.h"
#include "tests/support/child_process.h"

namespace {

constexpr int WaitMs = 20000;  // bound for every wait on the compositor or the program

// The output, in device pixels: whole in logical pixels at 1.25, 1.5 and 2.
constexpr int OutputSide = 1200;

// Where the window is put and the size it is given, in logical pixels: whole at every scale
// tried. The panel follows the window's size, as its anchors say.
constexpr QPoint WindowPlace(100, 100);
constexpr QSize WindowSize(336, 424);
constexpr QSize PanelSize(WindowSize.width() - ClientWidth + PanelWidth,
                          WindowSize.height() - ClientHeight + PanelHeight);

// The state shown: thirty steps of the slider (30 degrees) and the fifth choice below the first
// (Xor), whose turned fill has edges in every direction.
constexpr int Angle = 30;
constexpr int Combine = 5;

// How far a pixel on screen may leave the range of the rendered pixels it covers, in levels of
// 255: a blend rounded another way.
constexpr int BlendLevels = 2;

constexpr uid_t Nobody = 65534;

// What sway says of a window, in logical pixels.
struct SwayWindow {
    QRect content;  // the client's surface on the output
    QString appId;
    bool floating = false;
    bool focused = false;  // the window has the seat's keyboard
};

// The range of one colour channel that a pixel may take.
struct Range {
    int low = 255;
    int high = 0;
    void add(int value)
    {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    int distance(int value) const { return std::max({0, low - value, value - high}); }
};

// The pixels of a picture at ReferenceScale that a screen's pixel covers along one axis: the
// pixel lies at Position device pixels at Scale from the panel's edge.
std::pair<int, int> Covered(double position, double scale, double referenceScale)
{
    constexpr double Slack = 1e-6;  // an edge exactly on a pixel's border covers nothing of it
    const double ratio = referenceScale / scale;
    return {int(std::floor(position * ratio + Slack)),
            int(std::ceil((position + 1) * ratio - Slack)) - 1};
}

const pid_t TestProcess = getpid();

// Sets the child's user to nobody when the test runs as root; then arranges its death with the
// test again, since a change of user cancels it.
void BecomeUser()
{
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
            || setresuid(Nobody, Nobody, Nobody) != 0)
            _exit(127);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != TestProcess)
        _exit(127);
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

}  // namespace

class TestE2eSway : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;  // XDG_RUNTIME_DIR and HOME of sway and its clients, mode 0700
    QProcessEnvironment environment;
    QProcess sway;
    QProcess program;
    double scale = 1;
    double referenceScale = 1;  // the scale at which the program draws its window

    // Runs one of sway's clients (swaymsg, grim, wtype) as the compositor's user, to its end.
    std::optional<QByteArray> runClient(const QString& tool, const QStringList& arguments)
    {
        QProcess client;
        StartChild(client, tool, arguments, environment, BecomeUser);
        if (!client.waitForFinished(WaitMs) || client.exitStatus() != QProcess::NormalExit
            || client.exitCode() != 0) {
            qWarning("%s %s: %s", qPrintable(tool), qPrintable(arguments.join(' ')),
                     client.readAllStandardError().constData());
            StopChild(client);
            return std::nullopt;
        }
        return client.readAllStandardOutput();
    }

    // One of sway's answers over its IPC socket (get_tree, get_outputs), or null.
    QJsonDocument swayQuery(const QString& type)
    {
        const auto answer = runClient("swaymsg", {"-r", "-t", type});
        return answer ? QJsonDocument::fromJson(*answer) : QJsonDocument();
    }

    bool swayCommand(const QString& command)
    {
        const auto answer = runClient("swaymsg", {command});
        return answer.has_value();
    }

    // The program's window in sway's tree, found by its process id.
    std::optional<SwayWindow> window()
    {
        const QJsonDocument tree = swayQuery("get_tree");
        if (!tree.isObject())
            return std::nullopt;
        std::optional<SwayWindow> found;
        const auto rect = [](const QJsonObject& r) {
            return QRect(r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt());
        };
        const std::function<void(const QJsonObject&, bool)> walk = [&](const QJsonObject& node,
                                                                       bool floating) {
            if (node["pid"].toInteger() == program.processId()
                && node["type"].toString().contains("con")) {
                const QRect outer = rect(node["rect"].toObject());
                const QRect inner = rect(node["window_rect"].toObject());
                found = SwayWindow{inner.translated(outer.topLeft()), node["app_id"].toString(),
                                   floating, node["focused"].toBool()};
            }
            for (const QJsonValue child : node["nodes"].toArray())
                walk(child.toObject(), floating);
            for (const QJsonValue child : node["floating_nodes"].toArray())
                walk(child.toObject(), true);
        };
        walk(tree.object(), false);
        return found;
    }

    QImage screenshot()
    {
        const QString file = runtime.filePath("shot.png");
        QFile::remove(file);
        if (!runClient("grim", {file}))
            return {};
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // region-demo-render's picture of the state, at the scale at which the program draws.
    QImage rendered()
    {
        QProcess render;
        const QString file = runtime.filePath("render.png");
        StartChild(render, qEnvironmentVariable("REGION_DEMO_RENDER"),
                   {"--combine", QString::number(Combine), "--angle", QString::number(Angle),
                    "--size",
                    QStringLiteral("%1x%2").arg(PanelSize.width()).arg(PanelSize.height()),
                    "--scale", QString::number(referenceScale), "--output", file},
                   QProcessEnvironment::systemEnvironment());
        if (!render.waitForFinished(WaitMs) || render.exitCode() != 0) {
            qWarning("region-demo-render: %s", render.readAllStandardError().constData());
            return {};
        }
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // How many panel pixels on screen fall outside what the rendered picture allows, the
    // largest distance among them and a map of them (red where they fail).
    struct Comparison {
        int outside = 0;
        int compared = 0;
        int worst = 0;
        QPoint first;
        QImage map;
    };

    Comparison compare(const QImage& screen, const QImage& reference) const
    {
        // The panel's top left on the output, in device pixels, and its pixels there that lie
        // wholly inside the panel.
        double left = (WindowPlace.x() + PanelLeft) * scale;
        double top = (WindowPlace.y() + PanelTop) * scale;
        if (referenceScale == scale) {
            // Drawn at the output's scale, the panel's picture starts on the device pixel where
            // its fill starts.
            left = std::floor(left + 0.5);
            top = std::floor(top + 0.5);
        }
        const int firstColumn = int(std::ceil(left));
        const int firstRow = int(std::ceil(top));
        const int lastColumn = int(std::floor(left + PanelSize.width() * scale)) - 1;
        const int lastRow = int(std::floor(top + PanelSize.height() * scale)) - 1;
        Comparison result;
        result.map =
            QImage(lastColumn - firstColumn + 1, lastRow - firstRow + 1, QImage::Format_RGB32);
        result.map.fill(Qt::white);
        for (int y = firstRow; y <= lastRow; ++y) {
            const auto [j0, j1] = Covered(y - top, scale, referenceScale);
            for (int x = firstColumn; x <= lastColumn; ++x) {
                const auto [i0, i1] = Covered(x - left, scale, referenceScale);
                Range red, green, blue;
                for (int j = std::max(j0, 0); j <= std::min(j1, reference.height() - 1); ++j) {
                    for (int i = std::max(i0, 0); i <= std::min(i1, reference.width() - 1); ++i) {
                        const QRgb colour = reference.pixel(i, j);
                        red.add(qRed(colour));
                        green.add(qGreen(colour));
                        blue.add(qBlue(colour));
                    }
                }
                const QRgb seen = screen.pixel(x, y);
                const int distance =
                    std::max({red.distance(qRed(seen)), green.distance(qGreen(seen)),
                              blue.distance(qBlue(seen))});
                const int allowed = i0 == i1 && j0 == j1 ? 0 : BlendLevels;
                ++result.compared;
                if (distance > allowed) {
                    if (result.outside++ == 0)
                        result.first = QPoint(x - firstColumn, y - firstRow);
                    result.worst = std::max(result.worst, distance);
                    result.map.setPixel(x - firstColumn, y - firstRow, qRgb(255, 0, 0));
                }
            }
        }
        return result;
    }

    void startProgram()
    {
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        StartChild(program, runtime.filePath("bin/region-demo"), {}, environment, BecomeUser);
        QVERIFY2(program.waitForStarted(WaitMs), qPrintable(program.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(window().has_value() || program.state() == QProcess::NotRunning,
                                 WaitMs);
        QVERIFY2(program.state() == QProcess::Running,
                 "the program ended before its window showed");
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void outputHasTheScale();
    void windowOpensAtItsLogicalSize();
    void windowTakesAWholeSize();
    void panelMatchesTheRenderedPicture();
    void terminateSignalExitsWithZero();
};

void TestE2eSway::initTestCase()
{
    const QString programFile = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programFile), "REGION_DEMO must name the built region-demo");
    QVERIFY2(QFile::exists(qEnvironmentVariable("REGION_DEMO_RENDER")),
             "REGION_DEMO_RENDER must name the built region-demo-render");
    for (const char* tool : {"sway", "swaymsg", "grim", "wtype"})
        QVERIFY2(
            !QStandardPaths::findExecutable(tool).isEmpty(),
            qPrintable(QStringLiteral("%1 is missing: install the packages in scripts/packages.txt")
                           .arg(tool)));
    const QString wanted = qEnvironmentVariable("REGION_DEMO_E2E_SCALE");
    scale = wanted.toDouble();
    QVERIFY2(scale == 1.25 || scale == 1.5 || scale == 2,
             "REGION_DEMO_E2E_SCALE must be 1.25, 1.5 or 2");
    referenceScale = scale;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    referenceScale = std::ceil(scale);
#endif

    // The runtime folder is the compositor user's own, as Wayland wants it: sway picks its
    // socket names inside it, where no other server can have taken them.
    QVERIFY(runtime.isValid());
    const QByteArray folder = QFile::encodeName(runtime.path());
    QCOMPARE(chmod(folder.constData(), 0700), 0);
    // The build folder may lie where the compositor's user cannot reach (root's home): the
    // program runs from a copy in the runtime folder, as does a suppression file it reads.
    QVERIFY(QDir(runtime.path()).mkdir("bin"));
    QVERIFY(QFile::copy(programFile, runtime.filePath("bin/region-demo")));
    environment = QProcessEnvironment::systemEnvironment();
    if (const QString lsan = environment.value("LSAN_OPTIONS"); lsan.contains("suppressions=")) {
        QString options;
        for (const QString& option : lsan.split(':')) {
            if (option.startsWith("suppressions=")) {
                const QString copy = runtime.filePath("bin/lsan.supp");
                QVERIFY(QFile::copy(option.section('=', 1), copy));
                options += "suppressions=" + copy + ':';
            } else {
                options += option + ':';
            }
        }
        environment.insert("LSAN_OPTIONS", options.chopped(1));
    }
    const QString config = runtime.filePath("sway.conf");
    {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // No X server (Xwayland would take an X display), no bar, no background program; the
        // window floats without a border, where the test can put it.
        file.write(QStringLiteral("xwayland disable\n"
                                  "output * mode %1x%1 scale %2\n"
                                  "default_border none\n"
                                  "default_floating_border none\n"
                                  "focus_follows_mouse no\n"
                                  "for_window [app_id=\".*\"] floating enable\n")
                       .arg(OutputSide)
                       .arg(scale)
                       .toUtf8());
    }
    if (geteuid() == 0) {
        for (const QString& path :
             {runtime.path(), runtime.filePath("bin"), runtime.filePath("bin/region-demo"), config})
            QCOMPARE(chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0);
    }

    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "I3SOCK", "XAUTHORITY",
          "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"})
        environment.remove(name);
    environment.insert("HOME", runtime.path());
    environment.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("WLR_BACKENDS", "headless");
    environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    environment.insert("WLR_RENDERER", "pixman");

    const QString log = runtime.filePath("sway.log");
    sway.setStandardOutputFile(log);
    sway.setStandardErrorFile(log);
    StartChild(sway, "sway", {"--config", config}, environment, BecomeUser);
    QVERIFY2(sway.waitForStarted(WaitMs), qPrintable(sway.errorString()));
    // The Wayland socket and sway's IPC socket appear in the runtime folder once sway runs.
    QString socketName, ipcSocket;
    const auto sockets = [&] {
        for (const QString& name : QDir(runtime.path()).entryList(QDir::System)) {
            if (name.startsWith("wayland-") && !name.endsWith(".lock"))
                socketName = name;
            if (name.startsWith("sway-ipc."))
                ipcSocket = runtime.filePath(name);
        }
        return (!socketName.isEmpty() && !ipcSocket.isEmpty())
            || sway.state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sockets(), WaitMs);
    QVERIFY2(sway.state() == QProcess::Running,
             qPrintable("sway did not start:\n" + ReadText(log)));
    environment.insert("WAYLAND_DISPLAY", socketName);
    environment.insert("SWAYSOCK", ipcSocket);
    QTRY_VERIFY_WITH_TIMEOUT(swayQuery("get_outputs").isArray(), WaitMs);

    environment.insert("QT_QPA_PLATFORM", "wayland");
    startProgram();
}

void TestE2eSway::cleanupTestCase()
{
    StopChild(program);
    StopChild(sway);
}

void TestE2eSway::outputHasTheScale()
{
    const QJsonArray outputs = swayQuery("get_outputs").array();
    QCOMPARE(outputs.size(), 1);
    const QJsonObject output = outputs.first().toObject();
    QCOMPARE(output["scale"].toDouble(), scale);
    const QJsonObject rect = output["rect"].toObject();
    QCOMPARE(QSize(rect["width"].toInt(), rect["height"].toInt()),
             QSize(OutputSide, OutputSide) / scale);
}

// The window opens at the client size the form sets, in logical pixels, at every scale.
void TestE2eSway::windowOpensAtItsLogicalSize()
{
    const auto shown = window();
    if (!shown)
        QFAIL("sway's tree holds no window of the program");
    QCOMPARE(shown->appId, QStringLiteral("region-demo"));
    QVERIFY(shown->floating);
    QCOMPARE(shown->content.size(), QSize(ClientWidth, ClientHeight));
}

void TestE2eSway::windowTakesAWholeSize()
{
    QVERIFY(swayCommand(QStringLiteral("[pid=%1] resize set width %2 px height %3 px, "
                                       "move position %4 px %5 px")
                            .arg(program.processId())
                            .arg(WindowSize.width())
                            .arg(WindowSize.height())
                            .arg(WindowPlace.x())
                            .arg(WindowPlace.y())));
    QTRY_COMPARE_WITH_TIMEOUT(window().value_or(SwayWindow()).content,
                              QRect(WindowPlace, WindowSize), WaitMs);
}

// The slider has the keyboard focus from the start; Tab moves it to the choices, whose arrow
// keys move the choice, and Shift+Tab back.
void TestE2eSway::panelMatchesTheRenderedPicture()
{
    const QImage reference = rendered();
    QVERIFY(!reference.isNull());
    QCOMPARE(reference.size(),
             QSize(std::lround(PanelSize.width() * referenceScale),
                   std::lround(PanelSize.height() * referenceScale)));

    // wtype's virtual keyboard loses the first key unless it waits a moment for the compositor.
    // A new choice sets the slider back to 0, so the choice comes first.
    QStringList keys = {"-s", "700", "-k", "Tab"};
    for (int step = 0; step < Combine; ++step)
        keys << "-k" << "Down";
    keys << "-M" << "shift" << "-k" << "Tab" << "-m" << "shift";
    for (int step = 0; step < Angle; ++step)
        keys << "-k" << "Right";
    QTRY_VERIFY_WITH_TIMEOUT(window().value_or(SwayWindow()).focused, WaitMs);
    QVERIFY(runClient("wtype", keys));

    Comparison last;
    QImage screen;
    const auto matches = [&] {
        screen = screenshot();
        if (screen.size() != QSize(OutputSide, OutputSide))
            return false;
        last = compare(screen, reference);
        return last.outside == 0;
    };
    if (QTest::qWaitFor(matches, WaitMs))
        return;
    const QString prefix = QDir::current().filePath(QStringLiteral("e2e-sway-%1-").arg(scale));
    screen.save(prefix + "output.png");
    reference.save(prefix + "render.png");
    last.map.save(prefix + "differences.png");
    QFAIL(qPrintable(
        QStringLiteral("%1 of %2 panel pixels on the output at %3 differ from region-demo-render's "
                       "picture at %4 by more than %5 levels, up to %6, the first at %7,%8 (%9: "
                       "output.png, render.png, differences.png)")
            .arg(last.outside)
            .arg(last.compared)
            .arg(scale)
            .arg(referenceScale)
            .arg(BlendLevels)
            .arg(last.worst)
            .arg(last.first.x())
            .arg(last.first.y())
            .arg(prefix)));
}

// SIGTERM ends the program as its close box does, with 0; in the sanitizer build the leak check
// at its end counts, at a fractional scale too.
void TestE2eSway::terminateSignalExitsWithZero()
{
    program.terminate();
    QVERIFY(program.waitForFinished(WaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eSway)
#include "tst_e2e_sway.moc"
