// SPDX-License-Identifier: MIT
#pragma once

#include "vcl/classes.h"

// What a screen reader says of the region panel, in the window's language.
extern const char* const RegionPanelAccessibleName;

// The panel's picture in words: which region is filled, the angle, and whether the whole
// drawing turns or the filled region alone. A choice outside 0..6 is told as the ellipse, which
// is what the panel draws for it.
Vcl::String DescribeRegionScene(int RotateAngle, int RegionCombine, bool IsAllObject);
