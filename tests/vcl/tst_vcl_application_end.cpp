// SPDX-License-Identifier: MIT
// The request to end the application from outside (CloseMainForm, which a signal comes to). An
// application terminates for good, so each run is a child of its own.

#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include "vcl/controls_p.h"
#include "vcl/forms.h"

namespace {

enum class Ending {
    FromTheLoop,  // CloseMainForm once the loop runs
    BeforeRun,    // CloseMainForm before the loop, with the main form not shown yet
    NoMainForm,   // CloseMainForm where the application has no main form
};

// What a child found wrong, as its exit status.
enum Fault {
    None = 0,
    NotTerminated = 2,
    FormGone = 3,
};

int Run(Ending How)
{
    char name[] = "tst_vcl_application_end";
    char* argv[] = {name, nullptr};
    int argc = 1;
    Vcl::TApplication application(argc, argv);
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
    application.DestroyComponents();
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
