// SPDX-License-Identifier: MIT
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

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

    const SceneSettings settings{Panel->Width(), Panel->Height(), angle, choice, all};
    const QImage panel =
        Vcl::ControlWidget(*Panel)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(panel.size(), QSize(settings.Width, settings.Height));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QImage tool = RenderWithTool(settings, dir.path(), error);
    QVERIFY2(!tool.isNull(), qPrintable(error));
    QCOMPARE(tool.size(), panel.size());
    if (panel != tool)
        QFAIL(qPrintable(Describe(settings) + QStringLiteral(": the panel and the tool differ\n")
                         + SaveMismatch(settings, panel, tool)));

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
