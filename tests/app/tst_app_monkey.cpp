// SPDX-License-Identifier: MIT
// Throws a long seeded sequence of random input at the program's real window, through the
// window system's entry points as a user's keys, clicks, drags and resizes arrive, and checks
// after every event what must always hold: the panel mirrors the controls, the slider stays in
// its range, and no graphics object outlives the paint that made it. REGION_DEMO_MONKEY_SEED and
// REGION_DEMO_MONKEY_EVENTS repeat a run or lengthen it.

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "app/main_window.h"
#include "gdiplus/diagnostics.h"
#include "region/region_panel.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/app_test_main.h"
#include "vcl/controls_p.h"
#include "vcl/diagnostics.h"
#include "vcl/forms.h"

namespace {

constexpr int DefaultEvents = 100000;
constexpr int LargestSide = 4000;

// The controls' band above the panel at the stored size; clicks and drags land there often, so
// that most of them reach a control whatever size the window has.
constexpr QRect ControlsBand(0, 0, 334, 180);

struct Key {
    Qt::Key Code;
    Qt::KeyboardModifiers Modifiers;
    const char* Name;
};

// Shift+Tab arrives from the window system as Backtab with Shift held.
const std::array<Key, 11> Keys{{
    {Qt::Key_Tab, Qt::NoModifier, "Tab"},
    {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
    {Qt::Key_Left, Qt::NoModifier, "Left"},
    {Qt::Key_Right, Qt::NoModifier, "Right"},
    {Qt::Key_Up, Qt::NoModifier, "Up"},
    {Qt::Key_Down, Qt::NoModifier, "Down"},
    {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},
    {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
    {Qt::Key_Home, Qt::NoModifier, "Home"},
    {Qt::Key_End, Qt::NoModifier, "End"},
    {Qt::Key_Space, Qt::NoModifier, "Space"},
}};

}  // namespace

class TestAppMonkey : public QObject
{
    Q_OBJECT

private slots:
    void randomInputKeepsTheInvariants();
};

void TestAppMonkey::randomInputKeepsTheInvariants()
{
    const std::uint64_t seed = qEnvironmentVariableIsSet("REGION_DEMO_MONKEY_SEED")
        ? qEnvironmentVariable("REGION_DEMO_MONKEY_SEED").toULongLong()
        : (std::uint64_t(std::random_device{}()) << 32) | std::random_device{}();
    const int events = qEnvironmentVariableIsSet("REGION_DEMO_MONKEY_EVENTS")
        ? qEnvironmentVariableIntValue("REGION_DEMO_MONKEY_EVENTS")
        : DefaultEvents;
    qInfo("seed %llu, %d events (REGION_DEMO_MONKEY_SEED=%llu repeats this run)",
          static_cast<unsigned long long>(seed), events, static_cast<unsigned long long>(seed));
    std::mt19937_64 random(seed);
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    TForm1* form = nullptr;
    Vcl::Application->CreateForm(form);
    TMyPanel* panel = FindPanel(form);
    QVERIFY(panel != nullptr);
    QWidget* window = Vcl::ControlWidget(*form);
    auto* slider = static_cast<QSlider*>(Vcl::ControlWidget(*form->TrackBar1));
    int paints = 0;
    int objectsInPaints = 0;
    Vcl::SetPaintObserver([&](Vcl::TCustomControl* control, const QRegion&) {
        if (control != panel)
            return;
        ++paints;
        objectsInPaints += GdiplusLiveObjects().Total();  // the paint step has returned
    });
    form->Show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWindow* handle = window->windowHandle();

    // A side of a new size: small ones most often, since most paints then stay cheap, and the
    // extremes 0 and 4000 now and then.
    const auto side = [&] {
        switch (uniform(0, 19)) {
        case 0: return 0;
        case 1: return LargestSide;
        case 2:
        case 3:
        case 4: return uniform(0, LargestSide);
        default: return uniform(0, 700);
        }
    };
    // A point of the window, often in the controls' band; a drag that leaves the window is
    // reported at its edge. The window system's window is the input's target: a form with a side
    // of 0 has none of that size, and Qt leaves the window as it was.
    const auto point = [&] {
        const QRect area = uniform(0, 1) == 0 ? ControlsBand : QRect(QPoint(), handle->size());
        const QPoint at(uniform(area.left(), area.right()), uniform(area.top(), area.bottom()));
        return QPoint(std::clamp(at.x(), 0, std::max(handle->width() - 1, 0)),
                      std::clamp(at.y(), 0, std::max(handle->height() - 1, 0)));
    };

    QString event;
    int keys = 0, clicks = 0, drags = 0, resizes = 0;
    // How often each setting changed, and the slider's farthest positions: what the input reached.
    int angleChanges = 0, choiceChanges = 0, boxChanges = 0;
    int lowest = 0, highest = 0;
    int lastAngle = panel->RotateAngle(), lastChoice = panel->RegionCombine();
    bool lastBox = panel->IsAllObject();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < events; ++i) {
        const int kind = uniform(0, 99);
        if (kind < 55) {
            const Key& key = Keys[std::size_t(uniform(0, int(Keys.size()) - 1))];
            event = QString::fromLatin1(key.Name);
            QTest::keyClick(handle, key.Code, key.Modifiers);
            ++keys;
        } else if (kind < 77) {
            const QPoint at = point();
            event = QStringLiteral("click at %1,%2").arg(at.x()).arg(at.y());
            QTest::mouseClick(handle, Qt::LeftButton, {}, at);
            ++clicks;
        } else if (kind < 97) {
            const QPoint from = point();
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            const int steps = uniform(1, 6);
            QPoint to = from;
            for (int step = 0; step < steps; ++step) {
                to = point();
                QTest::mouseMove(handle, to);
            }
            QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
            event = QStringLiteral("drag from %1,%2 in %3 steps to %4,%5")
                        .arg(from.x())
                        .arg(from.y())
                        .arg(steps)
                        .arg(to.x())
                        .arg(to.y());
            ++drags;
        } else {
            const QSize size(side(), side());
            event = QStringLiteral("resize to %1x%2").arg(size.width()).arg(size.height());
            window->resize(size);
            ++resizes;
        }
        QCoreApplication::processEvents();

        const int position = form->TrackBar1->Position();
        QString broken;
        if (panel->RotateAngle() != position)
            broken = QStringLiteral("RotateAngle %1, slider at %2")
                         .arg(panel->RotateAngle())
                         .arg(position);
        else if (panel->RegionCombine() != form->RadioGroup1->ItemIndex())
            broken = QStringLiteral("RegionCombine %1, choice %2")
                         .arg(panel->RegionCombine())
                         .arg(form->RadioGroup1->ItemIndex());
        else if (panel->IsAllObject() != form->CheckBox1->Checked())
            broken = QStringLiteral("IsAllObject %1, box %2")
                         .arg(panel->IsAllObject())
                         .arg(form->CheckBox1->Checked());
        else if (position < -360 || position > 360 || slider->value() != position)
            broken = QStringLiteral("slider at %1, showing %2").arg(position).arg(slider->value());
        else if (GdiplusLiveObjects().Total() != 0)
            broken = QStringLiteral("%1 graphics objects alive").arg(GdiplusLiveObjects().Total());
        else if (objectsInPaints != 0)
            broken = QStringLiteral("graphics objects alive at the end of a paint");
        else if (QApplication::activeModalWidget() != nullptr)
            broken = QStringLiteral("a message box opened");
        if (!broken.isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("seed %1, event %2 (%3): %4").arg(seed).arg(i).arg(event, broken)));

        angleChanges += panel->RotateAngle() != lastAngle ? 1 : 0;
        choiceChanges += panel->RegionCombine() != lastChoice ? 1 : 0;
        boxChanges += panel->IsAllObject() != lastBox ? 1 : 0;
        lastAngle = panel->RotateAngle();
        lastChoice = panel->RegionCombine();
        lastBox = panel->IsAllObject();
        lowest = std::min(lowest, position);
        highest = std::max(highest, position);
    }
    qInfo("%d events (%d keys, %d clicks, %d drags, %d resizes) and %d paints in %lld ms", events,
          keys, clicks, drags, resizes, paints, static_cast<long long>(timer.elapsed()));
    qInfo("the angle changed %d times, within %d..%d; the choice %d times; the box %d times",
          angleChanges, lowest, highest, choiceChanges, boxChanges);
    // A long run that left a setting untouched did not reach the window.
    if (events >= DefaultEvents) {
        QVERIFY(angleChanges > 0 && lowest == -360 && highest == 360);
        QVERIFY(choiceChanges > 0);
        QVERIFY(boxChanges > 0);
    }
    Vcl::SetPaintObserver(nullptr);
    Vcl::FreeComponent(form);
}

APP_TEST_MAIN(TestAppMonkey)

#include "tst_app_monkey.moc"
