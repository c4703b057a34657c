// SPDX-License-Identifier: MIT
#pragma once

// The vector kernels of pixel_blend_p.h: four pixels at a time in 16-bit lanes, a channel each,
// the same results as Blend on each pixel; and the stores of one colour sixteen bytes at a time.

#include <QtGlobal>

#include "gdiplus/vector_p.h"

#if GDIPLUS_VECTOR

// FillPixels for four pixels or more: four stores a turn, and each end with one store that may
// write a few of the pixels twice.
inline void FillPixelsFour(quint32* pixels, int count, quint32 color)
{
    const __m128i four = _mm_set1_epi32(static_cast<int>(color));
    quint32* const end = pixels + count;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), four);
    if (count <= 8)
        return;
    // From the first sixteen-byte boundary past the start, which the first store reaches,
    // up to the last store. The stores there are aligned in a row of whole pixels, and the
    // unaligned form costs nothing more where they are.
    const auto pastBoundary =
        static_cast<int>(reinterpret_cast<quintptr>(pixels) / sizeof(quint32) % 4);
    quint32* const aligned = pixels + (4 - pastBoundary);
    const auto stores = static_cast<int>((end - aligned) / 4);
    auto* at = reinterpret_cast<__m128i*>(aligned);
    __m128i* const blocksEnd = at + (stores & ~3);
    for (; at != blocksEnd; at += 4) {
        _mm_storeu_si128(at, four);
        _mm_storeu_si128(at + 1, four);
        _mm_storeu_si128(at + 2, four);
        _mm_storeu_si128(at + 3, four);
    }
    for (int k = 0; k < (stores & 3); ++k)
        _mm_storeu_si128(at + k, four);
    return;
}

// The colour's channels for two pixels, a 16-bit lane each.
inline __m128i ColorLanes(quint32 color)
{
    return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), _mm_setzero_si128());
}

// Blend on four pixels in 16-bit lanes, a channel each: for every channel the same products,
// sum and rounded division by 255 as Blend's two channels at a time, none of which overflows a
// lane (255 * 255 + 254 + 128 < 65536). coverage holds the four pixels' coverages (0..255) as
// 32-bit integers.
inline __m128i BlendFour(__m128i pixels, __m128i coverage, __m128i colorLanes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    // Each pixel's coverage in the four lanes of its channels.
    const __m128i packed = _mm_packs_epi32(coverage, coverage);
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);
    const __m128i takeLow = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i takeHigh = _mm_unpackhi_epi32(pairs, pairs);
    const auto blend = [&](__m128i channels, __m128i take) {
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(channels, _mm_sub_epi16(full, take)),
                                  _mm_mullo_epi16(colorLanes, take));
        v = _mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half);
        return _mm_srli_epi16(v, 8);
    };
    return _mm_packus_epi16(blend(_mm_unpacklo_epi8(pixels, zero), takeLow),
                            blend(_mm_unpackhi_epi8(pixels, zero), takeHigh));
}

// BlendFour on four pixels anywhere in an image, pixel k in lane k: all four are read before any
// is written, so a pixel that stands in two lanes is blended once and written twice alike.
inline void BlendFourAt(quint32* const (&at)[4], __m128i coverage, __m128i colorLanes)
{
    const __m128i pixels = _mm_setr_epi32(static_cast<int>(*at[0]), static_cast<int>(*at[1]),
                                          static_cast<int>(*at[2]), static_cast<int>(*at[3]));
    const __m128i blended = BlendFour(pixels, coverage, colorLanes);
    *at[0] = static_cast<quint32>(_mm_cvtsi128_si32(blended));
    *at[1] = static_cast<quint32>(_mm_cvtsi128_si32(_mm_shuffle_epi32(blended, 1)));
    *at[2] = static_cast<quint32>(_mm_cvtsi128_si32(_mm_shuffle_epi32(blended, 2)));
    *at[3] = static_cast<quint32>(_mm_cvtsi128_si32(_mm_shuffle_epi32(blended, 3)));
}

// The vector parts of BlendShares, BlendRun and BlendRepeating (pixel_blend_sse2.cpp): each
// blends the first pixels of the run four at a time and returns how many it blended, which
// leaves the rest, fewer than four, to the scalar code.
int BlendSharesFour(quint32* pixels, qsizetype step, const double* shares, double factor, int count,
                    quint32 color);
int BlendRunFour(quint32* pixels, int count, quint32 color, int coverage);
int BlendRepeatingFour(quint32* pixels, const int* coverage, int period, int count, quint32 color);

// BlendRepeatingBlocks' blend on a block of columns (1..4) pixels in each of rows rows, down
// pixels apart, all with the same coverages.
void BlendBlockFour(quint32* first, qsizetype down, int rows, const int* coverage, int columns,
                    quint32 color);

#endif
