// SPDX-License-Identifier: MIT
#pragma once

// Loading the system's font configuration on a thread of its own. A program's first text waits
// for fontconfig to parse its configuration and scan the font folders, and its start waits for
// the connection to the window system: the two are the largest costs before a first paint, and
// side by side they take as long as the longer one.

#include <thread>

namespace Platform {

class FontPreload
{
public:
    // Starts the load; throws std::system_error where the system starts no thread.
    FontPreload();
    // Waits for the load, as Wait does.
    ~FontPreload() = default;

    // Waits until the configuration is loaded; call it before anything else asks fontconfig for
    // a face, which would otherwise parse the configuration a second time beside this one.
    void Wait();

    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

private:
    std::jthread FThread;
};

}  // namespace Platform
