// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <sys/types.h>

// Where the render tool's finished picture goes, written the way that kind of file wants. The
// encoder writes into it as it goes; nothing holds the whole file in memory.
//
// A regular file, new or existing, is written whole or not at all: the bytes go into an
// unnamed file in the same folder, which is linked over the target only once they are all on
// disk, and an existing file keeps its permission bits, its access ACL, its group and its owner;
// one whose owner or group the user cannot give the replacement (a file of another user that
// anyone may write, say) is refused, as is one without write permission or a mount point, and
// left as it is. Anything else that
// exists, such as a character device or a FIFO, is written in place and never replaced; a FIFO
// that no process reads is refused at once rather than waited for. "-" is standard output, and
// a name that leads to one of the tool's own open descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is that descriptor, written as it is open: appending where it appends.
//
// Symbolic links are followed, so a link itself is never replaced, but in a sticky folder that
// anyone may write (such as /tmp) the tool keeps the rules that Linux's protected_symlinks,
// protected_fifos and protected_regular settings describe, whatever they are set to: a link is
// followed only when it belongs to the user or to the folder's owner, and a FIFO or a regular
// file that belongs to someone else is neither opened nor replaced.
class PictureOutput : public QIODevice
{
public:
    // Prepares NAME for writing, or returns null with the reason in `reason`.
    // NAME is the bytes of the path, as the system takes them.
    static std::unique_ptr<PictureOutput> Open(const QByteArray& name, QString& reason);

    // Removes a named temporary file of an output that was never committed.
    ~PictureOutput() override;
    PictureOutput(const PictureOutput&) = delete;
    PictureOutput& operator=(const PictureOutput&) = delete;

    // Whether a write failed, with the reason.
    bool WriteFailed(QString& reason) const;

    // Finishes the file once every byte is written. On failure, or after a failed write, the
    // reason is in `reason` and a regular file is left as it was before.
    bool Commit(QString& reason);

    // Removes the named temporary file, if there is one; safe in a signal handler and when
    // memory has run out. Where the folder takes unnamed files there is never one to remove.
    static void RemoveTemporary() noexcept;

    // Under a CPU-time limit, has SIGXCPU come before the limit's SIGKILL, which ends a
    // process without a word. Called once, at the start.
    static void WarnBeforeCpuLimit();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    PictureOutput() = default;
    bool Prepare(const QByteArray& name, QString& reason);
    bool PrepareTemporary(QString& reason);
    bool CreateTemporary(QString& reason);
    bool WriteAccessAcl();
    bool LinkIntoPlace();

    int Fd = -1;
    bool ClosesFd = true;  // false for standard output, which stays open
    bool InPlace = false;  // a device or a FIFO, or standard output
    int Folder = -1;       // the folder that holds the target, at the end of any links
    QByteArray Leaf;       // the target's name in that folder
    bool Exists = false;   // whether the target existed when it was checked
    bool Unnamed = false;  // whether Fd is an unnamed file (O_TMPFILE)
    int WriteError = 0;
    mode_t Mode = 0;
    bool KeepsOwner = false;
    uid_t Owner = 0;
    gid_t Group = 0;
    QByteArray Acl;  // the existing file's access ACL, as stored
};
