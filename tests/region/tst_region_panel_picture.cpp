// SPDX-License-Identifier: MIT
#include <QBackingStore>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>

#include "app/main_window.h"
#include "app/platform_facts.h"
#include "gdiplus/gdiplus.h"
#include "region/region_panel.h"
#include "tests/support/scene_oracle.h"
#include "vcl/controls_p.h"
#include "vcl/forms.h"

namespace {

// The render tool's picture of the same settings, or a null image with the reason.
QImage RenderWithTool(const SceneSettings& s, const QString& folder, QString& error)
{
    const QString output = folder + QStringLiteral("/tool.png");
    QStringList args{
        QStringLiteral("--combine"), QString::number(s.RegionCombine),
        QStringLiteral("--angle"),   QString::number(s.RotateAngle),
        QStringLiteral("--size"),    QStringLiteral("%1x%2").arg(s.Width).arg(s.Height),
        QStringLiteral("--scale"),   QString::number(s.Scale),
        QStringLiteral("--output"),  output};
    if (s.IsAllObject)
        args.append(QStringLiteral("--all-objects"));
    QProcess process;
    process.start(QStringLiteral(REGION_DEMO_RENDER), args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        error = QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QImage(output, "PNG").convertToFormat(QImage::Format_RGB32);
}

// Writes both pictures and a copy of the panel's with the differing pixels in red.
QString SaveMismatch(const SceneSettings& s, const QImage& panel, const QImage& tool)
{
    QImage diff = panel.copy();
    for (int j = 0; j < diff.height(); ++j)
        for (int i = 0; i < diff.width(); ++i)
            if (panel.pixel(i, j) != tool.pixel(i, j))
                diff.setPixel(i, j, qRgb(255, 0, 0));
    const QString diffPath = QDir::temp().filePath(QStringLiteral("region-panel-vs-tool-diff.png"));
    return SaveFailure(s, panel, QStringLiteral("panel")) + QLatin1Char('\n')
        + SaveFailure(s, tool, QStringLiteral("tool")) + QLatin1Char('\n')
        + (diff.save(diffPath) ? QStringLiteral("differing pixels in red on %1").arg(diffPath)
                               : QStringLiteral("could not write %1").arg(diffPath));
}

}  // namespace

class TestRegionPanelPicture : public QObject
{
    Q_OBJECT

    ULONG_PTR Token = 0;
    TMyPanel* Panel = nullptr;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowIsTheLayoutAtTheScreensScale();
    void panelMatchesTool_data();
    void panelMatchesTool();
};

// The window is made as the program makes it, so the panel comes with its real set-up.
void TestRegionPanelPicture::initTestCase()
{
    GdiplusStartupInput input;
    QCOMPARE(GdiplusStartup(&Token, &input, nullptr), Ok);
    Vcl::Application->Initialize();
    Vcl::Application->CreateForm(Form1);
    QVERIFY(Form1 != nullptr);
    for (int k = 0; k < Form1->ControlCount() && Panel == nullptr; ++k)
        Panel = dynamic_cast<TMyPanel*>(Form1->Controls(k));
    QVERIFY(Panel != nullptr);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(*Form1)));
}

void TestRegionPanelPicture::cleanupTestCase()
{
    Vcl::Application->DestroyComponents();
    Form1 = nullptr;
    Panel = nullptr;
    GdiplusShutdown(Token);
}

// The layout stays in logical pixels at any density, and the screen shows it that many times
// larger: at 200 % the client area of 334 x 421 is 668 x 842 device pixels, at 150 % it is
// 501 x 631.5, which the window system rounds either way.
void TestRegionPanelPicture::windowIsTheLayoutAtTheScreensScale()
{
    Form1->SetClientWidth(334);
    Form1->SetClientHeight(421);
    QWidget* window = Vcl::ControlWidget(*Form1);
    QWidget* panel = Vcl::ControlWidget(*Panel);
    QTRY_COMPARE(window->size(), QSize(334, 421));
    QCOMPARE(Panel->Width(), 324);
    QCOMPARE(Panel->Height(), 236);
    const qreal ratio = window->devicePixelRatioF();
    const qreal expected = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
        ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
        : 1.0;
    QCOMPARE(ratio, expected);
    QCOMPARE(panel->devicePixelRatioF(), ratio);

    // The window's backing store is the off-screen picture of the whole client area.
    window->repaint();
    QPaintDevice* store = window->backingStore()->paintDevice();
    QVERIFY(store != nullptr && store->devType() == QInternal::Image);
    const QSize device = static_cast<QImage*>(store)->size();
    QVERIFY2(std::abs(device.width() - 334 * ratio) <= 1
                 && std::abs(device.height() - 421 * ratio) <= 1,
             qPrintable(QStringLiteral("the client area is %1 x %2 device pixels at %3")
                            .arg(device.width())
                            .arg(device.height())
                            .arg(ratio)));
    // The 12-pixel font is 12 logical pixels: that many device pixels times the ratio.
    QCOMPARE(window->font().pixelSize(), 12);
}

void TestRegionPanelPicture::panelMatchesTool_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QSize>("client");
    const QSize layout(334, 421);
    QTest::newRow("ellipse at rest") << 0 << 0 << false << layout;
    QTest::newRow("xor turned whole") << 5 << 30 << true << layout;
    QTest::newRow("xor, region only turned") << 5 << 30 << false << layout;
    QTest::newRow("complement turned back") << 6 << -30 << false << layout;
    QTest::newRow("rectangle a full turn") << 1 << 360 << true << layout;
    QTest::newRow("intersect a full turn back") << 3 << -360 << false << layout;
    QTest::newRow("union in a larger window, odd size") << 2 << 45 << true << QSize(501, 400);
    QTest::newRow("exclude in a small window") << 4 << 90 << false << QSize(140, 260);
}

// The settings reach the panel through the window's own controls, as the user's would; the
// choice goes first because picking one sets the slider back to 0.
void TestRegionPanelPicture::panelMatchesTool()
{
    QFETCH(int, choice);
    QFETCH(int, angle);
    QFETCH(bool, all);
    QFETCH(QSize, client);

    Form1->SetClientWidth(client.width());
    Form1->SetClientHeight(client.height());
    Form1->RadioGroup1->SetItemIndex(choice);
    Form1->TrackBar1->SetPosition(angle);
    Form1->CheckBox1->SetChecked(all);
    QCOMPARE(Panel->RegionCombine(), choice);
    QCOMPARE(Panel->RotateAngle(), angle);
    QCOMPARE(Panel->IsAllObject(), all);
    QCOMPARE(Panel->Width(), client.width() - 10);
    QCOMPARE(Panel->Height(), client.height() - 185);

    // On a high-density screen the panel's picture holds device pixels, and the tool draws it
    // at the same scale.
    QWidget* widget = Vcl::ControlWidget(*Panel);
    const SceneSettings settings{
        Panel->Width(), Panel->Height(), angle, choice, all, widget->devicePixelRatioF()};
    const QImage panel = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(panel.size(), SceneOracle(settings).DeviceSize());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QImage tool = RenderWithTool(settings, dir.path(), error);
    QVERIFY2(!tool.isNull(), qPrintable(error));
    QCOMPARE(tool.size(), panel.size());
    if (panel != tool)
        QFAIL(qPrintable(Describe(settings) + QStringLiteral(": the panel and the tool differ\n")
                         + SaveMismatch(settings, panel, tool)));

    // What the window itself shows: the panel's place in the window's backing store holds the
    // same picture. Where that place falls between device pixels (5 logical pixels are 7.5 at
    // 150 %) the drawing starts on the device pixel where the panel's fill starts, and the last
    // column and row, which the panel may cover only in part, are left out.
    const QPointF at = QPointF(widget->mapTo(widget->window(), QPoint(0, 0))) * settings.Scale;
    const QPoint start(int(std::floor(at.x() + 0.5)), int(std::floor(at.y() + 0.5)));
    const QSize compared = at == at.toPoint() ? panel.size() : panel.size() - QSize(1, 1);
    widget->window()->repaint();
    const auto* store = static_cast<const QImage*>(widget->window()->backingStore()->paintDevice());
    const QImage shown = store->copy(QRect(start, compared)).convertToFormat(QImage::Format_RGB32);
    const QImage expected = panel.copy(QRect(QPoint(), compared));
    if (shown != expected)
        QFAIL(qPrintable(Describe(settings) + QStringLiteral(": the window shows another picture\n")
                         + SaveMismatch(settings, shown, expected)));

    const QStringList faults = SceneOracle(settings).Check(panel);
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QLatin1Char('\n')) + QLatin1Char('\n')
                         + SaveFailure(settings, panel, QStringLiteral("panel"))));
}

// The toolkit's application object makes Qt's own, so it comes before the test runs.
int main(int argc, char** argv)
{
    PassPlatformFacts();
    Vcl::TApplication application(argc, argv);
    TestRegionPanelPicture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_region_panel_picture.moc"
