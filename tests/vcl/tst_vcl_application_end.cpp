// SPDX-License-Identifier: MIT
// What the program hooks into the application's run: the request to end it from outside
// (CloseMainForm, which a signal comes to) and the hook after the main form's first paint. An
// application terminates for good, so each run is a child of its own.

#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include "vcl/controls_p.h"
#include "vcl/forms.h"
#include "vcl/platform.h"

namespace {

enum class Ending {
    FromTheLoop,      // CloseMainForm once the loop runs
    AfterFirstPaint,  // CloseMainForm from the first-paint hook
    BeforeRun,        // CloseMainForm before the loop, with the main form not shown yet
    NoMainForm,       // CloseMainForm where the application has no main form
};

// What a child found wrong, as its exit status.
enum Fault {
    None = 0,
    NotTerminated = 2,
    FormGone = 3,
    HookCount = 4,
};

int Run(Ending How)
{
    char name[] = "tst_vcl_application_end";
    char* argv[] = {name, nullptr};
    int argc = 1;
    Vcl::TApplication application(argc, argv);
    int hooks = 0;
    Vcl::SetOnMainFormFirstPaint([&] {
        ++hooks;
        if (How == Ending::AfterFirstPaint)
            application.CloseMainForm();
    });
    if (How == Ending::NoMainForm) {
        application.CloseMainForm();
        return application.Terminated() ? None : NotTerminated;
    }
    Vcl::TForm* form = nullptr;
    application.CreateForm(form);
    if (How == Ending::FromTheLoop)
        QTimer::singleShot(0, Vcl::ControlWidget(*form), [&] { application.CloseMainForm(); });
    if (How == Ending::BeforeRun)
        application.CloseMainForm();
    // Only a safeguard against a run that does not end; it shows as NotTerminated.
    QTimer::singleShot(10000, [&] { application.Terminate(); });
    application.Run();
    if (application.MainForm() != form)
        return FormGone;  // it stays until the application destroys it
    // Repaints after the first one run no hook.
    Vcl::ControlWidget(*form)->repaint();
    application.ProcessMessages();
    application.DestroyComponents();
    if (How == Ending::AfterFirstPaint && hooks != 1)
        return HookCount;
    return application.Terminated() ? None : NotTerminated;
}

}  // namespace

class TestVclApplicationEnd : public QObject
{
    Q_OBJECT

private slots:
    void closeMainFormEndsRun_data();
    void closeMainFormEndsRun();
};

void TestVclApplicationEnd::closeMainFormEndsRun_data()
{
    QTest::addColumn<Ending>("how");
    QTest::newRow("from the loop") << Ending::FromTheLoop;
    QTest::newRow("after the first paint") << Ending::AfterFirstPaint;
    QTest::newRow("before the run") << Ending::BeforeRun;
    QTest::newRow("without a main form") << Ending::NoMainForm;
}

void TestVclApplicationEnd::closeMainFormEndsRun()
{
    QFETCH(Ending, how);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0)
        ::_exit(Run(how));
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status),
             qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), int(None));
}

QTEST_APPLESS_MAIN(TestVclApplicationEnd)
#include "tst_vcl_application_end.moc"
