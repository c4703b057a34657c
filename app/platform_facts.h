// SPDX-License-Identifier: MIT
#pragma once

// Tells the toolkit what it cannot know of this program: the name of its desktop file and the
// stand-ins for its window's Windows face. The entry routine calls it before it makes the
// application object.
void PassPlatformFacts();
