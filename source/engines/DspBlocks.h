#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// For the few small per-sample steps the compiler would otherwise keep as
// calls in the middle of a hot loop.
#if defined(__GNUC__) || defined(__clang__)
 #define TESSEL_FORCE_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define TESSEL_FORCE_INLINE __forceinline
#else
 #define TESSEL_FORCE_INLINE inline
#endif

// Small per-sample routines shared by the engines. Everything here is inline,
// allocation-free and safe on any input (non-finite values included).
namespace dsp
{
constexpr float twoPi = 6.2831855f;

// A rate that is unusable (non-finite, zero, negative) becomes the default rate;
// absurd ones are held to a range the buffers can be sized for.
inline double sanitiseSampleRate (double sampleRate)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return 44100.0;
    return std::clamp (sampleRate, 1000.0, 768000.0);
}

// Clamp that also maps NaN to the lower bound, so no NaN survives into a
// coefficient or an integer conversion.
inline float clampFinite (float value, float lo, float hi)
{
    if (! (value >= lo)) // NaN lands here too
        return lo;
    return value > hi ? hi : value;
}

inline float clamp01 (float value) { return clampFinite (value, 0.0f, 1.0f); }

//==============================================================================
// Saturation

// Hyperbolic tangent through one double-precision exponential: within a
// couple of float ulps of std::tanh and several times cheaper, which matters
// because the engines saturate every sample of every line.
// A zero (either sign) gives +0 without the exponential, exactly what the
// formula gives: the silence after a source ends costs nothing.
inline float tanhFast (float x)
{
    if (x == 0.0f)
        return 0.0f;
    if (! (x > -10.0f)) // NaN passes through as NaN, large negatives give -1
        return x != x ? x : -1.0f;
    if (x > 10.0f)
        return 1.0f;
    const double e = std::exp (2.0 * (double) x);
    return (float) ((e - 1.0) / (e + 1.0));
}

// tanh with an optional asymmetry that pushes positive values harder.
inline float softSaturate (float x, float drive, float asymmetry)
{
    float y = tanhFast (x * drive);
    if (asymmetry > 0.001f && y != 0.0f) // +0 stays +0: tanh(k * 0) / tanh(k)
    {
        const float k = y > 0.0f ? 1.0f + asymmetry * 0.45f : 1.0f + asymmetry * 0.45f * 0.35f;
        y = tanhFast (k * y) / tanhFast (k);
    }
    return y;
}

// softSaturate with a fixed drive and asymmetry: the two normalising tanh(k)
// are worked out once when the settings change, not on every sample. Gives
// exactly softSaturate's values.
struct SoftSaturator
{
    float drive = 1.0f;
    float asymmetry = 0.0f;
    float positiveK = 1.0f, negativeK = 1.0f;
    float positiveNorm = 1.0f, negativeNorm = 1.0f;

    void set (float newDrive, float newAsymmetry)
    {
        drive = newDrive;
        asymmetry = newAsymmetry;
        positiveK = 1.0f + asymmetry * 0.45f;
        negativeK = 1.0f + asymmetry * 0.45f * 0.35f;
        positiveNorm = tanhFast (positiveK);
        negativeNorm = tanhFast (negativeK);
    }

    float process (float x) const
    {
        float y = tanhFast (x * drive);
        if (asymmetry > 0.001f && y != 0.0f)
        {
            const bool positive = y > 0.0f;
            y = tanhFast ((positive ? positiveK : negativeK) * y) / (positive ? positiveNorm : negativeNorm);
        }
        return y;
    }
};

//==============================================================================
// Fractional circular-buffer reads

// Linear-interpolated read at a fractional position of a circular buffer. The
// position is wrapped into [0, length) without loops; a non-finite position
// reads index 0; an empty buffer reads silence. The index can never leave the
// buffer, even when a float wrap lands exactly on the length.
//
// Every wrap below leaves the position in [0, length] (a fmod result is
// smaller than the length, a single wrap adds it to something in
// [-length, 0)), so the index is in [0, length] and the fraction in [0, 1):
// only landing on the length itself needs a repair.
inline float wrapPositionSlowly (float position, float lengthF)
{
    if (! std::isfinite (position))
        return 0.0f;
    position = std::fmod (position, lengthF);
    if (position < 0.0f)
        position += lengthF;
    return position;
}

// Linear interpolation at a position already wrapped into [0, length]; the
// sample after the last is the first.
inline float interpolateWrapped (const float* buffer, int length, float position)
{
    int index = static_cast<int> (position);
    float fraction = position - static_cast<float> (index);
    if (index >= length) // rounding put us on the length itself: that is index 0
    {
        index = 0;
        fraction = 0.0f;
    }
    const int next = index + 1 < length ? index + 1 : 0;
    return fraction * buffer[next] + (1.0f - fraction) * buffer[index];
}

inline float readFractional (const float* buffer, int length, float position)
{
    if (buffer == nullptr || length <= 0)
        return 0.0f;

    const float lengthF = static_cast<float> (length);
    if (! (position >= 0.0f && position < lengthF)) // below, beyond or NaN
    {
        if (position < 0.0f && position >= -lengthF)
            position += lengthF; // the common case: one wrap, no division
        else
            position = wrapPositionSlowly (position, lengthF);
    }

    return interpolateWrapped (buffer, length, position);
}

// Holds a read distance to [1, length - 1] so a read before the write never
// reaches the slot about to be written; NaN gives 1.
inline float clampReadDistance (float distance, int length)
{
    const float longest = static_cast<float> (std::max (1, length - 1));
    return clampFinite (distance, 1.0f, longest);
}

// The sample written `distance` samples before writeIndex (the next write
// position), with the distance held to [1, length - 1].
inline float readBehind (const float* buffer, int length, int writeIndex, float distance)
{
    if (buffer == nullptr || length <= 0)
        return 0.0f;
    const float position = static_cast<float> (writeIndex) - clampReadDistance (distance, length);
    return readFractional (buffer, length, position);
}

//==============================================================================
// Time and gain conversions

// Time knob (ms) to a delay in samples: product in double precision, floored
// (2 samples for most engines) and limited to bufferLength - 4. NaN gives the floor.
inline float delayTimeToSamples (float timeMs, double sampleRate, float floorSamples, int bufferLength)
{
    float samples = static_cast<float> (static_cast<double> (timeMs) * 0.001 * sampleRate);
    const float limit = std::max (floorSamples, static_cast<float> (bufferLength - 4));
    return clampFinite (samples, floorSamples, limit);
}

// A pre-delay knob (ms) to samples in [0, maxSamples]; NaN or negative gives 0.
inline float preDelayToSamples (float preDelayMs, double sampleRate, float maxSamples)
{
    const float samples = static_cast<float> (static_cast<double> (preDelayMs) * 0.001 * sampleRate);
    return clampFinite (samples, 0.0f, std::max (0.0f, maxSamples));
}

inline float decibelsToGain (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

// The reverbs' "Output" knob: clamped to [-24, 12] dB, then linear.
inline float reverbOutputGain (float decibels)
{
    return decibelsToGain (clampFinite (decibels, -24.0f, 12.0f));
}

// One-pole coefficient for a corner frequency: 1 - exp(-2 pi f / rate).
inline float onePoleCoefficient (double frequencyHz, double sampleRate)
{
    return static_cast<float> (1.0 - std::exp (-2.0 * 3.14159265358979323846 * frequencyHz / sampleRate));
}

// state += (x - state) * c; returns the new low-pass state.
inline float onePoleLowPass (float& state, float x, float coefficient)
{
    state += (x - state) * coefficient;
    return state;
}

//==============================================================================
// Reverberation time

// Each reverb's Decay knob d maps to RT60 = scale * exp(exponent * d), clamped,
// and its loop gain 10^(exponentFactor * loopSeconds / RT60) is limited above.
struct Rt60Curve
{
    float scale;
    float exponent;
    float minSeconds;
    float maxSeconds;
    float gainLimit;
};

namespace rt60
{
constexpr Rt60Curve velvetHall { 0.71f, 3.23f, 0.3f, 18.0f, 0.985f };
constexpr Rt60Curve modernSpace { 0.85f, 2.65f, 0.2f, 12.0f, 0.985f };
constexpr Rt60Curve shimmerVerb { 0.5f, 4.094f, 0.5f, 30.0f, 0.99f };
constexpr Rt60Curve plateVerb { 0.7f, 2.43f, 0.4f, 8.0f, 0.86f };
constexpr Rt60Curve springVerb { 0.6f, 2.3f, 0.25f, 6.0f, 0.9f };
} // namespace rt60

inline float rt60Seconds (const Rt60Curve& curve, float decay)
{
    const float d = clamp01 (decay);
    return clampFinite (curve.scale * std::exp (curve.exponent * d), curve.minSeconds, curve.maxSeconds);
}

// exponentFactor is -3 for the line-based reverbs and -1.5 for the plate.
inline float loopGainForRt60 (const Rt60Curve& curve, float loopSeconds, float rt60, float exponentFactor = -3.0f)
{
    if (! (rt60 > 0.0f) || ! std::isfinite (loopSeconds))
        return 0.0f;
    const float gain = std::pow (10.0f, exponentFactor * loopSeconds / rt60);
    return clampFinite (gain, 0.0f, curve.gainLimit);
}

//==============================================================================
// Mu-law bit crusher

// Bit depth from a Character amount: round(16 - slope * character), clamped
// to [2, 16] before rounding.
inline int crusherBitsFor (float character, float slope)
{
    const float bits = clampFinite (16.0f - slope * character, 2.0f, 16.0f);
    return static_cast<int> (std::lround (bits));
}

struct MuLawCrusher
{
    float levels = 32768.0f;
    float inverseLevels = 1.0f / 32768.0f;

    void setBits (int bits)
    {
        bits = std::clamp (bits, 2, 16);
        levels = static_cast<float> (1 << (bits - 1));
        inverseLevels = 1.0f / levels;
    }

    float process (float x) const { return expand (std::round (compress (x))); } // halves away from zero

    // Never larger in magnitude than its input: inside a feedback loop the
    // nearest level can round a repeat up by as much as the feedback takes
    // off it (half of 6-bit mu-law's 19 % steps), holding it forever.
    float processTowardZero (float x) const { return expand (std::trunc (compress (x))); }

private:
    float compress (float x) const
    {
        x = clampFinite (x, -1.0f, 1.0f);
        const float sign = x < 0.0f ? -1.0f : 1.0f;
        return sign * std::log (1.0f + 255.0f * std::fabs (x)) * 0.18033688f * levels;
    }

    float expand (float q) const
    {
        const float e = q * inverseLevels;
        const float eSign = e < 0.0f ? -1.0f : (e > 0.0f ? 1.0f : 0.0f);
        return eSign * (std::exp (std::fabs (e) * 5.5451775f) - 1.0f) / 255.0f;
    }
};

//==============================================================================
// Linear congruential noise

struct NoiseGenerator
{
    std::uint32_t state = 0;

    void seed (std::uint32_t value) { state = value; }

    static float toBipolar (std::uint32_t s)
    {
        return static_cast<float> (static_cast<std::int32_t> (s)) * 4.656612873077393e-10f; // 2^-31
    }

    // One step; value in [-1, 1).
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return toBipolar (state);
    }

    // Two values in one sample: the first from a single step, the second from
    // the double step of the same starting state (which also becomes the state).
    void nextPair (float& first, float& second)
    {
        const std::uint32_t start = state;
        first = toBipolar (start * 1664525u + 1013904223u);
        state = start * 389569705u + 1196435762u;
        second = toBipolar (state);
    }

    static float unipolar (float value) { return value * 0.5f + 0.5f; }
};

//==============================================================================
// Duck follower: a peak follower on the dry inputs that turns the Duck knob
// into a gain on the wet part of the mix.

struct DuckFollower
{
    float envelope = 0.0f;

    void reset() { envelope = 0.0f; }

    float process (float inL, float inR, float decay, float duck, float depth)
    {
        const float peak = std::max (std::fabs (inL), std::fabs (inR));
        envelope = std::max (envelope * decay, std::isfinite (peak) ? peak : 0.0f);
        return clamp01 (1.0f - envelope * duck * depth);
    }
};

//==============================================================================
// Width and mix

// Delay engines: mid/side width (widthScale 2, 1.6 for the witness tape) then
// the wet/dry mix; saturate = false omits the tanh (digital pedal).
inline void delayWidthAndMix (float yL, float yR, float inL, float inR,
                              float width, float widthScale, float mix, float duckGain, bool saturate,
                              float& outL, float& outR)
{
    const float side = (yL - yR) * 0.5f * (widthScale * width);
    const float mid = (yL + yR) * 0.5f;
    const float wetL = saturate ? tanhFast (mid + side) : mid + side;
    const float wetR = saturate ? tanhFast (mid - side) : mid - side;
    outL = wetL * mix * duckGain + (1.0f - mix) * inL;
    outR = wetR * mix * duckGain + (1.0f - mix) * inR;
}

// Reverb engines: low-cut on the mid and the side, width, per-side high-cut,
// output gain into tanh. Call mixReverbOutput afterwards with the dry inputs.
// The side is low-cut as well as the mid: cutting only the mid leaves the bass
// of the taps almost all side, anti-phase between the speakers.
struct ReverbOutputStage
{
    float lowCutState = 0.0f;
    float sideLowCutState = 0.0f;
    float leftHighCutState = 0.0f;
    float rightHighCutState = 0.0f;

    void reset() { lowCutState = sideLowCutState = leftHighCutState = rightHighCutState = 0.0f; }

    void process (float tapL, float tapR, float width, float widthScale,
                  float lowCutCoefficient, float highCutCoefficient, float outputGain,
                  float& wetL, float& wetR)
    {
        const float sum = (tapL + tapR) * 0.5f;
        lowCutState += (sum - lowCutState) * lowCutCoefficient;
        const float mid = sum - lowCutState;
        const float difference = (tapL - tapR) * 0.5f;
        sideLowCutState += (difference - sideLowCutState) * lowCutCoefficient;
        const float side = (difference - sideLowCutState) * (widthScale * width);
        leftHighCutState += (mid + side - leftHighCutState) * highCutCoefficient;
        rightHighCutState += (mid - side - rightHighCutState) * highCutCoefficient;
        wetL = tanhFast (leftHighCutState * outputGain);
        wetR = tanhFast (rightHighCutState * outputGain);
    }
};

inline void mixReverbOutput (float wetL, float wetR, float inL, float inR, float mix, float duckGain,
                             float& outL, float& outR)
{
    outL = mix * wetL * duckGain + (1.0f - mix) * inL;
    outR = mix * wetR * duckGain + (1.0f - mix) * inR;
}

//==============================================================================
// Sine LFO with its phase in cycles, kept in [0, 1).

struct SineLfo
{
    float phase = 0.0f;

    // Advances by rate / sample rate and returns sin(2 pi phase).
    float step (float rateHz, float sampleRate)
    {
        phase += rateHz / sampleRate;
        if (phase >= 1.0f)
            phase -= 1.0f;
        if (! (phase >= 0.0f && phase < 1.0f)) // huge or non-finite steps
            phase = std::isfinite (phase) ? phase - std::floor (phase) : 0.0f;
        if (phase >= 1.0f)
            phase = 0.0f;
        return sinOfTurn (phase);
    }

    // sin(2 pi t) for t in [0, 1): folded to a quarter wave and summed as a
    // series to x^11, accurate to float precision without a library call.
    static float sinOfTurn (float t)
    {
        float x = twoPi * (t < 0.5f ? t : t - 1.0f); // [-pi, pi)
        constexpr float halfPi = 1.57079632679f;
        constexpr float pi = 3.14159265359f;
        if (x > halfPi)
            x = pi - x;
        else if (x < -halfPi)
            x = -pi - x;
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f
                 + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
    }
};
} // namespace dsp
