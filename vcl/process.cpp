// SPDX-License-Identifier: MIT
#include "vcl/process.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Vcl {

namespace {

bool IsOpen(int Descriptor)
{
    return ::fcntl(Descriptor, F_GETFD) != -1 || errno != EBADF;
}

// Counting the open descriptors one number at a time is cheap up to this limit; above it, the
// process has room for anything a program with a window opens.
constexpr rlim_t CountedUpTo = 65536;

// The open descriptors below Limit: the entries of /proc/self/fd where the system lists them
// there, one directory read where trying every number would take a system call each (20,000
// of them, a few milliseconds of the start, under a common limit); else every number tried.
rlim_t OpenDescriptors(rlim_t Limit)
{
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        rlim_t open = 0;
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const unsigned long number = std::strtoul(entry->d_name, &end, 10);
            // The listing's own descriptor does not count; "." and ".." are no numbers.
            if (end != entry->d_name && *end == '\0' && number < Limit
                && int(number) != ::dirfd(dir))
                ++open;
        }
        ::closedir(dir);
        return open;
    }
    rlim_t open = 0;
    for (rlim_t descriptor = 0; descriptor < Limit; ++descriptor)
        open += IsOpen(int(descriptor)) ? 1 : 0;
    return open;
}

std::string KiB(rlim_t Bytes)
{
    return std::to_string(Bytes / 1024) + " KiB";
}

std::string MiB(rlim_t Bytes)
{
    return std::to_string(Bytes / (rlim_t{1024} * 1024)) + " MiB";
}

}  // namespace

void OpenStandardDescriptors()
{
    for (int standard = 0; standard <= 2; ++standard) {
        if (IsOpen(standard))
            continue;
        // The lowest free number is this one, as the ones below it are open.
        const int opened = ::open("/dev/null", standard == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != standard) {
            ::dup2(opened, standard);
            ::close(opened);
        }
    }
}

std::string UnmetNeed(const ProcessNeeds& Needs)
{
    rlimit limit{};
    if (Needs.Descriptors > 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0
        && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= CountedUpTo) {
        const rlim_t open = OpenDescriptors(limit.rlim_cur);
        if (limit.rlim_cur - open < rlim_t(Needs.Descriptors))
            return "has a limit of " + std::to_string(limit.rlim_cur)
                + " open descriptors (ulimit -n), of which " + std::to_string(open)
                + " are open already, and needs " + std::to_string(Needs.Descriptors)
                + " besides those";
    }
    if (Needs.StackBytes > 0 && ::getrlimit(RLIMIT_STACK, &limit) == 0
        && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < Needs.StackBytes)
        return "has a stack limit of " + KiB(limit.rlim_cur) + " (ulimit -s), and needs "
            + KiB(Needs.StackBytes);
    if (Needs.AddressSpaceBytes > 0) {
        for (const auto& [resource, option] :
             {std::pair{RLIMIT_AS, "ulimit -v"}, std::pair{RLIMIT_DATA, "ulimit -d"}}) {
            if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                && limit.rlim_cur < Needs.AddressSpaceBytes)
                return "has a memory limit of " + MiB(limit.rlim_cur) + " (" + option
                    + "), and needs " + MiB(Needs.AddressSpaceBytes);
        }
    }
    return {};
}

}  // namespace Vcl
