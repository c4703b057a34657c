// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>

// What tests and benchmarks may observe of the graphics layer beyond the flat API itself.

// Objects created by the Gdip...Create... functions and not yet deleted, by kind.
struct GdiplusObjectCounts {
    int Graphics = 0;
    int Pens = 0;
    int Brushes = 0;
    int Paths = 0;
    int Regions = 0;
    int Matrices = 0;

    int Total() const { return Graphics + Pens + Brushes + Paths + Regions + Matrices; }
};

GdiplusObjectCounts GdiplusLiveObjects();

// The bytes that the calling thread's scratch buffers keep from one drawing call to the next.
std::size_t GdiplusScratchBytes();

// True between a successful GdiplusStartup and the matching GdiplusShutdown.
bool GdiplusIsRunning();

// Called with "GdiplusStartup" or "GdiplusShutdown" each time one of them takes effect; an
// empty function removes the observer.
void SetGdiplusLifetimeObserver(std::function<void(const char* event)> observer);
