#pragma once

#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// Small helpers shared by the swell, render-thread and preview tests.
namespace swelltest
{
// Puts generated audio straight into a source slot and selects all of it.
inline void fillSourceSlot (TesselProcessor& p, int index, int numSamples,
                            const std::function<float (int channel, int sample)>& generator)
{
    std::lock_guard<std::mutex> lock (p.slotMutex);
    auto& slot = p.sourceSlots[(size_t) index];
    slot.audio.setSize (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            slot.audio.setSample (c, i, generator (c, i));
    slot.numSamples = numSamples;
    slot.sampleRate = p.sampleRate.load();
    slot.status = SlotStatus::loadedSource;
    slot.name = "Test";
    p.activeSource = index;
    p.trimIn = 0;
    p.trimOut = numSamples;
    p.tailStart = -1;
}

// Selects engines with their default knobs (0 = Off).
inline void selectEngines (TesselProcessor& p, int delayType, int reverbType)
{
    p.delayFlavor = delayType;
    p.reverbFlavor = reverbType;
    const auto delayKnobs = makeDefaultDelayParameters (delayType);
    const auto reverbKnobs = makeDefaultReverbParameters (reverbType);
    for (int i = 0; i < kDelayKnobCount; ++i)
        p.delayValues[(size_t) i] = delayKnobs[i];
    for (int i = 0; i < kReverbKnobCount; ++i)
        p.reverbValues[(size_t) i] = reverbKnobs[i];
}

// A neutral swell setup: no pitch, no pull, no ring-out, 1 bar at 120 BPM.
inline void neutralSettings (TesselProcessor& p)
{
    selectEngines (p, 0, 0);
    p.pitchSemis = 0.0f;
    p.pull = 0.5f;
    p.ringout = 0.0f;
    p.swellLengthBars = 1.0f;
    p.keepPitch = true;
    p.tailType = 0;
}

// Waits for a condition set by another thread; false after the time-out (a
// guard against hangs, not a speed check).
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// Energy at one frequency (Goertzel), normalised by the length.
inline double toneEnergy (const float* data, int numSamples, double frequency, double sampleRate)
{
    const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double s0 = data[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / ((double) numSamples * numSamples);
}

// Mean number of samples between rising zero crossings (one period).
inline double meanPeriod (const float* data, int start, int end)
{
    int first = -1, last = -1, crossings = 0;
    for (int i = start + 1; i < end; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (double) (last - first) / (crossings - 1) : 0.0;
}
// A processor prepared at the given rate with neutral swell settings, and a
// copy of its swell taken under the lock.
template <int sampleRateHz>
class PreparedProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay ((double) sampleRateHz, 256);
        neutralSettings (processor);
    }

    juce::AudioBuffer<float> swell()
    {
        juce::AudioBuffer<float> copy;
        processor.copySwell (copy);
        return copy;
    }

    TesselProcessor processor;
};

} // namespace swelltest
