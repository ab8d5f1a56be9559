#include "engines/VelvetHall.h"

#include "engines/ReverbFrameImpl.h"

#include <cmath>

namespace
{
constexpr FeedbackNetworkShape<VelvetHall::numLines> networkShape {
    { 23.3f, 29.7f, 31.5f, 37.1f, 41.1f, 43.7f, 47.3f, 53.9f }, { 0.21f, 0.24f, 0.29f, 0.33f, 0.37f, 0.41f, 0.45f, 0.49f },
    0.13f, 0.15, { 4.7f, 6.4f, 8.1f, 9.8f, 12.1f, 14.3f }, // LFO spacing, line buffer s, diffuser ms (single precision)
    0.18f, 0.6f, 1.0f, 0.5f, 0.3f, dsp::rt60::velvetHall,   // injection, lines x (Size + 0.6), diffusion
    3400.0, 9100.0, 0.002, 0.6f, 1.4f,                      // damping 3.4 kHz + 9.1 kHz x Tone, modulation
};

constexpr std::array<float, 4> earlyTapMs { 7.0f, 13.0f, 19.0f, 23.0f };
constexpr std::array<float, 4> earlyTapGains { 0.8f, 0.6f, 0.5f, 0.4f };

constexpr double preDelayBufferSeconds = 0.26;
constexpr float maxSizeFactor = 1.6f; // Size 1 + 0.6
} // namespace

VelvetHall::VelvetHall() : network (networkShape)
{
    prepareAtDefaults();
}

void VelvetHall::prepareEngine()
{
    // The early taps sit up to Size x 23 ms behind the pre-delay, so the
    // buffer holds the longest pre-delay plus the longest tap.
    const int preDelayReach = static_cast<int> (std::floor (preDelayBufferSeconds * sampleRate));
    const int longestTap = static_cast<int> (std::ceil (maxSizeFactor * earlyTapMs.back() * 0.001 * sampleRate));
    sizePreDelay (4 + preDelayReach + longestTap + 2, static_cast<float> (preDelayReach));
    network.prepare (sampleRate);
}

void VelvetHall::setEngineKnobs (const ReverbParameters& v)
{
    network.setKnobs (v, mod, sampleRate);
    placeEarlyTaps (earlyTapSamples, earlyTapMs, dsp::clamp01 (v[0]) + 0.6f);
}

void VelvetHall::runAfterPreDelay (float preDelayed, SideFrame& toLoop)
{
    std::array<float, 4> earlyTaps {};
    readEarlyTaps (earlyTapSamples, earlyTapGains, earlyTaps);
    float early = 0.0f;
    for (const float tap : earlyTaps)
        early += tap;

    toLoop.values[0] = network.inject (preDelayed);
    toLoop.values[1] = early * 0.12f;
}

void VelvetHall::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float injection = fromInput.values[0];
    const float early = fromInput.values[1];

    std::array<float, numLines> y {};
    network.read (y);

    // Normalised 8-point Walsh-Hadamard transform, natural order: butterflies
    // of stride 1, 2 and 4, each pair (a, b) becoming (a + b, a - b).
    std::array<float, numLines> h = y;
    const auto butterfly = [&h] (size_t j, size_t stride)
    {
        const float a = h[j];
        const float b = h[j + stride];
        h[j] = a + b;
        h[j + stride] = a - b;
    };
    butterfly (0, 1); butterfly (2, 1); butterfly (4, 1); butterfly (6, 1);
    butterfly (0, 2); butterfly (1, 2); butterfly (4, 2); butterfly (5, 2);
    butterfly (0, 4); butterfly (1, 4); butterfly (2, 4); butterfly (3, 4);

    const float gain = network.getLoopGain();
    std::array<float, numLines> feedback {};
    for (size_t i = 0; i < numLines; ++i)
        feedback[i] = h[i] * 0.35355338f * gain + injection;
    network.write (feedback);

    loopL = (y[0] - y[2] + y[5] - y[7]) * 0.5f + early;
    loopR = (y[1] - y[3] + y[4] - y[6]) * 0.5f + early;
}

template class ReverbFrame<VelvetHall>;
