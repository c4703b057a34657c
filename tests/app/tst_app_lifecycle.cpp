// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/region_demo.h"
#include "gdiplus/diagnostics.h"
#include "region/region_panel.h"
#include "vcl/controls_p.h"
#include "vcl/diagnostics.h"
#include "vcl/dispatch_p.h"
#include "vcl/forms.h"

// Runs the program's entry routine in this process, with no application object of the test's
// own, and reads the order of start-up and shutdown from one log that the toolkit and the
// graphics layer both write into. The window is closed once its panel has painted: by its close
// box, or by a signal that asks the program to end, which must take the same course.
class TestAppLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void startupAndShutdownOrder_data();
    void startupAndShutdownOrder();
};

void TestAppLifecycle::startupAndShutdownOrder_data()
{
    QTest::addColumn<int>("signal");  // 0: the close box
    // An error message box holds off the close box but not a request to end.
    QTest::addColumn<bool>("messageBox");
    QTest::newRow("close box") << 0 << false;
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGTERM with an error message box open") << SIGTERM << true;
}

void TestAppLifecycle::startupAndShutdownOrder()
{
    QFETCH(int, signal);
    QFETCH(bool, messageBox);
    // The program is started as from a terminal, where the three signals end a process; the
    // test runner may have been started with some of them ignored.
    for (int caught : {SIGTERM, SIGINT, SIGHUP})
        (void)std::signal(caught, SIG_DFL);
    std::vector<std::string> log;
    int shutdowns = 0;
    bool paintedOutsideGdiplus = false;
    QString desktopFileName;
    QString windowFace;
    SetGdiplusLifetimeObserver([&](const char* event) {
        log.emplace_back(event);
        shutdowns += std::string(event) == "GdiplusShutdown" ? 1 : 0;
    });
    Vcl::SetLifecycleObserver([&](const char* event, Vcl::TObject* subject) {
        std::string entry = event;
        if (entry == "Destroying") {
            if (dynamic_cast<TForm1*>(subject) != nullptr)
                entry += " TForm1";
            else if (dynamic_cast<TMyPanel*>(subject) != nullptr)
                entry += " TMyPanel";
            else
                return;  // the layout's three controls
        }
        if (entry == "RunBegin") {
            // What the program told the platform of itself before its application started.
            desktopFileName = QGuiApplication::desktopFileName();
            windowFace = QFontInfo(Vcl::ControlWidget(*Form1)->font()).family();
            // Only a safeguard against a window that never paints or a signal that does not end
            // the program; it leaves its mark in the log.
            QTimer::singleShot(30000, QCoreApplication::instance(), [&log] {
                if (Form1 == nullptr)
                    return;
                log.emplace_back("Safeguard");
                Form1->Close();
            });
        }
        log.push_back(entry);
    });
    Vcl::SetPaintObserver([&](Vcl::TCustomControl* control, const QRegion&) {
        if (dynamic_cast<TMyPanel*>(control) == nullptr)
            return;
        paintedOutsideGdiplus |= !GdiplusIsRunning();
        if (std::find(log.begin(), log.end(), "Paint") != log.end())
            return;
        log.emplace_back("Paint");
        const auto end = [signal] {
            if (signal == 0)
                Form1->Close();
            else
                (void)std::raise(signal);
        };
        if (!messageBox) {
            QTimer::singleShot(0, QCoreApplication::instance(), end);
            return;
        }
        Vcl::ShowExceptionMessage(QStringLiteral("a handler failed"));
        auto* boxShown = new QTimer(QCoreApplication::instance());
        QObject::connect(boxShown, &QTimer::timeout, [boxShown, end] {
            if (QApplication::activeModalWidget() == nullptr)
                return;
            boxShown->deleteLater();
            end();
        });
        boxShown->start(1);
    });

    char name[] = "region-demo";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const int code = RegionDemoMain(argc, argv);

    SetGdiplusLifetimeObserver(nullptr);
    Vcl::SetLifecycleObserver(nullptr);
    Vcl::SetPaintObserver(nullptr);

    QCOMPARE(code, 0);
    const std::vector<std::string> expected{"ApplicationCreated",
                                            "GdiplusStartup",
                                            "Initialize",
                                            "MainFormOnTaskBar",
                                            "CreateFormBegin",
                                            "CreateFormEnd",
                                            "RunBegin",
                                            "Paint",
                                            "RunEnd",
                                            "Destroying TForm1",
                                            "Destroying TMyPanel",
                                            "GdiplusShutdown",
                                            "ApplicationDestroyed"};
    QCOMPARE(log, expected);
    QCOMPARE(shutdowns, 1);
    QCOMPARE(desktopFileName, QStringLiteral("region-demo"));
    QCOMPARE(windowFace, QStringLiteral("IPAPGothic"));
    QVERIFY(!paintedOutsideGdiplus);
    QVERIFY(!GdiplusIsRunning());
    QCOMPARE(Vcl::Application, nullptr);
    QCOMPARE(Form1, nullptr);
}

QTEST_APPLESS_MAIN(TestAppLifecycle)
#include "tst_app_lifecycle.moc"
