// SPDX-License-Identifier: MIT
#include "platform/memory.h"

// The GNU C library declares malloc_trim here; the header also says which C library this is.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace Platform {

void TrimMemory()
{
#ifdef __GLIBC__
    // Whether the trim gave any memory back changes nothing here.
    (void)malloc_trim(0);
#endif
}

}  // namespace Platform
