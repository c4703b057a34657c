// SPDX-License-Identifier: MIT
#include "tools/picture_output.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Linux gives up after this many links in one lookup (MAXSYMLINKS); so does the tool.
constexpr int MaxLinks = 40;

// The signals that end the tool while it may hold a named temporary file.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The named temporary file, where the folder takes no unnamed one, kept where a signal handler
// can reach it without allocating.
int TemporaryFolder = -1;
char TemporaryName[32] = {};
volatile sig_atomic_t HasTemporary = 0;

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : Fd(fd) {}
    ~UniqueFd() { Reset(-1); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return Fd; }
    int Release() { return std::exchange(Fd, -1); }
    void Reset(int fd)
    {
        if (Fd >= 0)
            close(Fd);
        Fd = fd;
    }

private:
    int Fd;
};

// A folder where anyone may make entries but only their owners may remove them, such as /tmp:
// there an entry may have been planted by another user.
bool IsSharedStickyFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// Whether an entry of a shared sticky folder may be trusted: the user's own, or the folder
// owner's, as the kernel's protection settings decide.
bool IsTrusted(const struct stat& entry, const struct stat& folder)
{
    return entry.st_uid == geteuid() || entry.st_uid == folder.st_uid;
}

// Holds the signals that end the tool for as long as it lives, so that a name it creates and
// the record of that name, or a link and the rename that takes it away, happen as one.
class SignalsHeld
{
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : EndingSignals)
            sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};

// A name for a temporary entry: short and fixed in form, so that even a target name at the file
// system's length limit has one beside it.
QByteArray TemporaryEntryName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != sizeof random) {
        // Only unpredictable enough to avoid another run's name; O_EXCL settles the rest.
        unsigned seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(rand_r(&seed));
    }
    QByteArray name(".region-demo-render-");
    for (const unsigned char byte : random)
        name.append(letters[byte % (sizeof letters - 1)]);
    return name;
}

void RemoveTemporaryAndEnd(int signal)
{
    PictureOutput::RemoveTemporary();
    // The handler was installed to run once; the signal, raised again, now ends the tool as it
    // would have without one.
    (void)raise(signal);
}

// Removes the named temporary when a signal ends the tool. A signal that the tool was started
// with ignored stays ignored.
void InstallTemporaryCleanup()
{
    for (const int signal : EndingSignals) {
        struct sigaction old{};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action{};
        action.sa_handler = RemoveTemporaryAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

// Where a name leads: the folder that holds its last entry, that entry's name, and what is
// there if anything is.
struct Place {
    UniqueFd Folder;
    QByteArray Leaf;
    bool Exists = false;
    struct stat Entry{};
    struct stat FolderStat{};
};

QList<QByteArray> Components(const QByteArray& path, bool& namesAFolder)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    // "dir/", "dir/." and "dir/.." name folders, never a file to write.
    namesAFolder = path.endsWith('/') || path.endsWith("/.") || path == "." || path.endsWith("/..")
        || path == "..";
    return parts;
}

// Follows NAME to the entry it ends at, one folder at a time, as the kernel looks a name up,
// and keeps the protection rules for links on the way. That entry need not exist: a dangling
// link leads to where the new file is to be made. Returns false with the reason.
bool Resolve(const QByteArray& name, Place& place, QString& reason)
{
    bool namesAFolder = false;
    std::deque<QByteArray> rest;
    for (const QByteArray& part : Components(name, namesAFolder))
        rest.push_back(part);
    UniqueFd folder(open(name.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int links = 0;
    const auto fail = [&](int error) {
        reason = Reason(error);
        return false;
    };
    if (folder.Get() < 0)
        return fail(errno);

    while (!rest.empty()) {
        const QByteArray part = rest.front();
        rest.pop_front();
        const bool last = rest.empty() && !namesAFolder;
        struct stat folderStat{};
        if (fstat(folder.Get(), &folderStat) != 0)
            return fail(errno);

        UniqueFd entry(openat(folder.Get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.Get() < 0) {
            if (errno == ENOENT && last) {
                place.Leaf = part;
                place.FolderStat = folderStat;
                place.Folder.Reset(folder.Release());
                return true;
            }
            return fail(errno);
        }
        struct stat st{};
        if (fstat(entry.Get(), &st) != 0)
            return fail(errno);

        if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks)
                return fail(ELOOP);
            if (IsSharedStickyFolder(folderStat) && !IsTrusted(st, folderStat)) {
                reason = QStringLiteral(
                    "the link belongs to another user in a sticky folder that anyone may write, "
                    "and such a link is not followed (protected_symlinks)");
                return false;
            }
            QByteArray target(4096, '\0');
            ssize_t length = 0;
            while ((length = readlinkat(entry.Get(), "", target.data(), target.size()))
                   == static_cast<ssize_t>(target.size()))
                target.resize(target.size() * 2);
            if (length < 0)
                return fail(errno);
            if (length == 0)
                return fail(ENOENT);
            target.truncate(length);
            bool targetNamesAFolder = false;
            const QList<QByteArray> parts = Components(target, targetNamesAFolder);
            if (rest.empty() && targetNamesAFolder)
                namesAFolder = true;
            rest.insert(rest.begin(), parts.begin(), parts.end());
            // A relative link is read from the folder that holds it, an absolute one from the
            // root.
            if (target.startsWith('/')) {
                folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.Get() < 0)
                    return fail(errno);
            }
            continue;
        }
        if (last) {
            place.Leaf = part;
            place.Exists = true;
            place.Entry = st;
            place.FolderStat = folderStat;
            place.Folder.Reset(folder.Release());
            return true;
        }
        if (!S_ISDIR(st.st_mode))
            return fail(ENOTDIR);
        folder.Reset(entry.Release());
    }
    // Only a name of a folder gets here, such as "/" or "dir/".
    return fail(EISDIR);
}

}  // namespace

void PictureOutput::RemoveTemporary() noexcept
{
    if (HasTemporary) {
        HasTemporary = 0;
        unlinkat(TemporaryFolder, TemporaryName, 0);
    }
}

std::unique_ptr<PictureOutput> PictureOutput::Open(const QString& name, QString& reason)
{
    std::unique_ptr<PictureOutput> output(new PictureOutput);
    if (name == QLatin1String("-")) {
        output->Fd = STDOUT_FILENO;
        output->ClosesFd = false;
        output->InPlace = true;
    } else if (!output->Prepare(QFile::encodeName(name), reason)) {
        return nullptr;
    }
    output->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return output;
}

bool PictureOutput::Prepare(const QByteArray& name, QString& reason)
{
    Place place;
    if (!Resolve(name, place, reason))
        return false;
    Folder = place.Folder.Release();
    Leaf = place.Leaf;
    Exists = place.Exists;
    const struct stat& st = place.Entry;

    if (Exists) {
        if (S_ISDIR(st.st_mode)) {
            reason = Reason(EISDIR);
            return false;
        }
        if ((S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode)) && IsSharedStickyFolder(place.FolderStat)
            && !IsTrusted(st, place.FolderStat)) {
            reason = S_ISFIFO(st.st_mode)
                ? QStringLiteral("the FIFO belongs to another user in a sticky folder that anyone "
                                 "may write, and such a FIFO is not opened (protected_fifos)")
                : QStringLiteral("the file belongs to another user in a sticky folder that anyone "
                                 "may write, and such a file is not replaced (protected_regular)");
            return false;
        }
    }
    if (Exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO: written where it is. Without O_CREAT nothing is ever made here.
        // A FIFO that no process reads would hold the tool until one came, so it is refused.
        Fd = openat(Folder, Leaf.constData(),
                    O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (Fd < 0) {
            reason = errno == ENXIO && S_ISFIFO(st.st_mode)
                ? QStringLiteral("no process reads the FIFO")
                : Reason(errno);
            return false;
        }
        // What was opened is what was checked, not something put in its place meanwhile.
        struct stat opened{};
        if (fstat(Fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            reason = QStringLiteral("it was replaced while it was being opened");
            return false;
        }
        // Writes wait for a slow reader, as they would through the shell's ">".
        fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
        InPlace = true;
        return true;
    }
    if (Exists) {
        // Permission bits do not stop root, so a file with no write bit at all is refused
        // outright; for everyone else the kernel's own check decides.
        if (faccessat(Folder, Leaf.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            reason = Reason(errno);
            return false;
        }
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            reason = QStringLiteral("the file is read-only");
            return false;
        }
        Mode = st.st_mode & 0777;
        KeepsOwner = geteuid() == 0;
        Owner = st.st_uid;
        Group = st.st_gid;
    } else {
        // A new file gets the permissions a plain create would give it. Reading the mask
        // means setting it; the tool has no other thread that could create a file meanwhile.
        const mode_t mask = umask(0);
        umask(mask);
        Mode = 0666 & ~mask;
    }
    return PrepareTemporary(reason);
}

bool PictureOutput::PrepareTemporary(QString& reason)
{
    // An unnamed file vanishes with the tool however it ends: nothing to clean up.
    Fd = openat(Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (Fd >= 0) {
        Unnamed = true;
        return true;
    }
    // File systems without unnamed files say so in one of these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        reason = Reason(errno);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryEntryName();
        const SignalsHeld held;
        Fd = openat(Folder, name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                    0600);
        if (Fd >= 0) {
            static_assert(sizeof TemporaryName > sizeof ".region-demo-render-XXXXXX");
            std::memcpy(TemporaryName, name.constData(), name.size() + 1);
            TemporaryFolder = Folder;
            HasTemporary = 1;
            InstallTemporaryCleanup();
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    reason = Reason(errno);
    return false;
}

PictureOutput::~PictureOutput()
{
    if (Fd >= 0 && ClosesFd)
        ::close(Fd);
    RemoveTemporary();
    if (Folder >= 0)
        ::close(Folder);
}

qint64 PictureOutput::writeData(const char* data, qint64 size)
{
    if (WriteError != 0)
        return -1;
    qint64 left = size;
    while (left > 0) {
        const ssize_t written = ::write(Fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            WriteError = errno;
            return -1;
        }
        data += written;
        left -= written;
    }
    return size;
}

// Links the unnamed file, or renames the named one, over the target.
bool PictureOutput::LinkIntoPlace()
{
    const SignalsHeld held;
    if (!Unnamed) {
        if (renameat(Folder, TemporaryName, Folder, Leaf.constData()) != 0)
            return false;
        HasTemporary = 0;
        return true;
    }
    // Linking needs the file's name in /proc, or for AT_EMPTY_PATH a privilege.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(Fd);
    const auto linkAs = [&](const QByteArray& name) {
        if (linkat(AT_FDCWD, self.constData(), Folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        return linkat(Fd, "", Folder, name.constData(), AT_EMPTY_PATH) == 0;
    };
    // A new name is made in one step, and never over something that appeared meanwhile.
    if (!Exists) {
        if (linkAs(Leaf))
            return true;
        if (errno != EEXIST)
            return false;
    }
    // A link cannot replace an entry: the file is linked under a temporary name and renamed
    // over it, with the signals held so that the temporary name never outlives the two steps.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryEntryName();
        if (!linkAs(name)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (renameat(Folder, name.constData(), Folder, Leaf.constData()) == 0)
            return true;
        const int error = errno;
        unlinkat(Folder, name.constData(), 0);
        errno = error;
        return false;
    }
    return false;
}

bool PictureOutput::WriteFailed(QString& reason) const
{
    if (WriteError == 0)
        return false;
    reason = Reason(WriteError);
    return true;
}

bool PictureOutput::Commit(QString& reason)
{
    const auto fail = [&](int error) {
        reason = Reason(error);
        return false;
    };
    if (WriteError != 0)
        return fail(WriteError);
    if (!InPlace) {
        // Root replacing someone's file hands it back to them. Some file systems keep no
        // owners; the picture is written all the same.
        if (KeepsOwner) {
            [[maybe_unused]] const int ignored = fchown(Fd, Owner, Group);
        }
        if (fchmod(Fd, Mode) != 0 || fsync(Fd) != 0)
            return fail(errno);
        if (!LinkIntoPlace())
            return fail(errno);
    }
    if (ClosesFd) {
        const int fd = std::exchange(Fd, -1);
        if (::close(fd) != 0)
            return fail(errno);
    }
    return true;
}
