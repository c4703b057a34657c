// SPDX-License-Identifier: MIT
#pragma once

// Tells the toolkit what it cannot know of this program: the name of its desktop file, the
// stand-ins for its window's Windows face and the Debian packages that bring what the window
// needs (a Japanese face, Qt's Wayland platform), and the names that a screen reader reads for
// its controls without a text of their own. The entry routine calls it before it makes the
// application object.
void PassPlatformFacts();
