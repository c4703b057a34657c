// SPDX-License-Identifier: MIT
// The band stroker's general way: each row of the shape cut into the zones that the pen covers
// whole, partly or not at all, the whole ones filled and the partial ones weighed pixel by pixel.
#include "gdiplus/band_stroke_p.h"

#include <algorithm>

#include "gdiplus/band_sse2_p.h"
#include "gdiplus/fast_paths_p.h"
#include "gdiplus/pixel_blend_p.h"
#include "gdiplus/vector_p.h"

template <typename Shape>
void Band::Draw(const Shape& shape) const
{
    const double outer = halfWidth + PixelReach;
    const int y0 = std::max(target.clip.top(), CeilToInt(shape.Top(outer)));
    const int y1 = std::min(target.clip.bottom(), FloorToInt(shape.Bottom(outer)));
    const auto rows = RowCutter(shape, halfWidth);
    // Every pixel written lies in the clip, and the clip in the image.
    const Span columns{target.clip.left(), target.clip.right() + 1};
    // The rows across the hole, which only the vector kernels draw, are asked for once a shape.
#if GDIPLUS_VECTOR
    const bool acrossHole = vector && Taken(FastPath::StrokeAcrossHole);
#endif
    Weighing<Shape> weigh(*this, shape, vector);
    for (int y = y0; y <= y1; ++y) {
        RowZones zones{};
#if GDIPLUS_VECTOR
        if (vector) {
            const ChordEnds ends = rows.Ends(y);
            if (acrossHole && DrawAcrossHole(ends, y, columns, weigh))
                continue;
            zones = ZonesOf(ends);
        } else {
            zones = rows.Cut(y);
        }
#else
        zones = rows.Cut(y);
#endif
        if (zones.touched.IsEmpty())
            continue;
        // Between, Fill and Weigh rely on each zone lying within the one before it.
        Q_ASSERT(zones.AreNested());
        quint32* row = target.Row(y);
        const auto add = [&weigh, y](const Span& span) { weigh.Add(y, span); };
        if (zones.full.IsEmpty()) {
            Between(zones.touched, zones.missed, columns, add);
        } else {
            Between(zones.touched, zones.full, columns, add);
            Fill(row, zones.full, zones.hole, columns);
            if (!zones.hole.IsEmpty())
                Between(zones.hole, zones.missed, columns, add);
        }
    }
    weigh.Finish();
}

// Visits the pixels of outer that are not in inner, which lies within it, and that lie in
// the clip's columns.
template <typename Visit>
inline void Band::Between(const Span& outer, const Span& inner, const Span& columns, Visit&& visit)
{
    if (outer.IsEmpty())
        return;
    if (inner.IsEmpty()) {
        visit(Intersect(outer, columns));
        return;
    }
    visit(Intersect({outer.x0, inner.x0}, columns));
    visit(Intersect({inner.x1, outer.x1}, columns));
}

inline void Band::Fill(quint32* row, const Span& outer, const Span& inner,
                       const Span& columns) const
{
    Between(outer, inner, columns, [&](const Span& span) {
        if (!span.IsEmpty())
            FillPixels(row + span.x0, span.x1 - span.x0, color, vector);
    });
}

// The shapes that the entry points draw this way.
template void Band::Draw<Circle>(const Circle& shape) const;
template void Band::Draw<Frame>(const Frame& shape) const;
