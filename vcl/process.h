// SPDX-License-Identifier: MIT
#pragma once

// The footing a process needs before it opens anything: its three standard descriptors. Plain C
// library calls, with no Qt, so that a program without a window can use them as well as one
// with.

namespace Vcl {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. The next descriptor that
// the process opens takes the lowest free number: with one of the three closed, a socket or a
// file of its own would become the standard input, output or error, and a library's warning
// would be written into it. Call it before anything else opens a descriptor.
void OpenStandardDescriptors();

}  // namespace Vcl
