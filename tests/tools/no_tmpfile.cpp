// SPDX-License-Identifier: MIT
// Preloaded into the render tool, makes every folder answer as one whose file system has no
// unnamed files (O_TMPFILE), as some network and FAT file systems do, so that the tests reach
// the tool's named temporary file.

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

OpenAt Next(const char* Name)
{
    return reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, Name));
}

// Opens as the C library's own call does, but refuses an unnamed file as such a file system does.
int OpenNamedOnly(OpenAt Real, int Folder, const char* Path, int Flags, va_list Args)
{
    const bool unnamed = (Flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = (Flags & O_CREAT) || unnamed ? va_arg(Args, mode_t) : 0;
    if (unnamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Real(Folder, Path, Flags, mode);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    static const OpenAt real = Next("openat");
    va_list args;
    va_start(args, flags);
    const int descriptor = OpenNamedOnly(real, folder, path, flags, args);
    va_end(args);
    return descriptor;
}

extern "C" int openat64(int folder, const char* path, int flags, ...)
{
    static const OpenAt real = Next("openat64");
    va_list args;
    va_start(args, flags);
    const int descriptor = OpenNamedOnly(real, folder, path, flags, args);
    va_end(args);
    return descriptor;
}
