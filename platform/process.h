// SPDX-License-Identifier: MIT
#pragma once

// The footing a process needs before it opens anything: its three standard descriptors, and the
// limits that the system sets it. Plain C library calls, with no Qt, so that a program without
// a window can use them as well as one with.

#include <cstddef>
#include <string>

namespace Platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. The next descriptor that
// the process opens takes the lowest free number: with one of the three closed, a socket or a
// file of its own would become the standard input, output or error, and a library's warning
// would be written into it. Call it before anything else opens a descriptor. Each is opened
// for the other direction only (the input for writing, the output and the error for reading),
// so that using it fails with EBADF as on the closed descriptor: a picture written to a closed
// standard output is still a failed write, not one that vanishes.
void OpenStandardDescriptors();

// What the process needs of the system to run at all.
struct ProcessNeeds {
    int Descriptors = 0;                // open at once, besides those already open
    std::size_t StackBytes = 0;         // of each thread's stack, the main thread's limit too
    std::size_t AddressSpaceBytes = 0;  // of virtual memory, and of its data segment
    int Threads = 0;  // at once, the main one included, against its user's process limit
};

// The first need that the process's limits leave unmet, as a sentence naming the limit and the
// shell's ulimit option that sets it ("has a stack limit of 64 KiB (ulimit -s), and needs 512
// KiB"); empty when the limits allow them all.
std::string UnmetNeed(const ProcessNeeds& Needs);

}  // namespace Platform
