// SPDX-License-Identifier: MIT
#pragma once

#include "region/region_scene.h"

#include <cstddef>

class QPainter;
typedef struct _cairo cairo_t;  // NOLINT(bugprone-reserved-identifier): cairo's own name

// The region scene as programmers of other libraries would write it, for comparing the cost
// of a paint. Each draws the same picture as the panel (same geometry, layering, pens, dots and
// smoothing) over a background that is already white, and draws no background itself.

// With QPainter alone: the region combined by QPainterPath's set operations, turned by a
// QTransform about the centre.
void PaintQPainterScene(QPainter& painter, const TRegionScene& scene);

// With Cairo on an image surface: the combination made with clips and even-odd fills.
void PaintCairoScene(cairo_t* cr, const TRegionScene& scene);

// The least that any double-buffered paint costs: fill the buffer white and copy it once
// towards the screen.
void FillAndCopy(unsigned char* buffer, unsigned char* screen, std::size_t bytes);
