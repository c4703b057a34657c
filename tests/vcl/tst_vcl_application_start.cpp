// SPDX-License-Identifier: MIT
// The application object's start where an allocation of it fails: the exception reaches the
// caller, for the program to report, with the font configuration's thread that the program
// runs beside the start, as region-demo does, joined on the way instead of std::terminate's
// abort. Each start runs in a child of its own, as a failed start leaves Qt half made.

#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/fonts.h"
#include "vcl/forms.h"
#include "vcl/platform.h"

namespace {

std::thread::id MainThread;
// The main thread's allocations left until one fails; none fails while it is 0.
std::atomic<int> FailIn{0};

}  // namespace

void* operator new(std::size_t Size)
{
    if (FailIn.load() > 0 && std::this_thread::get_id() == MainThread) {
        if (--FailIn == 0)
            throw std::bad_alloc();
    }
    if (void* memory = std::malloc(Size != 0 ? Size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* Memory) noexcept
{
    std::free(Memory);
}

void operator delete(void* Memory, std::size_t) noexcept
{
    std::free(Memory);
}

class TestVclApplicationStart : public QObject
{
    Q_OBJECT

private slots:
    void failedAllocationReachesTheCaller_data();
    void failedAllocationReachesTheCaller();
};

void TestVclApplicationStart::failedAllocationReachesTheCaller_data()
{
    QTest::addColumn<int>("failing");  // which allocation of the start fails
    // Each falls while the thread runs, before the hook that waits for it.
    for (int failing = 1; failing <= 12; ++failing)
        QTest::addRow("allocation %d", failing) << failing;
}

void TestVclApplicationStart::failedAllocationReachesTheCaller()
{
    QFETCH(int, failing);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        MainThread = std::this_thread::get_id();
        char name[] = "tst_vcl_application_start";
        char* argv[] = {name, nullptr};
        int argc = 1;
        try {
            Platform::FontPreload fonts;
            Vcl::SetOnWindowSystemStarted([&fonts] { fonts.Wait(); });
            FailIn = failing;
            const Vcl::TApplication application(argc, argv);
            FailIn = 0;
        } catch (const std::bad_alloc&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(!WIFSIGNALED(status),
             qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_APPLESS_MAIN(TestVclApplicationStart)
#include "tst_vcl_application_start.moc"
