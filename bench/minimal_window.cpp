// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QWidget>

// The least a Qt Widgets program does to show a window of region-demo's client size: the floor
// under region-demo's and region-demo-native's start-up time and memory.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(334, 421);
    window.show();
    return app.exec();
}
