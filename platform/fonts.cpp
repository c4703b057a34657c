// SPDX-License-Identifier: MIT
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

namespace Platform {

// Whether the configuration loaded is the first text's concern, which loads it again where not.
FontPreload::FontPreload() : FThread([] { (void)FcInit(); })
{}

void FontPreload::Wait()
{
    if (FThread.joinable())
        FThread.join();
}

}  // namespace Platform
