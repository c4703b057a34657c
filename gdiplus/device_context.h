// SPDX-License-Identifier: MIT
#pragma once

class QPainter;

// A device context: the drawing target that a paint cycle lends to the graphics layer. It binds
// a painter that is already open on the target for the length of one paint; whoever made it
// keeps the painter open while the handle is in use.
struct HDC__ {  // NOLINT(bugprone-reserved-identifier): the platform's own name for the handle
    explicit HDC__(QPainter& target) : painter(&target) {}
    QPainter* painter;
};
using HDC = HDC__*;
