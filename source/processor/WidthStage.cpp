#include "processor/WidthStage.h"

#include "engines/DspBlocks.h"

#include <cmath>

namespace
{
// Fixed sample counts at every rate: the decorrelation is a texture, not a time.
constexpr int allpassLengths[3] = { 142, 277, 379 };
constexpr float allpassGains[3] = { 0.55f, 0.62f, 0.5f };
constexpr float highPassHz = 150.0f;
constexpr float highPassK = 1.41421356f; // resonance 1/sqrt 2
} // namespace

WidthStage::WidthStage()
{
    prepare (44100.0);
}

void WidthStage::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);
    for (int i = 0; i < 3; ++i)
    {
        allpasses[i].resize (allpassLengths[i]);
        allpasses[i].coefficient = allpassGains[i];
    }
    highPassG = std::tan (3.14159265f * highPassHz / static_cast<float> (sampleRate));
    highPassState.reset();
    amount.setCurrentAndTarget (0.5f);
    amount.reset (static_cast<int> (std::floor (0.02 * sampleRate)));
}

void WidthStage::reset (float width)
{
    for (auto& allpass : allpasses)
        allpass.clear();
    highPassState.reset();
    amount.setCurrentAndTarget (std::isfinite (width) ? dsp::clamp01 (width) : 0.5f);
}

void WidthStage::setWidth (float width)
{
    if (std::isfinite (width))
        amount.setTarget (dsp::clamp01 (width));
}

void WidthStage::process (float* left, float* right, int numSamples)
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float b = amount.getNextValue();
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f;

        // The decorrelation chain runs at every width so a later glide above
        // 0.5 starts from settled state.
        float diffused = mid;
        for (auto& allpass : allpasses)
            diffused = allpass.process (diffused);
        const float h = svfStep (highPassState, diffused, highPassG, highPassK).highPass;

        const float e = std::max (b - 0.5f, 0.0f) * 2.0f;
        if (e == 0.0f && b == 0.5f)
            continue; // neutral: exactly the input (mid + side can differ from it by an ulp)

        // The output is built from the unfiltered mid; only the added side is decorrelated.
        const float widenedSide = e * 0.7f * h + 2.0f * b * side;
        const float gain = 1.0f - 0.08f * e;
        left[i] = (mid + widenedSide) * gain;
        right[i] = (mid - widenedSide) * gain;
    }
}
