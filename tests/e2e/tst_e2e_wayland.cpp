// SPDX-License-Identifier: MIT
// Drives the real region-demo as a Wayland client of its own headless weston. The compositor
// carries a test seat of ours (weston_test_seat.c): its keyboard and pointer put events into the
// compositor as a user's devices do, and it reports what the compositor knows of the window.
// Pixels come from weston's screenshot protocol (weston --debug). The cases run in declaration
// order against one running program; REGION_DEMO_E2E_SCALE=2 runs them on a HiDPI output.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <linux/input-event-codes.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/e2e/e2e_window.h"
#include "tests/support/child_process.h"

namespace {

constexpr int WaitMs = 20000;  // bound for every wait on the compositor or the program

constexpr int OutputWidth = 800;  // in logical pixels; weston gives the output scale times as many
constexpr int OutputHeight = 600;

// What the compositor knows of a client's top-level surface, in logical pixels.
struct Toplevel {
    QRect surface;
    bool focused = false;
    QString title;
    QString appId;
};

}  // namespace

class TestE2eWayland : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;  // private: mode 0700, as Wayland wants its runtime folder
    QProcessEnvironment environment;
    QProcess weston;
    QProcess program;
    QLocalSocket seat;
    int scale = 1;
    QPoint client;  // the client area's top left on the output, in device pixels

    // One request to the test seat, one line of answer.
    QByteArray ask(const QByteArray& request)
    {
        seat.write(request + '\n');
        if (!seat.waitForBytesWritten(WaitMs))
            return {};
        QByteArray answer;
        while (!answer.endsWith('\n')) {
            if (!seat.canReadLine() && !seat.waitForReadyRead(WaitMs))
                return {};
            answer += seat.readLine();
        }
        return answer.chopped(1);
    }

    std::optional<Toplevel> toplevel(const QProcess& owner)
    {
        const QByteArray answer = ask("window " + QByteArray::number(owner.processId()));
        const QList<QByteArray> fields = answer.split('\t');
        const QList<QByteArray> numbers = fields.front().split(' ');
        if (fields.size() != 3 || numbers.size() != 6 || numbers[0] != "window")
            return std::nullopt;
        Toplevel window;
        window.surface =
            QRect(numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt(), numbers[4].toInt());
        window.focused = numbers[5] == "1";
        window.title = QString::fromUtf8(fields[1]);
        window.appId = QString::fromUtf8(fields[2]);
        return window;
    }

    // The whole output through weston-screenshooter, which writes it into its working folder.
    QImage screenshot()
    {
        QTemporaryDir folder(runtime.filePath("shot-XXXXXX"));
        QProcess shooter;
        shooter.setWorkingDirectory(folder.path());
        StartChild(shooter, "weston-screenshooter", {}, environment);
        if (!shooter.waitForFinished(WaitMs) || shooter.exitCode() != 0)
            return {};
        const QStringList files = QDir(folder.path()).entryList({"*.png"}, QDir::Files);
        if (files.size() != 1)
            return {};
        return QImage(folder.filePath(files.front())).convertToFormat(QImage::Format_RGB32);
    }

    QImage grabClient()
    {
        const QImage picture = screenshot();
        if (!picture.isNull() && picture.size() != QSize(OutputWidth, OutputHeight) * scale) {
            qWarning("the output is %dx%d", picture.width(), picture.height());
            return {};
        }
        return picture.isNull()
            ? picture
            : picture.copy(QRect(client, QSize(ClientWidth, ClientHeight) * scale));
    }

    // A point of the client area in logical pixels, in the picture's device pixels: the middle
    // of the scale x scale block that the logical pixel covers.
    QPoint device(QPoint inClient) const { return inClient * scale + QPoint(scale / 2, scale / 2); }

    bool waitForPixels(const std::vector<std::pair<QPoint, QRgb>>& expected, const char* name)
    {
        const auto matches = [&] {
            const QImage picture = grabClient();
            for (const auto& [point, colour] : expected)
                if (picture.isNull() || picture.pixel(device(point)) != colour)
                    return false;
            return true;
        };
        if (QTest::qWaitFor(matches, WaitMs))
            return true;
        const QString failure =
            QDir::current().filePath(QStringLiteral("e2e-wayland-%1.png").arg(name));
        const QImage whole = screenshot();
        whole.save(failure);
        const QImage picture = grabClient();
        for (const auto& [point, colour] : expected)
            if (!picture.isNull() && picture.pixel(device(point)) != colour)
                qWarning("pixel %d,%d is #%06x, expected #%06x (output in %s)", point.x(),
                         point.y(), picture.pixel(device(point)) & 0xFFFFFF, colour & 0xFFFFFF,
                         qPrintable(failure));
        return false;
    }

    // Finds the client area in the picture by the white panel, which the layout keeps 5 pixels
    // from the client's left, right and bottom edges and 180 from its top: the client area is
    // what Qt's title bar and frame, drawn by the client itself, leave of the surface.
    std::optional<QRect> measureClientArea(const QImage& picture, const QRect& surface)
    {
        const QRect onOutput(surface.topLeft() * scale, surface.size() * scale);
        if (picture.isNull() || !picture.rect().contains(onOutput))
            return std::nullopt;
        const int row = onOutput.bottom() - 10 * scale;  // inside the panel, below the scene
        int left = onOutput.left(), right = onOutput.right();
        while (left < right && picture.pixel(left, row) != White)
            ++left;
        while (right > left && picture.pixel(right, row) != White)
            --right;
        const int column = left + 2 * scale;  // left of the radio group, down to the panel
        int top = onOutput.top() + onOutput.height() / 3, bottom = onOutput.bottom();
        while (top < bottom && picture.pixel(column, top) != White)
            ++top;
        while (bottom > top && picture.pixel(column, bottom) != White)
            --bottom;
        if (left >= right || top >= bottom)
            return std::nullopt;
        return QRect(left - PanelLeft * scale, top - PanelTop * scale,
                     right - left + 1 + 2 * PanelLeft * scale,
                     bottom - top + 1 + (ClientHeight - PanelHeight) * scale);
    }

    void key(int code)
    {
        QCOMPARE(ask("key " + QByteArray::number(code) + " down"), QByteArray("ok"));
        QCOMPARE(ask("key " + QByteArray::number(code) + " up"), QByteArray("ok"));
    }

    void movePointer(QPoint to)
    {
        QCOMPARE(ask(QStringLiteral("move %1 %2").arg(to.x()).arg(to.y()).toLatin1()),
                 QByteArray("ok"));
    }

    // The pointer waits in the output's bottom right corner, where its cursor, drawn right of
    // and below that point, stays out of the window's pictures wherever the shell placed it.
    void parkPointer() { movePointer({OutputWidth - 1, OutputHeight - 1}); }

    void click(QPoint inClient)
    {
        movePointer(client / scale + inClient);
        QCOMPARE(ask("button " + QByteArray::number(BTN_LEFT) + " down"), QByteArray("ok"));
        QCOMPARE(ask("button " + QByteArray::number(BTN_LEFT) + " up"), QByteArray("ok"));
        parkPointer();
    }

    void startProgram(QProcess& process)
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        StartChild(process, qEnvironmentVariable("REGION_DEMO"), {}, environment);
        QVERIFY2(process.waitForStarted(WaitMs), qPrintable(process.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(toplevel(process).has_value(), WaitMs);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void titleReachesCompositor();
    void captionStartsWhole();
    void appIdIsDesktopEntryName();
    void keyboardFocusOnWindow();
    void clientArea();
    void panelAtStart_data();
    void panelAtStart();
    void rightArrowTurnsTheFill();
    void clickOnCheckBoxTurnsTheOutlines();
    void terminateSignalExitsWithZero();
    void closeRequestFromCompositorExitsWithZero();
};

void TestE2eWayland::initTestCase()
{
    QVERIFY2(QFile::exists(qEnvironmentVariable("REGION_DEMO")),
             "REGION_DEMO must name the built region-demo");
    const QString module = qEnvironmentVariable("REGION_DEMO_TEST_SEAT_MODULE");
    QVERIFY2(QFile::exists(module), "REGION_DEMO_TEST_SEAT_MODULE must name the built test seat");
    for (const char* tool : {"weston", "weston-screenshooter"})
        QVERIFY2(
            !QStandardPaths::findExecutable(tool).isEmpty(),
            qPrintable(QStringLiteral("%1 is missing: install the packages in scripts/packages.txt")
                           .arg(tool)));
    if (const QString wanted = qEnvironmentVariable("REGION_DEMO_E2E_SCALE"); !wanted.isEmpty())
        scale = wanted.toInt();
    QVERIFY2(scale == 1 || scale == 2, "REGION_DEMO_E2E_SCALE must be 1 or 2");
    QVERIFY(runtime.isValid());
    struct stat folder = {};
    QCOMPARE(stat(QFile::encodeName(runtime.path()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));

    const QString socketName = "wayland-e2e";  // unique enough: the runtime folder is our own
    const QString seatPath = runtime.filePath("test-seat");
    environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER"})
        environment.remove(name);
    environment.insert("HOME", runtime.path());
    environment.insert("XDG_CONFIG_HOME", runtime.filePath("config"));  // no user weston.ini
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("REGION_DEMO_TEST_SEAT", seatPath);

    const QString log = runtime.filePath("weston.log");
    const auto westonLog = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    StartChild(weston, "weston",
               {"--backend=headless-backend.so", "--use-pixman", "--debug", "--idle-time=0",
                "--socket=" + socketName, "--log=" + log,
                QStringLiteral("--width=%1").arg(OutputWidth),
                QStringLiteral("--height=%1").arg(OutputHeight),
                QStringLiteral("--scale=%1").arg(scale), "--modules=" + module},
               environment);
    QVERIFY2(weston.waitForStarted(WaitMs), qPrintable(weston.errorString()));
    // The module listens once weston has loaded it, after the shell; the client socket exists
    // by then.
    QTRY_VERIFY2_WITH_TIMEOUT(
        (seat.abort(), seat.connectToServer(seatPath), seat.waitForConnected(100))
            || weston.state() == QProcess::NotRunning,
        qPrintable(westonLog()), WaitMs);
    QVERIFY2(seat.state() == QLocalSocket::ConnectedState, qPrintable(westonLog()));
    QVERIFY(QFile::exists(runtime.filePath(socketName)));

    parkPointer();

    environment.insert("WAYLAND_DISPLAY", socketName);
    environment.insert("QT_QPA_PLATFORM", "wayland");
    startProgram(program);

    // The first paint: the ellipse's fill in the upper half, where the panel shows it at start.
    std::optional<Toplevel> window;
    std::optional<QRect> area;
    const auto painted = [&] {
        window = toplevel(program);
        if (!window)
            return false;
        area = measureClientArea(screenshot(), window->surface);
        if (!area)
            return false;
        client = area->topLeft();
        const QImage picture = grabClient();
        return !picture.isNull() && picture.pixel(device(panelPoint(212, 93))) == SkyBlue;
    };
    if (!QTest::qWaitFor(painted, WaitMs)) {
        screenshot().save(QDir::current().filePath("e2e-wayland-first-paint.png"));
        QFAIL("the window's panel did not show the scene (output in e2e-wayland-first-paint.png)");
    }

    if (const QString capture = qEnvironmentVariable("REGION_DEMO_E2E_CAPTURE"); !capture.isEmpty())
        QVERIFY(screenshot().save(capture));
}

void TestE2eWayland::cleanupTestCase()
{
    StopChild(program);
    seat.abort();
    StopChild(weston);
}

void TestE2eWayland::titleReachesCompositor()
{
    const auto window = toplevel(program);
    if (!window)
        QFAIL("the compositor lists no window of the program");
    QCOMPARE(window->title, QString::fromUtf8(Title));
}

// Qt's title bar, which the program draws itself here, shows the caption from its first letter.
// The window has no icon of its own on Wayland (the desktop takes the desktop entry's), which the
// bar would draw over the caption's start: the bar holds the greys of its face, letters and
// buttons, and not one pixel of the icon's colours.
void TestE2eWayland::captionStartsWhole()
{
    const auto window = toplevel(program);
    if (!window)
        QFAIL("the compositor lists no window of the program");
    const QImage picture = screenshot();
    const QRect bar(client.x(), window->surface.top() * scale, ClientWidth * scale,
                    client.y() - window->surface.top() * scale);
    QVERIFY2(!picture.isNull() && !bar.isEmpty() && picture.rect().contains(bar),
             "no title bar above the client area");
    int coloured = 0, letters = 0;
    QPoint first;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        for (int x = bar.left(); x <= bar.right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            const int spread = std::max({colour.red(), colour.green(), colour.blue()})
                - std::min({colour.red(), colour.green(), colour.blue()});
            if (spread > 32 && coloured++ == 0)
                first = QPoint(x, y) - bar.topLeft();
            letters += qGray(colour.rgb()) < 96 ? 1 : 0;
        }
    }
    if (coloured > 0 || letters == 0)
        picture.copy(bar).save(QDir::current().filePath("e2e-wayland-caption.png"));
    QVERIFY2(letters > 0, "the title bar shows no caption (bar in e2e-wayland-caption.png)");
    QVERIFY2(
        coloured == 0,
        qPrintable(QStringLiteral("the title bar holds %1 coloured pixels, the first at %2,%3: "
                                  "an icon over the caption? (bar in e2e-wayland-caption.png)")
                       .arg(coloured)
                       .arg(first.x())
                       .arg(first.y())));
}

// A Wayland desktop matches a window to its desktop entry by the app id, the entry's file name.
void TestE2eWayland::appIdIsDesktopEntryName()
{
    const QFileInfo entry(qEnvironmentVariable("REGION_DEMO_DESKTOP_FILE"));
    QVERIFY2(entry.exists(), "REGION_DEMO_DESKTOP_FILE must name packaging/region-demo.desktop");
    const auto window = toplevel(program);
    if (!window)
        QFAIL("the compositor lists no window of the program");
    QCOMPARE(window->appId, entry.completeBaseName());
}

void TestE2eWayland::keyboardFocusOnWindow()
{
    QTRY_VERIFY_WITH_TIMEOUT(toplevel(program).value_or(Toplevel()).focused, WaitMs);
}

void TestE2eWayland::clientArea()
{
    const auto window = toplevel(program);
    if (!window)
        QFAIL("the compositor lists no window of the program");
    const auto area = measureClientArea(screenshot(), window->surface);
    if (!area)
        QFAIL("no client area inside the window's surface on the screen");
    QCOMPARE(area->size(), QSize(ClientWidth, ClientHeight) * scale);
}

void TestE2eWayland::panelAtStart_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("face");
    QTest::addColumn<QRgb>("colour");

    QTest::newRow("panel top left") << panelPoint(0, 0) << false << White;
    QTest::newRow("panel bottom right")
        << panelPoint(PanelWidth - 1, PanelHeight - 1) << false << White;
    QTest::newRow("left half, off the centre lines") << panelPoint(60, 60) << false << White;
    QTest::newRow("below the ellipse, inside the rectangle")
        << panelPoint(212, 193) << false << White;
    QTest::newRow("ellipse, upper half") << panelPoint(212, 93) << false << SkyBlue;
    QTest::newRow("ellipse, lower half") << panelPoint(212, 143) << false << SkyBlue;
    QTest::newRow("left of the panel") << panelPoint(-1, 20) << true << QRgb();
    QTest::newRow("above the panel") << panelPoint(100, -1) << true << QRgb();
    QTest::newRow("below the panel") << panelPoint(100, PanelHeight) << true << QRgb();
}

void TestE2eWayland::panelAtStart()
{
    QFETCH(QPoint, point);
    QFETCH(bool, face);
    QFETCH(QRgb, colour);

    if (face) {
        const QRgb faceColour = grabClient().pixel(device({2, 2}));
        QVERIFY2(faceColour != White, "the form's face is white: the panel's edge cannot show");
        colour = faceColour;
    }
    QVERIFY(waitForPixels({{point, colour}}, QTest::currentDataTag()));
}

// The slider has the keyboard focus from the start: thirty steps to the right turn the fill 30
// degrees about the panel's centre, into a point below the ellipse that was white.
void TestE2eWayland::rightArrowTurnsTheFill()
{
    for (int step = 0; step < 30; ++step)
        key(KEY_RIGHT);
    QVERIFY(waitForPixels({{panelPoint(205, 180), SkyBlue}, {panelPoint(212, 193), White}},
                          "right-arrow"));
}

// Ticked, the box turns the outlines with the fill: the rectangle's bottom edge leaves its place.
void TestE2eWayland::clickOnCheckBoxTurnsTheOutlines()
{
    if (scale == 1)
        QVERIFY(waitForPixels({{panelPoint(212, 218), Black}}, "outline-before-check-box"));
    click({164 + 7, 45 + 8});
    QVERIFY(waitForPixels({{panelPoint(212, 218), White}}, "check-box"));
}

// SIGTERM, as a session's end or `kill` sends it, closes the window as its close box does. The
// case runs its own instance of the program, so that the close request below keeps one to close.
void TestE2eWayland::terminateSignalExitsWithZero()
{
    QProcess second;
    startProgram(second);
    if (QTest::currentTestFailed())
        return;
    second.terminate();
    QVERIFY(second.waitForFinished(WaitMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
}

// The compositor asks the window to close (xdg_toplevel.close), as a dock's or task switcher's
// close does; the program closes the window as its close box does and ends with 0.
void TestE2eWayland::closeRequestFromCompositorExitsWithZero()
{
    QCOMPARE(ask("close " + QByteArray::number(program.processId())), QByteArray("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eWayland)
#include "tst_e2e_wayland.moc"
