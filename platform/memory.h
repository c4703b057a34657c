// SPDX-License-Identifier: MIT
#pragma once

// Handing memory back to the system.

namespace Platform {

// Gives back to the system the memory that the process has freed but the C library still
// holds. A program's start frees a good part of what it allocates (the font configuration's
// parse, the window's icon once the window system has its own copy), which leaves free pages
// among the ones in use that would otherwise count in the program's memory for its whole life.
// It costs a pass over the heap; without the GNU C library it does nothing.
void TrimMemory();

}  // namespace Platform
