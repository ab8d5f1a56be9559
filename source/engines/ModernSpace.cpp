/*
 * Turns each pre-delayed sample into a diffused injection and two early-reflection sums, then runs
 * a four-line feedback loop on them. The input half hands its three values to the loop half
 * through a SideFrame, in an order both must agree on. Buffers are sized for the sample rate
 * first, and the knob step then places taps and line settings within them.
 */
#include "engines/ModernSpace.h"

#include "engines/ReverbFrameImpl.h"

#include <cmath>

namespace
{
constexpr std::array<float, ModernSpace::numEarlyTaps> earlyTapMs {
    7.3f, 11.1f, 16.7f, 21.3f, 28.9f, 34.7f, 41.3f, 48.7f, 56.1f, 63.3f, 71.9f, 79.1f
};
constexpr std::array<float, ModernSpace::numEarlyTaps> earlyTapGains {
    0.7f, 0.62f, 0.55f, 0.49f, 0.43f, 0.38f, 0.34f, 0.3f, 0.26f, 0.23f, 0.2f, 0.17f
};
constexpr FeedbackNetworkShape<ModernSpace::numLines> networkShape {
    { 30.5f, 36.3f, 40.9f, 44.3f }, { 0.1f, 0.16f, 0.24f, 0.34f }, // line ms, line LFO Hz
    0.25f, 0.13, AllpassChain<6>::evenlySpacedMs (4.1, 1.3),       // LFO spacing, line buffer s, diffuser ms
    0.28f, 0.7f, 1.1f, 0.45f, 0.32f, dsp::rt60::modernSpace,       // injection, lines x (0.7 + 1.1 x Size), diffusion
    4000.0, 10000.0, 0.0014, 0.4f, 1.6f,                           // damping 4 kHz + 10 kHz x Tone, modulation
};
constexpr float earlyToOutputGain = 0.35f;

constexpr double preDelayBufferSeconds = 0.55;
} // namespace

ModernSpace::ModernSpace() : network (networkShape)
{
    prepareAtDefaults();
}

void ModernSpace::prepareEngine()
{
    // The pre-delay may use half the buffer; the early taps (up to 1.5 x 79.1 ms)
    // behind it stay well inside the other half.
    const int preDelayLength = 4 + static_cast<int> (std::floor (preDelayBufferSeconds * sampleRate));
    // At 44100 Hz the buffer is 24259 samples and the knob may reach 12129, about 275 ms.
    sizePreDelay (preDelayLength, static_cast<float> (preDelayLength / 2));
    network.prepare (sampleRate);
}

void ModernSpace::setEngineKnobs (const ReverbParameters& v)
{
    network.setKnobs (v, mod, sampleRate);
    // The factor runs from 0.5 to 1.5, so the first tap moves from 3.65 to 10.95 ms behind the
    // pre-delay.
    placeEarlyTaps (earlyTapSamples, earlyTapMs, dsp::clamp01 (v[0]) + 0.5f);
}

void ModernSpace::runAfterPreDelay (float preDelayed, SideFrame& toLoop)
{
    std::array<float, numEarlyTaps> earlyTaps {};
    readEarlyTaps (earlyTapSamples, earlyTapGains, earlyTaps);
    float earlyA = 0.0f, earlyB = 0.0f;
    // Taps go in pairs, so their count must stay even. Sum A favours odd taps and sum B even ones,
    // which sets the two sides apart.
    for (size_t k = 0; k < numEarlyTaps; k += 2)
    {
        const float even = earlyTaps[k];
        const float odd = earlyTaps[k + 1];
        earlyA += 0.45f * even + odd;
        earlyB += even + 0.45f * odd;
    }

    toLoop.values[0] = network.inject (preDelayed);
    toLoop.values[1] = earlyToOutputGain * earlyA;
    toLoop.values[2] = earlyToOutputGain * earlyB;
}

void ModernSpace::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float injection = fromInput.values[0];
    const float weightedEarlyA = fromInput.values[1];
    const float weightedEarlyB = fromInput.values[2];

    std::array<float, numLines> y {};
    network.read (y);
    // All lines are read before any is written. Halving offsets the factor of 2 by which a 4 x 4
    // matrix of plus and minus ones lengthens a vector, leaving decay to the loop gain.
    network.write (hadamardFeedback (y, 0.5f * network.getLoopGain(), injection));

    loopL = y[0] - y[3] + weightedEarlyB;
    loopR = y[1] - y[2] + weightedEarlyA;
}

template class ReverbFrame<ModernSpace>;
