// SPDX-License-Identifier: MIT
// Feeds the render tool's output resolution names made of the fuzzer's bytes, inside a folder
// of its own that holds a subfolder, a file, a FIFO that nobody reads, and links: relative,
// absolute, dangling, looping, and into /proc (the process's descriptors and its working
// folder, which is that folder). A name is opened and dropped, never committed, so nothing is
// written. Names that start at the root or climb with ".." could reach the machine's own files
// and devices, so they are not tried.
//
// Besides the sanitizers, each name is held to what the output promises: a reason exactly when
// it fails; no entry made or left in the folder; no descriptor left open.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/picture_output.h"

namespace {

[[noreturn]] void Fault(const char* what, const QByteArray& detail)
{
    (void)std::fprintf(stderr, "output_path_fuzzer: %s: %s\n", what, detail.constData());
    std::abort();
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

QStringList Listing(const QString& folder)
{
    QStringList entries;
    QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        entries.append(name);
        if (name == QLatin1String("sub"))
            for (const QString& inner : QDir(dir.filePath(name))
                                            .entryList(QDir::AllEntries | QDir::Hidden
                                                       | QDir::System | QDir::NoDotAndDotDot))
                entries.append(name + QLatin1Char('/') + inner);
    }
    return entries;
}

struct Sandbox {
    QTemporaryDir Dir;
    QStringList Entries;

    Sandbox()
    {
        const QByteArray root = QFile::encodeName(Dir.path());
        const bool made = Dir.isValid() && chdir(root.constData()) == 0 && mkdir("sub", 0755) == 0
            && symlink("sub", "link") == 0 && symlink("missing/new.png", "dangling") == 0
            && symlink("sub/new.png", "new") == 0 && symlink("loop", "loop") == 0
            && symlink((root + "/sub").constData(), "absolute") == 0
            && symlink("/proc/self/fd", "fd") == 0 && symlink("/proc/self/cwd", "cwd") == 0
            && mkfifo("fifo", 0600) == 0;
        FILE* file = made ? std::fopen("sub/file.png", "w") : nullptr;
        if (file == nullptr)
            Fault("cannot make the folder", root);
        (void)std::fclose(file);
        Entries = Listing(Dir.path());
    }
};

bool Climbs(const QByteArray& name)
{
    if (name.startsWith('/') || name.contains('\0'))
        return true;
    for (const QByteArray& part : name.split('/')) {
        if (part == "..")
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sandbox sandbox;
    const QByteArray name(reinterpret_cast<const char*>(data), qsizetype(size));
    if (name.isEmpty() || name.size() > 1024 || Climbs(name))
        return -1;

    const int before = OpenDescriptors();
    {
        QString reason;
        const std::unique_ptr<PictureOutput> output = PictureOutput::Open(name, reason);
        if ((output == nullptr) == reason.isEmpty())
            Fault("an output and a reason, or neither", name.toHex());
    }
    if (OpenDescriptors() != before)
        Fault("a descriptor left open", name.toHex());
    if (Listing(sandbox.Dir.path()) != sandbox.Entries)
        Fault("an entry made or left", name.toHex());
    return 0;
}
