// SPDX-License-Identifier: MIT
#include "tools/picture_output.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Linux gives up after this many links in one lookup (MAXSYMLINKS); so does the tool.
constexpr int MaxLinks = 40;

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Follows symbolic links from `path` to the name they end at. That name need not exist: a
// dangling link leads to where the new file is to be made. Returns false with errno set when
// a link cannot be read or the chain is too long.
bool FollowLinks(QByteArray& path)
{
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        struct stat st {};
        if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;  // what is there, or why nothing is, is for the caller to find out
        QByteArray target(4096, '\0');
        ssize_t length = 0;
        while ((length = readlink(path.constData(), target.data(), target.size()))
               == static_cast<ssize_t>(target.size()))
            target.resize(target.size() * 2);
        if (length < 0)
            return false;
        target.truncate(length);
        // A relative link is read from the folder that holds it.
        path = target.startsWith('/') ? target : FolderOf(path) + '/' + target;
    }
    errno = ELOOP;
    return false;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace

std::unique_ptr<PictureOutput> PictureOutput::Open(const QString& name, QString& reason)
{
    std::unique_ptr<PictureOutput> output(new PictureOutput);
    if (name == QLatin1String("-")) {
        output->Fd = STDOUT_FILENO;
        output->ClosesFd = false;
        return output;
    }

    output->Path = QFile::encodeName(name);
    if (!FollowLinks(output->Path)) {
        reason = Reason(errno);
        return nullptr;
    }

    struct stat st {};
    if (stat(output->Path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            reason = Reason(EISDIR);
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a FIFO: written where it is. Without O_CREAT nothing is ever made
            // here, and opening a FIFO waits for its reader, as the shell's ">" does.
            output->Fd = open(output->Path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (output->Fd < 0) {
                reason = Reason(errno);
                return nullptr;
            }
            return output;
        }
        // Permission bits do not stop root, so a file with no write bit at all is refused
        // outright; for everyone else the kernel's own check decides.
        if (faccessat(AT_FDCWD, output->Path.constData(), W_OK, AT_EACCESS) != 0) {
            reason = Reason(errno);
            return nullptr;
        }
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            reason = QStringLiteral("the file is read-only");
            return nullptr;
        }
        output->Mode = st.st_mode & 0777;
        output->KeepsOwner = geteuid() == 0;
        output->Owner = st.st_uid;
        output->Group = st.st_gid;
    } else if (errno == ENOENT) {
        // A new file gets the permissions a plain create would give it. Reading the mask
        // means setting it; the tool has no other thread that could create a file meanwhile.
        const mode_t mask = umask(0);
        umask(mask);
        output->Mode = 0666 & ~mask;
    } else {
        reason = Reason(errno);
        return nullptr;
    }

    // A fixed short name, so that even a target name at the file system's length limit has a
    // temporary beside it.
    QByteArray temporary = FolderOf(output->Path) + "/.region-demo-render-XXXXXX";
    output->Fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (output->Fd < 0) {
        reason = Reason(errno);
        return nullptr;
    }
    output->TemporaryPath = temporary;
    return output;
}

PictureOutput::~PictureOutput()
{
    if (Fd >= 0 && ClosesFd)
        close(Fd);
    if (!TemporaryPath.isEmpty())
        unlink(TemporaryPath.constData());
}

bool PictureOutput::Commit(const QByteArray& bytes, QString& reason)
{
    if (!WriteAll(Fd, bytes)) {
        reason = Reason(errno);
        return false;
    }
    if (!TemporaryPath.isEmpty()) {
        // Root replacing someone's file hands it back to them. Some file systems keep no
        // owners; the picture is written all the same.
        if (KeepsOwner) {
            [[maybe_unused]] const int ignored = fchown(Fd, Owner, Group);
        }
        if (fchmod(Fd, Mode) != 0 || fsync(Fd) != 0) {
            reason = Reason(errno);
            return false;
        }
    }
    if (ClosesFd) {
        const int fd = Fd;
        Fd = -1;
        if (close(fd) != 0) {
            reason = Reason(errno);
            return false;
        }
    }
    if (!TemporaryPath.isEmpty()) {
        if (rename(TemporaryPath.constData(), Path.constData()) != 0) {
            reason = Reason(errno);
            return false;
        }
        TemporaryPath.clear();
    }
    return true;
}
