// SPDX-License-Identifier: MIT
#pragma once

#include "vcl/classes.h"

// What a screen reader says of the region panel, in the window's language.
extern const char* const RegionPanelAccessibleName;

// The panel's picture in words, as a sighted user sees it: which parts of the circle and the
// rectangle are filled, how far and which way the fill is turned and about which point, and
// whether the outlines turn with it or stay upright. Where only the fill turns, it also tells
// where the fill now lies against the outlines: inside them, partly or wholly outside, and on
// which side. Halves are named as they lie on the screen. A choice outside 0..6 is told as the
// ellipse, which is what the panel draws for it.
Vcl::String DescribeRegionScene(int RotateAngle, int RegionCombine, bool IsAllObject);
