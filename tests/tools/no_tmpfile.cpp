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

int Refuse()
{
    errno = EOPNOTSUPP;
    return -1;
}

int Forward(const char* name, int folder, const char* path, int flags, mode_t mode)
{
    static const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, name));
    return real(folder, path, flags, mode);
}

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return Refuse();
    return Forward("openat", folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return Refuse();
    return Forward("openat64", folder, path, flags, mode);
}
