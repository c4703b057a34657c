// SPDX-License-Identifier: MIT
#include "tools/picture_output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

// The extended attribute that holds a file's access ACL.
constexpr char AccessAclName[] = "system.posix_acl_access";

// Linux gives up after this many links in one lookup (MAXSYMLINKS); so does the tool.
constexpr int MaxLinks = 40;

// The signals that end the tool while it may hold a named temporary file: every one whose
// default action ends a process, sent from outside (a user, a terminal, a timer, a limit). The
// faults that a signal reports from inside the tool (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP, SIGSYS) keep their default, a core of the faulting state; SIGPIPE and SIGXFSZ are
// ignored by the tool, and a failed write is reported instead. The real-time signals, which
// end a process too, are added where the set is made.
constexpr int EndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGXCPU};

sigset_t EndingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : EndingSignals)
        sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&set, signal);
    return set;
}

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
        const sigset_t set = EndingSignalSet();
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

// Runs with every ending signal held (the action's mask), so that a second one, or a storm of
// them, waits while the temporary is removed; the handler stays installed for any that came
// before it ran. Then the signal ends the tool as it would have without one: its default
// action restored, raised again and let through.
void RemoveTemporaryAndEnd(int signal)
{
    PictureOutput::RemoveTemporary();
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    (void)raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Removes the named temporary when a signal ends the tool. A signal that the tool was started
// with ignored stays ignored.
void InstallTemporaryCleanup()
{
    const sigset_t set = EndingSignalSet();
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (sigismember(&set, signal) != 1)
            continue;
        struct sigaction old{};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action{};
        action.sa_handler = RemoveTemporaryAndEnd;
        action.sa_mask = set;
        sigaction(signal, &action, nullptr);
    }
}

// Where a name leads: the folder that holds its last entry, that entry's name, and what is
// there if anything is.
struct Place {
    UniqueFd Folder;
    QByteArray Leaf;
    bool Exists = false;
    bool MountPoint = false;  // the entry is a mount's root, which no rename replaces
    int Descriptor = -1;      // the tool's own open descriptor that the name leads to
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

// Whether a folder lies on /proc, whose links are no paths to read: a descriptor's link reads
// "pipe:[123]" or "/tmp/x (deleted)", and only the kernel knows what it leads to.
bool IsOnProc(int folder)
{
    struct statfs fs{};
    return fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether FOLDER is the tool's own /proc/self/fd.
bool IsOwnDescriptorFolder(int folder)
{
    struct stat st{};
    struct stat own{};
    if (fstat(folder, &st) != 0)
        return false;
    for (const char* path : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (stat(path, &own) == 0 && SameFile(st, own))
            return true;
    }
    return false;
}

// The descriptor that NAME, an entry of the tool's own /proc/self/fd, stands for, where it is
// open and leads to OPENED; -1 otherwise. The descriptors the lookup holds itself are not one.
int OwnDescriptor(const QByteArray& name, const struct stat& opened,
                  std::initializer_list<int> held)
{
    bool ok = false;
    const int fd = name.toInt(&ok, 10);
    if (!ok || fd < 0 || QByteArray::number(fd) != name)
        return -1;
    for (const int own : held) {
        if (fd == own)
            return -1;
    }
    struct stat st{};
    return fstat(fd, &st) == 0 && SameFile(st, opened) ? fd : -1;
}

// Whether the entry at FD is the root of a mount, such as a file bound over another.
bool IsMountRoot(int fd)
{
    struct statx st{};
    return statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &st) == 0
        && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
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

        if (S_ISLNK(st.st_mode) && IsOnProc(folder.Get())) {
            // The kernel follows a link of /proc itself. One of the tool's own descriptors,
            // such as /dev/stdout's, is written as it is open, as "-" is; nothing is ever made
            // from such a link's text.
            if (++links > MaxLinks)
                return fail(ELOOP);
            UniqueFd opened(openat(folder.Get(), part.constData(), O_PATH | O_CLOEXEC));
            struct stat openedStat{};
            if (opened.Get() < 0 || fstat(opened.Get(), &openedStat) != 0)
                return fail(errno);
            if (!last) {
                if (!S_ISDIR(openedStat.st_mode))
                    return fail(ENOTDIR);
                folder.Reset(opened.Release());
                continue;
            }
            if (S_ISDIR(openedStat.st_mode))
                return fail(EISDIR);
            if (IsOwnDescriptorFolder(folder.Get())) {
                place.Descriptor =
                    OwnDescriptor(part, openedStat, {folder.Get(), entry.Get(), opened.Get()});
                if (place.Descriptor < 0)
                    return fail(EBADF);
                place.Exists = true;
                place.Entry = openedStat;
                return true;
            }
            reason =
                QStringLiteral("it is a link of /proc to an open file that is not the tool's own");
            return false;
        }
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
            place.MountPoint = IsMountRoot(entry.Get());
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

// The access ACL of the entry LEAF of FOLDER, as the kernel stores it; empty where it has
// none (or the file system keeps none).
QByteArray ReadAccessAcl(int folder, const QByteArray& leaf)
{
    UniqueFd entry(openat(folder, leaf.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.Get() < 0)
        return {};
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(entry.Get());
    QByteArray acl(1024, '\0');
    ssize_t length = 0;
    while ((length = getxattr(path.constData(), AccessAclName, acl.data(), acl.size())) < 0
           && errno == ERANGE && acl.size() < 65536)
        acl.resize(acl.size() * 4);
    return length > 0 ? acl.left(length) : QByteArray();
}

}  // namespace

// The CPU-time limit (ulimit -t) sends SIGXCPU at its soft value but SIGKILL at its hard one,
// which no handler sees, and the shell sets both alike. A timer of the process's own CPU time
// sends SIGXCPU before the hard limit instead, so that a temporary is removed: a quarter of a
// second before it, as the clean-up and the process's end take CPU time too, more of it on a
// busy machine.
void PictureOutput::WarnBeforeCpuLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_max == RLIM_INFINITY)
        return;
    timespec used{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return;
    // At once where less than that is left.
    const double left = double(limit.rlim_max) - 0.25 - (double(used.tv_sec) + used.tv_nsec / 1e9);
    const double wait = left > 0.001 ? left : 0.001;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    timer_t timer{};
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0)
        return;
    itimerspec when{};
    when.it_value.tv_sec = time_t(wait);
    when.it_value.tv_nsec = long((wait - double(time_t(wait))) * 1e9);
    (void)timer_settime(timer, 0, &when, nullptr);
}

// The old file's ACL, or none: a folder's default ACL, which the temporary took, does not
// become the target's where the old file had none. A file system without ACLs has none.
bool PictureOutput::WriteAccessAcl()
{
    if (!Exists)
        return true;
    if (Acl.isEmpty())
        return fremovexattr(Fd, AccessAclName) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
    return fsetxattr(Fd, AccessAclName, Acl.constData(), size_t(Acl.size()), 0) == 0;
}

void PictureOutput::RemoveTemporary() noexcept
{
    // Held, so that a signal between the record and the removal cannot find the record cleared
    // and the name still there.
    const sigset_t set = EndingSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    if (HasTemporary) {
        HasTemporary = 0;
        unlinkat(TemporaryFolder, TemporaryName, 0);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::unique_ptr<PictureOutput> PictureOutput::Open(const QByteArray& name, QString& reason)
{
    std::unique_ptr<PictureOutput> output(new PictureOutput);
    if (name == "-") {
        output->Fd = STDOUT_FILENO;
        output->ClosesFd = false;
        output->InPlace = true;
    } else if (!output->Prepare(name, reason)) {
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
    if (place.Descriptor >= 0) {
        // Written as it is open, appending where it appends; a descriptor open only for reading
        // is refused before anything is drawn.
        if ((fcntl(place.Descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            reason = QStringLiteral("the descriptor is open only for reading");
            return false;
        }
        Fd = place.Descriptor;
        ClosesFd = false;
        InPlace = true;
        return true;
    }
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
        // A mount's root cannot be renamed over; said now rather than after the drawing.
        if (place.MountPoint) {
            reason = QStringLiteral("the file is a mount point, which cannot be replaced");
            return false;
        }
        // The replacement keeps the file's owner, as editors that replace a file do, or is
        // refused: only root may give a file to another user.
        if (geteuid() != 0 && st.st_uid != geteuid()) {
            reason = QStringLiteral(
                "the file belongs to another user, and a replacement would belong to you");
            return false;
        }
        Mode = st.st_mode & 0777;
        KeepsOwner = true;
        Owner = st.st_uid;
        Group = st.st_gid;
        // And its access ACL, read through the entry's descriptor in /proc.
        Acl = ReadAccessAcl(Folder, Leaf);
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
    if (!CreateTemporary(reason))
        return false;
    // The file's group is given to the replacement now, so that one the user cannot give is
    // refused before anything is drawn. Root keeps the owner too; some file systems keep no
    // owners, and the picture is written all the same.
    if (KeepsOwner) {
        const bool root = geteuid() == 0;
        if (fchown(Fd, root ? Owner : uid_t(-1), Group) != 0 && !root) {
            reason = QStringLiteral("the file's group is one that you cannot give it");
            return false;
        }
    }
    return true;
}

bool PictureOutput::CreateTemporary(QString& reason)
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
        // The mode first: setting an ACL sets the group bits to its mask.
        if (fchmod(Fd, Mode) != 0 || !WriteAccessAcl() || fsync(Fd) != 0)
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
