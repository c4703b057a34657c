// SPDX-License-Identifier: MIT
#include "vcl/process.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace Vcl {

namespace {

bool IsOpen(int Descriptor)
{
    return ::fcntl(Descriptor, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

void OpenStandardDescriptors()
{
    for (int standard = 0; standard <= 2; ++standard) {
        if (IsOpen(standard))
            continue;
        // The lowest free number is this one, as the ones below it are open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != standard) {
            ::dup2(opened, standard);
            ::close(opened);
        }
    }
}

}  // namespace Vcl
