// SPDX-License-Identifier: MIT
#pragma once

// Whether the vector kernels are compiled: the code in the *_sse2 files, which works on several
// pixels or doubles at a time, lane by lane the same results as its scalar twin beside the
// caller. It is there where the compiler targets SSE2 (every x86-64 processor has it) and the
// build keeps it, as the CMake option GDIPLUS_VECTOR does by default; a build without it
// compiles the scalar twins alone.

#ifndef GDIPLUS_VECTOR_CODE
#error                                                                                             \
    "the graphics layer's build says through GDIPLUS_VECTOR_CODE whether it keeps its vector code"
#endif

#if defined(__SSE2__) && GDIPLUS_VECTOR_CODE
#define GDIPLUS_VECTOR 1
#else
#define GDIPLUS_VECTOR 0
#endif

#if GDIPLUS_VECTOR
#include <emmintrin.h>
#endif
