// SPDX-License-Identifier: MIT
#pragma once

// The one interval of the graphics layer: the pixels of a row that a fill or a stroke visits.

#include <algorithm>

// The pixels x0..x1-1 of one row: half-open, so that x1 - x0 is their count and a span that
// ends where the next starts touches it; empty when x0 >= x1.
struct Span {
    int x0;
    int x1;

    bool IsEmpty() const { return x1 <= x0; }
};

// The pixels in both; empty when they share none, or when either is empty.
inline Span Intersect(const Span& a, const Span& b)
{
    return {std::max(a.x0, b.x0), std::min(a.x1, b.x1)};
}
