// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

// The least a Qt Widgets program does to show a window of region-demo's client size: the
// yardstick for region-demo's start-up time and memory. With --label the window also shows one
// line of Japanese text in region-demo's face, so that it pays for fontconfig and the font as
// every window with text does.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(334, 421);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        auto* label = new QLabel(QString::fromUtf8("オブジェクト全体を回転"), &window);
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(12);
        label->setFont(font);
        label->move(164, 45);
    }
    window.show();
    return app.exec();
}
