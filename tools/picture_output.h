// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <sys/types.h>

// Where the render tool's finished picture goes, written the way that kind of file wants.
//
// A regular file, new or existing, is written whole or not at all: the bytes go into a
// temporary file beside it, which is renamed over it only once they are all on disk, and an
// existing file keeps its permission bits (and, when root writes, its owner). An existing file
// without write permission is refused and left as it is. Anything else that exists, such as a
// character device or a FIFO, is written in place and never replaced; "-" is standard output.
// A symbolic link is followed to its end, so the link itself is never replaced.
class PictureOutput
{
public:
    // Prepares NAME for writing, or returns null with the reason in `reason`.
    static std::unique_ptr<PictureOutput> Open(const QString& name, QString& reason);

    // Removes the temporary file of an output that was never committed.
    ~PictureOutput();
    PictureOutput(const PictureOutput&) = delete;
    PictureOutput& operator=(const PictureOutput&) = delete;

    // Writes all the bytes and finishes the file. On failure the reason is in `reason` and a
    // regular file is left as it was before.
    bool Commit(const QByteArray& bytes, QString& reason);

private:
    PictureOutput() = default;

    int Fd = -1;
    bool ClosesFd = true;      // false for standard output, which stays open
    QByteArray Path;           // the file at the end of any links
    QByteArray TemporaryPath;  // empty when writing in place
    mode_t Mode = 0;
    bool KeepsOwner = false;
    uid_t Owner = 0;
    gid_t Group = 0;
};
