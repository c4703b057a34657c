// SPDX-License-Identifier: MIT
#include "app/main_window.h"
#include "app/platform_facts.h"
#include "gdiplus/gdiplus.h"
#include "region/region_panel.h"
#include "vcl/controls_p.h"
#include "vcl/diagnostics.h"
#include "vcl/forms.h"

#include <QRadioButton>
#include <QRegion>
#include <QSlider>
#include <QTest>

#include <vector>

// Repaint requests are merged until the next paint, so the panel never paints more often than
// its settings change, and a handler that writes two settings costs one paint. Checked on the
// real window, driven through its Qt widgets.
class TestPaintCoalescing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dragAcrossEveryPosition_data();
    void dragAcrossEveryPosition();
    void choiceWithSliderAwayPaintsOnce_data();
    void choiceWithSliderAwayPaintsOnce();

private:
    // What one paint of the panel showed.
    struct Shown {
        int RotateAngle;
        int RegionCombine;
    };

    QSlider* Slider() const;
    QRadioButton* Choice(const QString& caption) const;
    // Handles every event that is waiting, the paints that they ask for included.
    static void Drain();

    TMyPanel* Panel = nullptr;
    std::vector<Shown> Paints;
};

QSlider* TestPaintCoalescing::Slider() const
{
    QWidget* widget = Vcl::ControlWidget(*Form1->TrackBar1);
    if (auto* slider = qobject_cast<QSlider*>(widget))
        return slider;
    return widget->findChild<QSlider*>();
}

QRadioButton* TestPaintCoalescing::Choice(const QString& caption) const
{
    const auto buttons = Vcl::ControlWidget(*Form1->RadioGroup1)->findChildren<QRadioButton*>();
    for (QRadioButton* button : buttons)
        if (button->text() == caption)
            return button;
    return nullptr;
}

void TestPaintCoalescing::Drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void TestPaintCoalescing::init()
{
    Vcl::Application->CreateForm(Form1);
    Panel = nullptr;
    for (int i = 0; i < Form1->ComponentCount() && Panel == nullptr; ++i)
        Panel = dynamic_cast<TMyPanel*>(Form1->Components(i));
    QVERIFY(Panel != nullptr);

    Paints.clear();
    Vcl::SetPaintObserver([this](Vcl::TCustomControl* control, const QRegion&) {
        if (control == Panel)
            Paints.push_back({Panel->RotateAngle(), Panel->RegionCombine()});
    });
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Vcl::ControlWidget(*Form1)->window()));
    QTRY_VERIFY(!Paints.empty());
    Drain();
    QVERIFY(Slider() != nullptr);
    Paints.clear();
}

void TestPaintCoalescing::cleanup()
{
    Vcl::SetPaintObserver({});
    delete Form1;
    Form1 = nullptr;
    Panel = nullptr;
}

void TestPaintCoalescing::dragAcrossEveryPosition_data()
{
    QTest::addColumn<bool>("loopBetweenSteps");
    QTest::newRow("the event loop runs after every step") << true;
    QTest::newRow("all steps before the event loop runs") << false;
}

// The thumb is held down and moved across every position from -360 to 360, as a mouse drag
// moves it: 721 changes, since the slider starts at 0.
void TestPaintCoalescing::dragAcrossEveryPosition()
{
    QFETCH(bool, loopBetweenSteps);
    QSlider* slider = Slider();
    int changes = 0;
    connect(slider, &QSlider::valueChanged, this, [&changes] { ++changes; });

    slider->setSliderDown(true);
    for (int position = -360; position <= 360; ++position) {
        slider->setSliderPosition(position);
        if (loopBetweenSteps)
            QCoreApplication::processEvents();
    }
    slider->setSliderDown(false);
    QCOMPARE(slider->value(), 360);
    QCOMPARE(changes, 721);
    QCOMPARE(Panel->RotateAngle(), 360);

    QTRY_VERIFY(!Paints.empty() && Paints.back().RotateAngle == 360);
    Drain();
    QVERIFY2(
        int(Paints.size()) <= changes,
        qPrintable(QStringLiteral("%1 paints for %2 changes").arg(Paints.size()).arg(changes)));
    if (!loopBetweenSteps)
        QCOMPARE(int(Paints.size()), 1);
    QCOMPARE(Paints.back().RotateAngle, 360);
}

void TestPaintCoalescing::choiceWithSliderAwayPaintsOnce_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("combine");
    QTest::newRow("slider at 30, then Union") << 30 << "Union" << 2;
    QTest::newRow("slider at the left end, then Complement") << -360 << "Complement" << 6;
    QTest::newRow("slider at the right end, then Xor_") << 360 << "Xor_" << 5;
    QTest::newRow("slider one step away, then Intersect") << 1 << "Intersect" << 3;
}

// The choice's handler sets the slider back to 0, which writes the angle at once, then writes
// the choice: two writes, one paint that shows both.
void TestPaintCoalescing::choiceWithSliderAwayPaintsOnce()
{
    QFETCH(int, angle);
    QFETCH(QString, caption);
    QFETCH(int, combine);

    QSlider* slider = Slider();
    slider->setValue(angle);
    QCOMPARE(Panel->RotateAngle(), angle);
    QTRY_VERIFY(!Paints.empty() && Paints.back().RotateAngle == angle);
    Drain();
    Paints.clear();

    QRadioButton* button = Choice(caption);
    QVERIFY2(button != nullptr, qPrintable(caption));
    // On the round indicator: a radio button takes clicks only over its indicator and text.
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->height() / 2, button->height() / 2));
    QCOMPARE(slider->value(), 0);
    QCOMPARE(Panel->RotateAngle(), 0);
    QCOMPARE(Panel->RegionCombine(), combine);

    QTRY_VERIFY(!Paints.empty());
    Drain();
    QCOMPARE(int(Paints.size()), 1);
    QCOMPARE(Paints.front().RotateAngle, 0);
    QCOMPARE(Paints.front().RegionCombine, combine);
}

// The program's own order: the application object first, GDI+ before any window, the windows
// destroyed before GDI+ shuts down.
int main(int argc, char* argv[])
{
    PassPlatformFacts();
    Vcl::TApplication application(argc, argv);
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    GdiplusStartup(&token, &input, nullptr);

    TestPaintCoalescing test;
    const int result = QTest::qExec(&test, argc, argv);

    Vcl::Application->DestroyComponents();
    GdiplusShutdown(token);
    return result;
}

#include "tst_paint_coalescing.moc"
