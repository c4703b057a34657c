// SPDX-License-Identifier: MIT
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

#include "platform/memory.h"

// The memory that the process freed goes back to the system: free pages inside the heap, which
// the C library keeps until it is asked, leave the resident set.

namespace {

long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    (void)std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

}  // namespace

class TestPlatformMemory : public QObject
{
    Q_OBJECT

private slots:
    void freedPagesLeaveTheResidentSet();
};

void TestPlatformMemory::freedPagesLeaveTheResidentSet()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps freed memory in quarantine, out of the C library's reach;
    // there only the call itself is checked.
    Platform::TrimMemory();
#else
    // 16 MiB in blocks below the size the C library maps on their own, each touched, with a
    // small block after the last that keeps the freed ones inside the heap, not at its top.
    constexpr int Blocks = 256;
    constexpr std::size_t Block = std::size_t{64} * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int k = 0; k < Blocks; ++k) {
        blocks.push_back(std::make_unique<char[]>(Block));
        for (std::size_t at = 0; at < Block; at += 4096)
            blocks.back()[at] = 1;
    }
    const auto pin = std::make_unique<char[]>(64);
    blocks.clear();
    const long freed = ResidentKiB();
    Platform::TrimMemory();
    const long trimmed = ResidentKiB();
    QVERIFY(freed > 0 && trimmed > 0);
    QVERIFY2(freed - trimmed >= 8L * 1024,
             qPrintable(QStringLiteral("resident %1 KiB before the trim, %2 KiB after")
                            .arg(freed)
                            .arg(trimmed)));
#endif
}

QTEST_MAIN(TestPlatformMemory)
#include "tst_platform_memory.moc"
