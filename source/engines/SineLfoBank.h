#pragma once

#include "engines/DspBlocks.h"

#include <array>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TESSEL_SINE_LFO_BANK_SSE 1
#else
 #define TESSEL_SINE_LFO_BANK_SSE 0
#endif

// A set of sine LFOs stepped together. Each lane gives exactly the phases and
// values of a dsp::SineLfo stepped with the same rate and sample rate, but the
// rate / sample-rate division happens when the rates change instead of every
// sample, and the lanes run without branches so the compiler can process them
// side by side (the reverbs' eight modulated lines step one LFO each per sample).
template <std::size_t N>
struct SineLfoBank
{
    std::array<float, N> phase {};
    std::array<float, N> increment {};

    // The per-sample phase step of each lane: rateHz / sampleRate, as
    // SineLfo::step computes it. A step the branch-free wrap cannot handle
    // (negative, a whole cycle or more, non-finite) is folded into [0, 1).
    void setRates (const std::array<float, N>& ratesHz, float sampleRate)
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            float step = ratesHz[i] / sampleRate;
            if (! (step >= 0.0f && step < 1.0f))
                step = std::isfinite (step) ? step - std::floor (step) : 0.0f;
            increment[i] = step < 1.0f ? step : 0.0f;
        }
    }

    // Starting phases in cycles, folded into [0, 1) like SineLfo keeps them.
    void setPhase (std::size_t lane, float cycles)
    {
        if (! (cycles >= 0.0f && cycles < 1.0f))
            cycles = std::isfinite (cycles) ? cycles - std::floor (cycles) : 0.0f;
        phase[lane] = cycles < 1.0f ? cycles : 0.0f;
    }

    // Advances every lane by its step and writes sin(2 pi phase) per lane.
    // With phases in [0, 1) and steps in [0, 1) one subtraction keeps the
    // phase in range, so SineLfo's slower repairs never apply.
    void step (std::array<float, N>& out)
    {
#if TESSEL_SINE_LFO_BANK_SSE
        if constexpr (N % 4 == 0)
        {
            for (std::size_t i = 0; i < N; i += 4)
                _mm_storeu_ps (out.data() + i, stepFour (phase.data() + i, increment.data() + i));
            return;
        }
#endif
        for (std::size_t i = 0; i < N; ++i)
        {
            const float advanced = phase[i] + increment[i];
            phase[i] = advanced >= 1.0f ? advanced - 1.0f : advanced;
            out[i] = dsp::SineLfo::sinOfTurn (phase[i]);
        }
    }

private:
#if TESSEL_SINE_LFO_BANK_SSE
    // Four lanes of the step above: the same single-precision operations in
    // the same order, the branches as masks, so each lane is bit-identical.
    static __m128 stepFour (float* phases, const float* steps)
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 advanced = _mm_add_ps (_mm_loadu_ps (phases), _mm_loadu_ps (steps));
        const __m128 wrapped = _mm_sub_ps (advanced, one);
        const __m128 t = select (_mm_cmpge_ps (advanced, one), wrapped, advanced);
        _mm_storeu_ps (phases, t);

        const __m128 lowHalf = _mm_cmplt_ps (t, _mm_set1_ps (0.5f));
        const __m128 x0 = _mm_mul_ps (_mm_set1_ps (dsp::twoPi), select (lowHalf, t, _mm_sub_ps (t, one)));
        const __m128 pi = _mm_set1_ps (3.14159265359f);
        const __m128 halfPi = _mm_set1_ps (1.57079632679f);
        const __m128 negativePi = _mm_set1_ps (-3.14159265359f);
        const __m128 above = _mm_cmpgt_ps (x0, halfPi);
        const __m128 below = _mm_cmplt_ps (x0, _mm_set1_ps (-1.57079632679f));
        const __m128 x = select (above, _mm_sub_ps (pi, x0), select (below, _mm_sub_ps (negativePi, x0), x0));

        const __m128 x2 = _mm_mul_ps (x, x);
        __m128 series = _mm_add_ps (_mm_set1_ps (1.0f / 362880.0f), _mm_mul_ps (x2, _mm_set1_ps (-1.0f / 39916800.0f)));
        series = _mm_add_ps (_mm_set1_ps (-1.0f / 5040.0f), _mm_mul_ps (x2, series));
        series = _mm_add_ps (_mm_set1_ps (1.0f / 120.0f), _mm_mul_ps (x2, series));
        series = _mm_add_ps (_mm_set1_ps (-1.0f / 6.0f), _mm_mul_ps (x2, series));
        series = _mm_add_ps (one, _mm_mul_ps (x2, series));
        return _mm_mul_ps (x, series);
    }

    static __m128 select (__m128 mask, __m128 whenSet, __m128 otherwise)
    {
        return _mm_or_ps (_mm_and_ps (mask, whenSet), _mm_andnot_ps (mask, otherwise));
    }
#endif
};
