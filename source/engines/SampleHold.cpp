#include "engines/SampleHold.h"

namespace
{
constexpr std::uint32_t noiseSeed = 0xABCDEF01u;
}

void SampleHold::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);
    reset();
}

void SampleHold::reset()
{
    counter = 0.0f;
    heldValue = 0.0f;
    active = false;
    noise.seed (noiseSeed);
}

void SampleHold::setPeriod (float periodSamples, float jitterDepth)
{
    // Any period below one sample behaves alike (every call samples); a floor
    // keeps the countdown arithmetic well away from zero or NaN.
    period = dsp::clampFinite (periodSamples, 0.5f, 1.0e6f);
    jitter = dsp::clamp01 (jitterDepth);
}

float SampleHold::process (float x)
{
    counter += 1.0f;
    float offset = 0.0f;
    if (jitter > 0.0f)
        offset = noise.next() * jitter * 0.4f;

    if (! active)
    {
        heldValue = x;
        counter = 0.0f;
        active = true;
        return x;
    }

    if (counter >= period + offset)
    {
        heldValue = x;
        counter -= period + offset;
        return x;
    }
    return heldValue;
}
