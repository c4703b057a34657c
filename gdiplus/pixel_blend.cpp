// SPDX-License-Identifier: MIT
#include "gdiplus/pixel_blend_p.h"

void BlendShares(quint32* pixels, qsizetype step, const double* shares, double factor, int count,
                 quint32 color)
{
    int k = 0;
#ifdef __SSE2__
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
            quint32* at = pixels + k * step;
            const __m128i gathered =
                _mm_set_epi32(static_cast<int>(at[3 * step]), static_cast<int>(at[2 * step]),
                              static_cast<int>(at[step]), static_cast<int>(at[0]));
            alignas(16) quint32 blended[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(blended),
                            BlendFour(gathered, four, colorLanes));
            for (int lane = 0; lane < 4; ++lane)
                at[lane * step] = blended[lane];
        }
    }
#endif
    for (; k < count; ++k) {
        quint32& pixel = pixels[k * step];
        // Rounded as the raster engine rounds a coverage; a share is never negative.
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        pixel = Blend(pixel, color, static_cast<int>(shares[k] * factor * 255.0 + 0.5));
    }
}

void BlendRun(quint32* pixels, int count, quint32 color, int coverage)
{
    int k = 0;
#ifdef __SSE2__
    const __m128i colorLanes = ColorLanes(color);
    const __m128i four = _mm_set1_epi32(coverage);
    for (; k + 4 <= count; k += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + k);
        _mm_storeu_si128(at, BlendFour(_mm_loadu_si128(at), four, colorLanes));
    }
#endif
    for (; k < count; ++k)
        pixels[k] = Blend(pixels[k], color, coverage);
}
