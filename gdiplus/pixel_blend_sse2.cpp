// SPDX-License-Identifier: MIT
// The vector kernels of pixel_blend.cpp: four pixels at a time in 16-bit lanes, the same
// results as Blend on each pixel.
#include "gdiplus/pixel_blend_sse2_p.h"

#include <algorithm>

#include "gdiplus/vector_p.h"

#if GDIPLUS_VECTOR

namespace {

// BlendFour's products for four pixels of one coverage each, worked out once for the many
// groups of four that share them.
struct BlendTerms {
    __m128i keepLow;   // 255 - coverage, for the channels of the two low pixels
    __m128i keepHigh;  // and of the two high ones
    __m128i colorLow;  // the colour's channels times the coverage
    __m128i colorHigh;
};

BlendTerms PrepareBlend(__m128i coverage, __m128i colorLanes)
{
    const __m128i full = _mm_set1_epi16(255);
    const __m128i packed = _mm_packs_epi32(coverage, coverage);
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);
    const __m128i takeLow = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i takeHigh = _mm_unpackhi_epi32(pairs, pairs);
    return {_mm_sub_epi16(full, takeLow), _mm_sub_epi16(full, takeHigh),
            _mm_mullo_epi16(colorLanes, takeLow), _mm_mullo_epi16(colorLanes, takeHigh)};
}

// BlendFour with the colour's products worked out: the same sums and divisions.
inline __m128i BlendPrepared(__m128i pixels, const BlendTerms& terms)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const auto blend = [&](__m128i channels, __m128i keep, __m128i color) {
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(channels, keep), color);
        v = _mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half);
        return _mm_srli_epi16(v, 8);
    };
    return _mm_packus_epi16(
        blend(_mm_unpacklo_epi8(pixels, zero), terms.keepLow, terms.colorLow),
        blend(_mm_unpackhi_epi8(pixels, zero), terms.keepHigh, terms.colorHigh));
}

// The first count (1..4) pixels at pixels, the lanes past them 0, and back.
inline __m128i LoadPixels(const quint32* pixels, int count)
{
    switch (count) {
    case 1: return _mm_cvtsi32_si128(static_cast<int>(pixels[0]));
    case 2: return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels));
    case 3:
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)),
                                  _mm_cvtsi32_si128(static_cast<int>(pixels[2])));
    default: return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    }
}

inline void StorePixels(quint32* pixels, int count, __m128i four)
{
    switch (count) {
    case 1: pixels[0] = static_cast<quint32>(_mm_cvtsi128_si32(four)); break;
    case 2: _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels), four); break;
    case 3:
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels), four);
        pixels[2] = static_cast<quint32>(_mm_cvtsi128_si32(_mm_srli_si128(four, 8)));
        break;
    default: _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), four); break;
    }
}

// Whether every one of count coverages is 0, or 255.
bool AllAre(const int* coverage, int count, int value)
{
    return std::all_of(coverage, coverage + count, [value](int c) { return c == value; });
}

// Blend on a block of Columns pixels in each of rows rows, down pixels apart, all with the same
// coverages; a block of two pixels takes two rows at a time, so that the four lanes hold pixels.
template <int Columns>
void BlendBlocks(quint32* first, qsizetype down, int rows, const int* coverage, __m128i colorLanes)
{
    if (AllAre(coverage, Columns, 255)) {
        const __m128i colors = _mm_shuffle_epi32(_mm_packus_epi16(colorLanes, colorLanes), 0);
        for (int row = 0; row < rows; ++row)
            StorePixels(first + row * down, Columns, colors);
        return;
    }
    int lanes[4] = {0, 0, 0, 0};
    for (int lane = 0; lane < 4; ++lane)
        if (Columns == 2 || lane < Columns)
            lanes[lane] = coverage[lane % Columns];
    const BlendTerms terms =
        PrepareBlend(_mm_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3]), colorLanes);
    int row = 0;
    if constexpr (Columns == 2) {
        for (; row + 2 <= rows; row += 2) {
            quint32* upper = first + row * down;
            quint32* lower = upper + down;
            const __m128i both = BlendPrepared(
                _mm_unpacklo_epi64(LoadPixels(upper, 2), LoadPixels(lower, 2)), terms);
            StorePixels(upper, 2, both);
            StorePixels(lower, 2, _mm_srli_si128(both, 8));
        }
    }
    for (; row < rows; ++row) {
        quint32* at = first + row * down;
        StorePixels(at, Columns, BlendPrepared(LoadPixels(at, Columns), terms));
    }
}

}  // namespace

int BlendSharesFour(quint32* pixels, qsizetype step, const double* shares, double factor, int count,
                    quint32 color)
{
    int k = 0;
    const __m128i colorLanes = ColorLanes(color);
    const __m128d by = _mm_set1_pd(factor);
    const __m128d scale = _mm_set1_pd(255.0);
    const __m128d half = _mm_set1_pd(0.5);
    // (share * factor) * 255 + 0.5, truncated: the scalar expression lane by lane.
    const auto coverage = [&](const double* at) {
        const __m128d share = _mm_mul_pd(_mm_loadu_pd(at), by);
        return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(share, scale), half));
    };
    if (step == 1) {
        for (; k + 4 <= count; k += 4) {
            const __m128i four = _mm_unpacklo_epi64(coverage(shares + k), coverage(shares + k + 2));
            auto* at = reinterpret_cast<__m128i*>(pixels + k);
            _mm_storeu_si128(at, BlendFour(_mm_loadu_si128(at), four, colorLanes));
        }
    } else {
        for (; k + 4 <= count; k += 4) {
            const __m128i four = _mm_unpacklo_epi64(coverage(shares + k), coverage(shares + k + 2));
            quint32* const at = pixels + k * step;
            BlendFourAt({at, at + step, at + 2 * step, at + 3 * step}, four, colorLanes);
        }
    }
    return k;
}

int BlendRunFour(quint32* pixels, int count, quint32 color, int coverage)
{
    int k = 0;
    const __m128i colorLanes = ColorLanes(color);
    const __m128i four = _mm_set1_epi32(coverage);
    for (; k + 4 <= count; k += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + k);
        _mm_storeu_si128(at, BlendFour(_mm_loadu_si128(at), four, colorLanes));
    }
    return k;
}

int BlendRepeatingFour(quint32* pixels, const int* coverage, int period, int count, quint32 color)
{
    // Four at a time, each group of four in its place in the cycle of whole groups that the
    // pattern repeats after, down the row a cycle apart.
    const int whole = count / 4 * 4;
    const int cycle = period % 4 == 0 ? period : period % 2 == 0 ? 2 * period : 4 * period;
    const __m128i colorLanes = ColorLanes(color);
    const __m128i colors = _mm_set1_epi32(static_cast<int>(color));
    for (int group = 0; group < cycle && group < whole; group += 4) {
        int lanes[4];
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = coverage[(group + lane) % period];
        if (AllAre(lanes, 4, 0))
            continue;
        const __m128i four = _mm_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3]);
        if (AllAre(lanes, 4, 255)) {
            for (int at = group; at < whole; at += cycle)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + at), colors);
        } else if (std::all_of(lanes, lanes + 4, [](int c) { return c == 0 || c == 255; })) {
            // Dots of whole pixels: the colour where they are, the pixels as they were between.
            const __m128i dots = _mm_cmpeq_epi32(four, _mm_set1_epi32(255));
            const __m128i ink = _mm_and_si128(dots, colors);
            for (int at = group; at < whole; at += cycle) {
                auto* place = reinterpret_cast<__m128i*>(pixels + at);
                _mm_storeu_si128(place,
                                 _mm_or_si128(_mm_andnot_si128(dots, _mm_loadu_si128(place)), ink));
            }
        } else {
            const BlendTerms terms = PrepareBlend(four, colorLanes);
            for (int at = group; at < whole; at += cycle) {
                auto* place = reinterpret_cast<__m128i*>(pixels + at);
                _mm_storeu_si128(place, BlendPrepared(_mm_loadu_si128(place), terms));
            }
        }
    }
    return whole;
}

void BlendBlockFour(quint32* first, qsizetype down, int rows, const int* coverage, int columns,
                    quint32 color)
{
    const __m128i colorLanes = ColorLanes(color);
    const int* taken = coverage;
    switch (columns) {
    case 1: BlendBlocks<1>(first, down, rows, taken, colorLanes); break;
    case 2: BlendBlocks<2>(first, down, rows, taken, colorLanes); break;
    case 3: BlendBlocks<3>(first, down, rows, taken, colorLanes); break;
    default: BlendBlocks<4>(first, down, rows, taken, colorLanes); break;
    }
}

#endif
