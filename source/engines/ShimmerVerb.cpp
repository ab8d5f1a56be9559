#include "engines/ShimmerVerb.h"

#include "engines/ReverbFrameImpl.h"

#include <cmath>

namespace
{
constexpr float octaveUp = 2.0f;

constexpr FeedbackNetworkShape<ShimmerVerb::numLines> networkShape {
    { 31.7f, 37.9f, 42.3f, 46.1f }, { 0.07f, 0.11f, 0.17f, 0.23f }, // line ms, line LFO Hz
    0.25f, 0.14, AllpassChain<6>::evenlySpacedMs (4.3, 1.5),        // LFO spacing, line buffer s, diffuser ms
    0.25f, 0.7f, 1.2f, 0.5f, 0.3f, dsp::rt60::shimmerVerb,          // injection, lines x (0.7 + 1.2 x Size), diffusion
    4500.0, 7500.0, 0.0016, 0.3f, 1.5f,                             // damping 4.5 kHz + 7.5 kHz x Tone, modulation
};
} // namespace

ShimmerVerb::ShimmerVerb() : network (networkShape)
{
    prepareAtDefaults();
}

void ShimmerVerb::prepareEngine()
{
    sizePreDelay (0.18);
    network.prepare (sampleRate);
    octaveShifter.prepare (sampleRate);
    octaveShifter.setTargetRatio (octaveUp);
}

void ShimmerVerb::clearEngine()
{
    network.clear();
    // Each pass starts with an empty shifter already at the octave.
    octaveShifter.resetForPass (octaveUp);
    shimmerLowCutState = shimmerHighCutState = 0.0f;
}

void ShimmerVerb::setEngineKnobs (const ReverbParameters& v)
{
    network.setKnobs (v, mod, sampleRate);
    shimmer = dsp::clamp01 (v[8]);
    shimmerLowCutCoefficient = dsp::onePoleCoefficient (320.0, sampleRate);
    shimmerHighCutCoefficient = dsp::onePoleCoefficient (6000.0 + 6000.0 * dsp::clamp01 (v[3]), sampleRate);
}

void ShimmerVerb::runAfterPreDelay (float preDelayed, SideFrame& toLoop)
{
    toLoop.values[0] = network.inject (preDelayed);
}

void ShimmerVerb::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float diffusedInjection = fromInput.values[0];

    std::array<float, numLines> y {};
    network.read (y);

    // Octave path: high-passed quarter of the line sum, shifted, low-passed, saturated.
    const float quarterSum = (y[0] + y[1] + y[2] + y[3]) * 0.25f;
    shimmerLowCutState += (quarterSum - shimmerLowCutState) * shimmerLowCutCoefficient;
    const float frameRatio = octaveShifter.advanceRatio();
    const float shifted = octaveShifter.processSample (0, quarterSum - shimmerLowCutState, frameRatio);
    shimmerHighCutState += (shifted - shimmerHighCutState) * shimmerHighCutCoefficient;
    const float sh = dsp::tanhFast (shimmerHighCutState);

    const float g = (1.0f - 0.12f * shimmer) * network.getLoopGain() * 0.5f;
    network.write (hadamardFeedback (y, g, 0.55f * shimmer * sh + diffusedInjection));

    // Shimmer 0 is a plain four-line reverb: the octave stays out of the output too.
    const float octaveOut = shimmer > 0.0f ? 0.3f * sh : 0.0f;
    loopL = y[0] - y[3] + octaveOut;
    loopR = y[1] - y[2] + octaveOut;
}

template class ReverbFrame<ShimmerVerb>;
