// SPDX-License-Identifier: MIT
// Drives the real region-demo on its own Xvfb server with openbox as window manager, through
// nothing but the X protocol: window properties, pixels read back from the server, and input
// injected with XTest. The cases run in declaration order against one running program.
//
// REGION_DEMO_E2E_DPI sets the desktop's Xft.dpi: 96 unless given, or 144 or 192, for which Qt
// scales the window by 1.5 or 2; the screen holds the window up to that. Every place below is a
// logical pixel of the window and is read or clicked at the device pixel under its centre, which
// lies wholly inside that logical pixel at these ratios.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "tests/e2e/e2e_window.h"
#include "tests/support/child_process.h"
#include "tests/support/x_desktop.h"

// Last: Xlib's macros clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int WaitMs = XDesktop::WaitMs;  // also for every wait on the program

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;

// The logical pixel's device pixel: the one under its centre.
QPoint devicePoint(QPoint logical, double ratio)
{
    return {int(std::floor((logical.x() + 0.5) * ratio)),
            int(std::floor((logical.y() + 0.5) * ratio))};
}

// Motif window-manager hints as Qt's xcb plugin writes them: flags, functions, decorations.
constexpr unsigned long MwmHintsFunctions = 1;
constexpr unsigned long MwmHintsDecorations = 2;
constexpr unsigned long MwmAll = 1;  // in either field: everything except the bits listed
constexpr unsigned long MwmFuncResize = 2;
constexpr unsigned long MwmFuncMinimize = 8;
constexpr unsigned long MwmFuncMaximize = 16;
constexpr unsigned long MwmFuncClose = 32;
constexpr unsigned long MwmDecorMinimize = 32;
constexpr unsigned long MwmDecorMaximize = 64;

}  // namespace

class TestE2e : public QObject
{
    Q_OBJECT

    XDesktop desktop;
    QProcess program;
    Display* display = nullptr;
    Window root = 0;
    Window client = 0;
    int dpi = 96;
    double ratio = 1;

    Atom atom(const char* name) { return desktop.Intern(name); }

    template <typename T>
    std::vector<T> property(Window window, const char* name, Atom type)
    {
        return desktop.Property<T>(window, name, type);
    }

    // The window manager's frame: the client's ancestor just below the root.
    Window frame()
    {
        Window window = client;
        for (;;) {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
                return window;
            if (children != nullptr)
                XFree(children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
    }

    QRect rootGeometry(Window window) { return desktop.RootGeometry(window); }

    QImage grab(const QRect& onRoot)
    {
        XImage* image = XGetImage(display, root, onRoot.x(), onRoot.y(), onRoot.width(),
                                  onRoot.height(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        QImage picture(onRoot.size(), QImage::Format_RGB32);
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift;
            }
            return int(((pixel >> shift) & mask) * 255 / (mask != 0 ? mask : 1));
        };
        for (int y = 0; y < onRoot.height(); ++y) {
            for (int x = 0; x < onRoot.width(); ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                picture.setPixel(x, y,
                                 qRgb(channel(pixel, image->red_mask),
                                      channel(pixel, image->green_mask),
                                      channel(pixel, image->blue_mask)));
            }
        }
        XDestroyImage(image);
        return picture;
    }

    QImage grabClient() { return grab(rootGeometry(client)); }
    QImage grabFramed()
    {
        return grab(rootGeometry(frame()).intersected(QRect(0, 0, ScreenWidth, ScreenHeight)));
    }

    // Scaled by a ratio above 1, an edge falls where its rounding puts it: a logical pixel on a
    // one-pixel line or at the panel's border may carry its colour one device pixel away in any
    // direction. At ratio 1 every pixel is exact.
    struct Sample {
        QPoint point;  // logical, in the client area
        QRgb colour;
        bool edge = false;
    };

    std::optional<QPoint> mismatch(const QImage& picture, const Sample& sample)
    {
        const QPoint centre = devicePoint(sample.point, ratio);
        if (!picture.rect().contains(centre))
            return centre;
        const int slack = sample.edge && ratio != 1 ? 1 : 0;
        for (int y = centre.y() - slack; y <= centre.y() + slack; ++y)
            for (int x = centre.x() - slack; x <= centre.x() + slack; ++x)
                if (picture.rect().contains(x, y) && picture.pixel(x, y) == sample.colour)
                    return std::nullopt;
        return centre;
    }

    // Pixels are compared exactly: the scene's fill and the panel's white are flat colours on a
    // 24-bit TrueColor screen. A mismatch leaves the framed window's picture in the working folder.
    bool waitForPixels(const std::vector<Sample>& expected, const char* name)
    {
        const auto matches = [&] {
            const QImage picture = grabClient();
            for (const Sample& sample : expected)
                if (picture.isNull() || mismatch(picture, sample))
                    return false;
            return true;
        };
        if (QTest::qWaitFor(matches, WaitMs))
            return true;
        const QImage picture = grabClient();
        const QString failure = QDir::current().filePath(
            QStringLiteral("e2e%1-%2.png")
                .arg(dpi == 96 ? QString() : QStringLiteral("-dpi%1").arg(dpi), name));
        grabFramed().save(failure);
        for (const Sample& sample : expected) {
            if (picture.isNull())
                break;
            if (const auto at = mismatch(picture, sample))
                qWarning("logical pixel %d,%d (device %d,%d) is #%06x, expected #%06x%s (picture "
                         "in %s)",
                         sample.point.x(), sample.point.y(), at->x(), at->y(),
                         picture.rect().contains(*at) ? picture.pixel(*at) & 0xFFFFFF : 0,
                         sample.colour & 0xFFFFFF, sample.edge ? " near it" : "",
                         qPrintable(failure));
        }
        return false;
    }

    void click(QPoint inClient)
    {
        const QPoint at = desktop.ToRoot(client, devicePoint(inClient, ratio));
        XTestFakeMotionEvent(display, DefaultScreen(display), at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    void pressKey(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void title();
    void clientArea();
    void centredOnScreen();
    void windowManagerOffers_data();
    void windowManagerOffers();
    void desktopEntryMatchesWindowClass();
    void iconInAllSizes();
    void panelAtStart_data();
    void panelAtStart();
    void rightArrowTurnsTheFill();
    void checkBoxTurnsTheOutlines();
    void unionClickResetsAngleAndFills();
    void closeThroughWindowManagerExitsWithZero();
};

void TestE2e::initTestCase()
{
    const QString programPath = qEnvironmentVariable("REGION_DEMO");
    QVERIFY2(QFile::exists(programPath), "REGION_DEMO must name the built region-demo");
    if (const QString given = qEnvironmentVariable("REGION_DEMO_E2E_DPI"); !given.isEmpty()) {
        bool number = false;
        dpi = given.toInt(&number);
        QVERIFY2(number && (dpi == 96 || dpi == 144 || dpi == 192),
                 "REGION_DEMO_E2E_DPI must be 96, 144 or 192");
    }
    ratio = dpi / 96.0;
    // The desktop's density, as a session sets it: in the server's resources.
    const QString failure = desktop.Start(ScreenWidth, ScreenHeight,
                                          QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    display = desktop.Connection();
    root = desktop.Root();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    QVERIFY2(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor),
             "the X server lacks the XTest extension");
    const auto resources = property<char>(root, "RESOURCE_MANAGER", XA_STRING);
    QVERIFY2(QByteArray(resources.data(), qsizetype(resources.size()))
                 .contains(QStringLiteral("Xft.dpi:\t%1\n").arg(dpi).toLatin1()),
             "xrdb left Xft.dpi unset");

    QProcessEnvironment environment = desktop.Environment();
    // The density comes from the server's resources alone; nothing of the caller's may scale or
    // round it.
    for (const char* scaling :
         {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"})
        environment.remove(scaling);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessChannelMode(QProcess::ForwardedChannels);  // its warnings belong in the log
    StartChild(program, programPath, {}, environment);
    QVERIFY2(program.waitForStarted(WaitMs), qPrintable(program.errorString()));
    const std::optional<XWindow> window = desktop.WaitForWindowOf(program);
    if (!window)
        QFAIL("the program's window did not appear");
    client = *window;
    QTRY_VERIFY_WITH_TIMEOUT(desktop.IsActive(client), WaitMs);
    QVERIFY(waitForPixels({{panelPoint(212, 93), SkyBlue}}, "first-paint"));

    if (const QString capture = qEnvironmentVariable("REGION_DEMO_E2E_CAPTURE"); !capture.isEmpty())
        QVERIFY(grabFramed().save(capture));
}

void TestE2e::cleanupTestCase()
{
    StopChild(program);
}

void TestE2e::title()
{
    const auto name = property<char>(client, "_NET_WM_NAME", atom("UTF8_STRING"));
    QCOMPARE(QString::fromUtf8(name.data(), qsizetype(name.size())), QString::fromUtf8(Title));
}

// Scaled, the client area is the logical size times the ratio, rounded as Qt rounds it
// (tst_e2e_scales tries more scales).
void TestE2e::clientArea()
{
    const QSize size = rootGeometry(client).size();
    const QSize expected = QSize(ClientWidth, ClientHeight) * ratio;
    if (size == expected)
        return;
    QFAIL(qPrintable(QStringLiteral("client area %1x%2, expected %3x%4 at %5 dpi")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(expected.width())
                         .arg(expected.height())
                         .arg(dpi)));
}

// The window is centred as a whole, frame and title bar included, the way the platform centres
// a form: the frame's centre lies on the screen's centre, to the half pixel that an odd size
// leaves. Centring the client area alone would put it 12 px lower under openbox's title bar. The
// window manager places the frame after the map, so the place is awaited.
void TestE2e::centredOnScreen()
{
    const auto centred = [&] {
        const QPointF offset =
            QRectF(rootGeometry(frame())).center() - QPointF(ScreenWidth / 2.0, ScreenHeight / 2.0);
        return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
    };
    if (QTest::qWaitFor(centred, WaitMs))
        return;
    const QRect outer = rootGeometry(frame());
    QFAIL(qPrintable(QStringLiteral("frame %1,%2 %3x%4 on a %5x%6 screen")
                         .arg(outer.x())
                         .arg(outer.y())
                         .arg(outer.width())
                         .arg(outer.height())
                         .arg(ScreenWidth)
                         .arg(ScreenHeight)));
}

// The Motif hints are what tells every X window manager which buttons and functions the window
// has. Openbox keeps its minimise and maximise buttons whatever the hints say, so its allowed
// actions are checked only for what the window does offer.
void TestE2e::windowManagerOffers_data()
{
    QTest::addColumn<unsigned long>("function");
    QTest::addColumn<unsigned long>("decoration");
    QTest::addColumn<QByteArray>("allowedAction");
    QTest::addColumn<bool>("offered");

    QTest::newRow("close offered")
        << MwmFuncClose << 0UL << QByteArray("_NET_WM_ACTION_CLOSE") << true;
    QTest::newRow("resize offered")
        << MwmFuncResize << 0UL << QByteArray("_NET_WM_ACTION_RESIZE") << true;
    QTest::newRow("minimise withheld")
        << MwmFuncMinimize << MwmDecorMinimize << QByteArray() << false;
    QTest::newRow("maximise withheld")
        << MwmFuncMaximize << MwmDecorMaximize << QByteArray() << false;
}

void TestE2e::windowManagerOffers()
{
    QFETCH(unsigned long, function);
    QFETCH(unsigned long, decoration);
    QFETCH(QByteArray, allowedAction);
    QFETCH(bool, offered);

    const auto hints = property<unsigned long>(client, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
    QVERIFY2(hints.size() >= 3, "the window carries no Motif hints");
    const auto has = [&](unsigned long flag, unsigned long field, unsigned long bit) {
        if ((hints[0] & flag) == 0)
            return true;  // field not given: the window manager's default, everything
        return (field & MwmAll) != 0 ? (field & bit) == 0 : (field & bit) != 0;
    };
    QCOMPARE(has(MwmHintsFunctions, hints[1], function), offered);
    if (decoration != 0)
        QCOMPARE(has(MwmHintsDecorations, hints[2], decoration), offered);

    if (!allowedAction.isEmpty()) {
        const auto actions = property<Atom>(client, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
        const bool allowed =
            std::find(actions.begin(), actions.end(), atom(allowedAction.constData()))
            != actions.end();
        QCOMPARE(allowed, offered);
    }
}

// A taskbar groups the window under the program's desktop entry by the class part of WM_CLASS.
void TestE2e::desktopEntryMatchesWindowClass()
{
    QFile entry(qEnvironmentVariable("REGION_DEMO_DESKTOP_FILE"));
    QVERIFY2(entry.open(QIODevice::ReadOnly | QIODevice::Text),
             "REGION_DEMO_DESKTOP_FILE must name packaging/region-demo.desktop");
    QString startupClass;
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("StartupWMClass="))
            startupClass = QString::fromUtf8(line.mid(int(sizeof "StartupWMClass=") - 1)).trimmed();
    QVERIFY(!startupClass.isEmpty());

    const auto wmClass = property<char>(client, "WM_CLASS", XA_STRING);
    const QList<QByteArray> parts =
        QByteArray(wmClass.data(), qsizetype(wmClass.size())).split('\0');
    QVERIFY2(parts.size() >= 2, "the window carries no WM_CLASS");
    QCOMPARE(QString::fromLatin1(parts[1]), startupClass);
}

// Qt gives the window manager each picture at the device size of its logical one; the largest is
// never enlarged.
void TestE2e::iconInAllSizes()
{
    const auto icon = property<unsigned long>(client, "_NET_WM_ICON", XA_CARDINAL);
    std::set<std::pair<unsigned long, unsigned long>> sizes;
    for (size_t i = 0; i + 2 <= icon.size();) {
        const unsigned long width = icon[i], height = icon[i + 1];
        sizes.insert({width, height});
        i += 2 + width * height;
    }
    std::set<std::pair<unsigned long, unsigned long>> expected;
    for (const int logical : {16, 24, 32, 48, 256}) {
        const auto side = std::min(256UL, static_cast<unsigned long>(std::lround(logical * ratio)));
        expected.insert({side, side});
    }
    QCOMPARE(sizes, expected);
}

// Points of the client area at start: angle 0, the ellipse alone, the box clear. The face colour
// is whatever the desktop style gives; it is read where the form shows nothing but its face. The
// panel's edges and the outlines are judged near an edge, the points well inside shapes exactly.
void TestE2e::panelAtStart_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("face");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<bool>("edge");

    QTest::newRow("panel top left") << panelPoint(0, 0) << false << White << true;
    QTest::newRow("panel top right") << panelPoint(PanelWidth - 1, 0) << false << White << true;
    QTest::newRow("panel bottom left") << panelPoint(0, PanelHeight - 1) << false << White << true;
    QTest::newRow("panel bottom right")
        << panelPoint(PanelWidth - 1, PanelHeight - 1) << false << White << true;
    QTest::newRow("left half, off the centre lines")
        << panelPoint(60, 60) << false << White << false;
    QTest::newRow("below the ellipse, inside the rectangle")
        << panelPoint(212, 193) << false << White << false;
    QTest::newRow("ellipse, upper half") << panelPoint(212, 93) << false << SkyBlue << false;
    QTest::newRow("ellipse, lower half") << panelPoint(212, 143) << false << SkyBlue << false;
    QTest::newRow("rectangle's bottom outline") << panelPoint(212, 218) << false << Black << true;
    QTest::newRow("left of the panel") << panelPoint(-1, 20) << true << QRgb() << true;
    QTest::newRow("right of the panel") << panelPoint(PanelWidth, 20) << true << QRgb() << true;
    QTest::newRow("above the panel") << panelPoint(100, -1) << true << QRgb() << true;
    QTest::newRow("below the panel") << panelPoint(100, PanelHeight) << true << QRgb() << true;
}

void TestE2e::panelAtStart()
{
    QFETCH(QPoint, point);
    QFETCH(bool, face);
    QFETCH(QRgb, colour);
    QFETCH(bool, edge);

    if (face) {
        const QRgb faceColour = grabClient().pixel(devicePoint({2, 2}, ratio));
        QVERIFY2(faceColour != White, "the form's face is white: the panel's edge cannot show");
        colour = faceColour;
    }
    QVERIFY(waitForPixels({{point, colour, edge}}, QTest::currentDataTag()));
}

// The slider has the focus from the start; thirty steps to the right turn the fill 30 degrees
// clockwise about the panel's centre, into a point below the ellipse that was white, while the
// outlines stay where they were.
void TestE2e::rightArrowTurnsTheFill()
{
    for (int step = 0; step < 30; ++step)
        pressKey(XK_Right);
    QVERIFY(waitForPixels({{panelPoint(205, 180), SkyBlue}, {panelPoint(212, 218), Black, true}},
                          "right-arrow"));
}

// Ticked, the box turns the outlines with the fill: with the slider away from 0 the rectangle's
// bottom edge leaves its place, whichever way it turned.
void TestE2e::checkBoxTurnsTheOutlines()
{
    click({164 + 7, 45 + 8});
    QVERIFY(waitForPixels({{panelPoint(212, 218), White}}, "check-box"));
}

// "Union" is the third of seven buttons spread evenly over the group below its caption. Choosing
// it puts the slider back to 0, and only the union fills both halves of the ellipse and the
// rectangle below it.
void TestE2e::unionClickResetsAngleAndFills()
{
    const int captionBand = 14;
    const double rowHeight = (135.0 - captionBand - 4) / 7;
    click({19 + 30, 42 + captionBand + int(2.5 * rowHeight)});
    QVERIFY(waitForPixels({{panelPoint(212, 93), SkyBlue},
                           {panelPoint(212, 143), SkyBlue},
                           {panelPoint(212, 193), SkyBlue},
                           {panelPoint(205, 180), SkyBlue},
                           {panelPoint(212, 218), Black, true}},
                          "union"));
}

// _NET_CLOSE_WINDOW asks openbox to close the window as its close button does: openbox sends the
// program WM_DELETE_WINDOW.
void TestE2e::closeThroughWindowManagerExitsWithZero()
{
    desktop.AskManager(client, "_NET_CLOSE_WINDOW", {CurrentTime, 2});  // source: a tool

    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2e)
#include "tst_e2e.moc"
