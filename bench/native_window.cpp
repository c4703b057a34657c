// SPDX-License-Identifier: MIT
// region-demo's window written directly with Qt Widgets, as a Qt programmer would write it
// without our toolkit and graphics layers: the yardstick for region-demo's start-up time,
// memory and the time from a key press to the changed picture (startup.sh). Same client size,
// caption, icon, controls, texts, places, font and behaviour; the panel paints the scene with
// QPainterPath's set operations.

#include "bench/peer_scenes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <array>
#include <vector>

namespace {

// The white panel in the lower part of the window that shows the region scene.
class ScenePanel final : public QWidget
{
public:
    using QWidget::QWidget;

    void SetRotateAngle(int angle) { Change(scene_.RotateAngle, angle); }
    void SetRegionCombine(int choice) { Change(scene_.RegionCombine, choice); }
    void SetIsAllObject(bool all) { Change(scene_.IsAllObject, all); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        scene_.Width = width();
        scene_.Height = height();
        PaintQPainterScene(painter, scene_);
    }

private:
    template <typename T>
    void Change(T& setting, T value)
    {
        if (setting == value)
            return;
        setting = value;
        update();
    }

    TRegionScene scene_;
};

// The frame of the combine choices, one column of radio buttons sharing its inside evenly.
class ChoiceBox final : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

    QRadioButton* AddChoice(const QString& text)
    {
        auto* button = new QRadioButton(text, this);
        buttons_.push_back(button);
        return button;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QGroupBox::resizeEvent(event);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        const QRect area =
            style()
                ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this)
                .adjusted(4, 0, -4, -2);
        const int count = static_cast<int>(buttons_.size());
        const int row = area.height() / count;
        const int top = area.top() + (area.height() % count) / 2;
        for (int i = 0; i < count; ++i)
            buttons_[static_cast<std::size_t>(i)]->setGeometry(area.left(), top + i * row,
                                                               area.width(), row);
    }

private:
    std::vector<QRadioButton*> buttons_;
};

// The main window; the panel keeps its margins as the window's size changes.
class RegionWindow final : public QWidget
{
public:
    using QWidget::QWidget;

    QWidget* Panel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (Panel != nullptr)
            Panel->setGeometry(5, 180, width() - 10, height() - 185);
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("region-demo"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/region-demo-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    RegionWindow window(nullptr,
                        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("GDI+  リージョンの結合とリージョンの回転"));
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    window.setFont(font);

    auto* slider = new QSlider(Qt::Horizontal, &window);
    slider->setGeometry(9, 8, 317, 26);
    slider->setRange(-360, 360);

    auto* choices = new ChoiceBox(QStringLiteral("リージョン"), &window);
    auto* group = new QButtonGroup(choices);
    const std::array<const char*, 7> names{"楕円",    "矩形", "Union",     "Intersect",
                                           "Exclude", "Xor_", "Complement"};
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        group->addButton(choices->AddChoice(QString::fromUtf8(names[static_cast<std::size_t>(i)])),
                         i);
    group->button(0)->setChecked(true);
    choices->setGeometry(19, 42, 130, 135);

    auto* turnAll = new QCheckBox(QStringLiteral("オブジェクト全体を回転"), &window);
    turnAll->setGeometry(164, 45, 150, 17);

    auto* panel = new ScenePanel(&window);
    panel->setAttribute(Qt::WA_OpaquePaintEvent);
    window.Panel = panel;
    window.resize(334, 421);

    QObject::connect(slider, &QSlider::valueChanged, panel, &ScenePanel::SetRotateAngle);
    QObject::connect(group, &QButtonGroup::idClicked, panel, [slider, panel](int choice) {
        slider->setValue(0);
        panel->SetRegionCombine(choice);
    });
    QObject::connect(turnAll, &QCheckBox::toggled, panel, &ScenePanel::SetIsAllObject);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.move(screen.center() - window.rect().center());
    slider->setFocus();
    window.show();
    return app.exec();
}
