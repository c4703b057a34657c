// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Platform {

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

// The line of /proc/PID/status that starts with Key ("Uid:"), its first number; -1 without it.
long long StatusField(const char* Status, const char* Key)
{
    const std::size_t length = std::strlen(Key);
    for (const char* line = Status; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, Key, length) == 0)
            return std::strtoll(line + length, nullptr, 10);
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return -1;
}

// Whether the system exempts the process from the process limit: the kernel lets the superuser,
// and a process with CAP_SYS_RESOURCE or CAP_SYS_ADMIN, go over it.
bool ExemptFromProcessLimit()
{
    if (::getuid() == 0)
        return true;
    std::FILE* file = std::fopen("/proc/self/status", "re");
    if (file == nullptr)
        return false;
    char line[256];
    unsigned long long effective = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "CapEff:", 7) == 0)
            effective = std::strtoull(line + 7, nullptr, 16);
    }
    (void)std::fclose(file);
    constexpr unsigned long long SysAdmin = 1ULL << 21;
    constexpr unsigned long long SysResource = 1ULL << 24;
    return (effective & (SysAdmin | SysResource)) != 0;
}

// The tasks (processes and their threads) that run as the process's real user, which the
// process limit counts; -1 where the system does not list them.
long long TasksOfUser()
{
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return -1;
    const long long uid = ::getuid();
    long long tasks = 0;
    char path[sizeof(dirent::d_name) + 16];
    char status[4096];
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        (void)std::snprintf(path, sizeof path, "/proc/%s/status", entry->d_name);
        const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            continue;  // it has ended meanwhile
        const ssize_t length = ::read(descriptor, status, sizeof status - 1);
        ::close(descriptor);
        if (length <= 0)
            continue;
        status[length] = '\0';
        if (StatusField(status, "Uid:") == uid)
            tasks += std::max(1LL, StatusField(status, "Threads:"));
    }
    ::closedir(proc);
    return tasks;
}

// All the tasks of the system, from the kernel's own count: "0.00 0.01 0.05 1/234 5678".
long long TasksOfSystem()
{
    std::FILE* file = std::fopen("/proc/loadavg", "re");
    if (file == nullptr)
        return -1;
    long long running = 0;
    long long all = -1;
    if (std::fscanf(file, "%*s %*s %*s %lld/%lld", &running, &all) != 2)
        all = -1;
    (void)std::fclose(file);
    return all;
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
    // Each thread counts against the user's process limit, and a thread that Qt cannot start
    // leaves its window unshown. Every task of the user is counted only where all the
    // system's tasks would not fit under the limit.
    if (Needs.Threads > 0 && ::getrlimit(RLIMIT_NPROC, &limit) == 0
        && limit.rlim_cur != RLIM_INFINITY) {
        const auto room = static_cast<long long>(limit.rlim_cur);
        const long long system = TasksOfSystem();
        if ((system < 0 || system + Needs.Threads > room) && !ExemptFromProcessLimit()) {
            const long long running = std::max(1LL, TasksOfUser());
            if (room - running < Needs.Threads - 1)
                return "has a limit of " + std::to_string(room)
                    + " processes for its user (ulimit -u), of which " + std::to_string(running)
                    + " run already, itself included, and needs " + std::to_string(Needs.Threads)
                    + " threads of its own";
        }
    }
    return {};
}

}  // namespace Platform
