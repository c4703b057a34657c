// SPDX-License-Identifier: MIT
#include "platform/memory.h"

#ifdef __GLIBC__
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
