#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TESSEL_DELAY_READ_FOUR_SSE 1
#else
 #define TESSEL_DELAY_READ_FOUR_SSE 0
#endif

namespace dsp
{
// Four DelayLine::readBehind reads taken side by side. Lane k reads the
// sample at index i from samples[i * stride + k * laneStep]: stride 1 and
// laneStep 0 are four taps of one line, stride N and laneStep 1 four lines of
// an interleaved bank. Every lane performs exactly DelayLine::readBehind's
// single-precision operations in the same order, so the values are the same
// bit for bit; only the bookkeeping runs four wide. The caller guarantees
// length > 0, writeIndex inside [0, length) and longest = max (1, length - 1).
inline void readBehindFour (const float* samples, int length, float lengthF, float longest, int writeIndex,
                            const float* distances, int stride, int laneStep, float* out)
{
#if TESSEL_DELAY_READ_FOUR_SSE
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 distance = _mm_loadu_ps (distances);
    // max then min: NaN takes the floor, exactly as dsp::clampReadDistance.
    const __m128 held = _mm_min_ps (_mm_max_ps (distance, one), _mm_set1_ps (longest));
    const __m128 unwrapped = _mm_sub_ps (_mm_set1_ps (static_cast<float> (writeIndex)), held);
    const __m128 below = _mm_cmplt_ps (unwrapped, _mm_setzero_ps());
    const __m128 wrapped = _mm_add_ps (unwrapped, _mm_set1_ps (lengthF));
    const __m128 position = _mm_or_ps (_mm_and_ps (below, wrapped), _mm_andnot_ps (below, unwrapped));

    __m128i index = _mm_cvttps_epi32 (position);
    __m128 fraction = _mm_sub_ps (position, _mm_cvtepi32_ps (index));
    // Rounding may land on the length itself: that is index 0, fraction 0.
    const __m128i lengthV = _mm_set1_epi32 (length);
    const __m128i inside = _mm_cmpgt_epi32 (lengthV, index);
    index = _mm_and_si128 (index, inside);
    fraction = _mm_and_ps (fraction, _mm_castsi128_ps (inside));
    __m128i next = _mm_add_epi32 (index, _mm_set1_epi32 (1));
    next = _mm_and_si128 (next, _mm_cmpgt_epi32 (lengthV, next));

    alignas (16) int at[4];
    alignas (16) int after[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
    _mm_store_si128 (reinterpret_cast<__m128i*> (after), next);
    const __m128 current = _mm_setr_ps (samples[at[0] * stride], samples[at[1] * stride + laneStep],
                                        samples[at[2] * stride + 2 * laneStep], samples[at[3] * stride + 3 * laneStep]);
    const __m128 following = _mm_setr_ps (samples[after[0] * stride], samples[after[1] * stride + laneStep],
                                          samples[after[2] * stride + 2 * laneStep], samples[after[3] * stride + 3 * laneStep]);
    _mm_storeu_ps (out, _mm_add_ps (_mm_mul_ps (fraction, following), _mm_mul_ps (_mm_sub_ps (one, fraction), current)));
#else
    for (int k = 0; k < 4; ++k)
    {
        const float d = distances[k];
        const float atLeastOne = d > 1.0f ? d : 1.0f;
        const float held = atLeastOne < longest ? atLeastOne : longest;
        float position = static_cast<float> (writeIndex) - held;
        if (position < 0.0f)
            position += lengthF;
        int index = static_cast<int> (position);
        float fraction = position - static_cast<float> (index);
        if (index >= length)
        {
            index = 0;
            fraction = 0.0f;
        }
        const int next = index + 1 < length ? index + 1 : 0;
        const int lane = k * laneStep;
        out[k] = fraction * samples[next * stride + lane] + (1.0f - fraction) * samples[index * stride + lane];
    }
#endif
}
} // namespace dsp
