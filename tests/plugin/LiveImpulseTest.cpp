/*
 * Checks the impulse response that live mode convolves with, before any audio runs through it.
 * Most tests set the engine fields on a prepared processor, render a response of a chosen length
 * and measure its energy per channel and time range: level, rise towards the end, silence, equal
 * sides or alternating sides. The mono-bass step is also tested alone, by feeding it sines and
 * comparing the result with the gain computed from the filter formula.
 */
#include "processor/TesselProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

namespace
{
constexpr double rate = 48000.0;

struct ImpulseCase
{
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int reverbFlavor;
    int delayFlavor;
    float delayBlend;
    int delayStereo;
    float liveShape;
    // In samples at 48 kHz: 2400 is 50 ms, 24000 is half a second.
    int length;
};

// Serves TEST_P and TEST_F alike. GetParam() is valid only in the TEST_P body, so the TEST_F tests
// set the processor's fields themselves.
class LiveImpulse : public ::testing::TestWithParam<ImpulseCase>
{
protected:
    void SetUp() override { processor.prepareToPlay (rate, 512); }

    juce::AudioBuffer<float> render (int length)
    {
        juce::AudioBuffer<float> ir (2, length);
        // The slot mutex is held for the whole render and released on return; renderLiveImpulse is
        // called with it already locked.
        std::lock_guard<std::mutex> lock (processor.slotMutex);
        processor.renderLiveImpulse (ir);
        return ir;
    }

    // Sum of squares over from up to but not including to, so adjacent ranges share no sample.
    static double energy (const juce::AudioBuffer<float>& ir, int channel, int from, int to)
    {
        double sum = 0.0;
        for (int j = from; j < to; ++j)
            sum += (double) ir.getSample (channel, j) * ir.getSample (channel, j);
        return sum;
    }

    TesselProcessor processor;
};

TEST_P (LiveImpulse, LouderChannelHasL2NormPoint4AndTheResponseRisesIntoItsEnd)
{
    const auto c = GetParam();
    processor.reverbFlavor = c.reverbFlavor;
    processor.delayFlavor = c.delayFlavor;
    processor.delayBlend = c.delayBlend;
    processor.delayStereo = c.delayStereo;
    processor.liveShape = c.liveShape;

    const auto ir = render (c.length);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < c.length; ++j)
            ASSERT_TRUE (std::isfinite (ir.getSample (ch, j)));

    const double left = std::sqrt (energy (ir, 0, 0, c.length));
    const double right = std::sqrt (energy (ir, 1, 0, c.length));
    // One gain rule for both channels: the louder one reaches 0.4 and the quieter keeps its
    // proportion, so 0.4 left with 0.3 right passes.
    EXPECT_NEAR (std::max (left, right), 0.4, 1.0e-4);

    // A reversed tail: the second half holds more than the first (the very
    // end may be the silent pre-delay, reversed).
    const int half = c.length / 2;
    const double first = energy (ir, 0, 0, half) + energy (ir, 1, 0, half);
    const double last = energy (ir, 0, half, c.length) + energy (ir, 1, half, c.length);
    EXPECT_GT (last, 2.0 * first);

    // Faded at both ends.
    EXPECT_EQ (ir.getSample (0, 0), 0.0f);
    EXPECT_EQ (ir.getSample (0, c.length - 1), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, LiveImpulse,
    ::testing::Values (ImpulseCase { "shortestHall", 1, 0, 0.0f, 0, 0.5f, 2400 },
                       ImpulseCase { "hallSteepShape", 1, 0, 0.0f, 0, 1.0f, 24000 },
                       ImpulseCase { "plateSoftShape", 4, 0, 0.0f, 0, 0.1f, 24000 },
                       ImpulseCase { "springWithPingPong", 5, 1, 0.6f, 2, 0.5f, 24000 },
                       ImpulseCase { "delayOnlyDualMono", 0, 2, 1.0f, 1, 0.5f, 12000 },
                       ImpulseCase { "modernWithOrbit", 2, 3, 0.4f, 3, 0.7f, 24000 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (LiveImpulse, BothEnginesOffGiveSilence)
{
    // Three ways of being off: no delay at zero blend, no delay at full blend, and a delay whose
    // blend of 0.001 is too small to count.
    for (const auto& engines : { std::pair<int, float> { 0, 0.0f }, std::pair<int, float> { 0, 1.0f },
                                 std::pair<int, float> { 3, 0.001f } })
    {
        processor.reverbFlavor = 0;
        processor.delayFlavor = engines.first;
        processor.delayBlend = engines.second; // a delay only counts through its blend
        for (int length : { 2400, 24000 })
        {
            const auto ir = render (length);
            // Exact zero is required, so the scaling to a norm of 0.4 must leave a silent response
            // alone.
            EXPECT_EQ (ir.getMagnitude (0, length), 0.0f) << engines.first << " " << length;
        }
    }
}

TEST_F (LiveImpulse, DualMonoDelayAndMonoBassKeepTheSidesEqualBelow240Hz)
{
    processor.reverbFlavor = 0;
    processor.delayFlavor = 1;
    processor.delayBlend = 1.0f;
    processor.delayStereo = 1; // "Dual Mono"
    const auto ir = render (24000);
    // Compares the full signal, not just the lows: equal sides have no side component, so the
    // mono-bass filter has nothing to change.
    for (int j = 0; j < 24000; ++j)
        ASSERT_NEAR (ir.getSample (0, j), ir.getSample (1, j), 1.0e-6f);
}

// The mono-bass step high-passes the side at 240 Hz (one pole: -3 dB at the
// corner) and leaves the mid alone.
TEST (LiveImpulseMonoBass, SideIsHighPassedAt240HzAndTheMidPasses)
{
    constexpr int length = 48000;
    struct Case { double hz; double sideGain; };
    // The one-pole high-pass k (1 - z^-1) / (1 - k z^-1), k = exp(-2 pi 240 / rate).
    const auto sideGainAt = [] (double hz)
    {
        // At 48 kHz k is about 0.969, which gives side gains of roughly 0.24 at 60 Hz, 0.70 at 240
        // Hz and 0.98 at 4000 Hz.
        const double k = std::exp (-2.0 * M_PI * 240.0 / rate);
        const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * hz / rate);
        return std::abs (k * (1.0 - z1) / (1.0 - k * z1));
    };
    EXPECT_NEAR (sideGainAt (240.0), std::sqrt (0.5), 0.02); // about -3 dB at the corner
    for (double hz : { 60.0, 240.0, 4000.0 })
    {
        SCOPED_TRACE (hz);
        const Case c { hz, sideGainAt (hz) };
        juce::AudioBuffer<float> ir (2, length);
        for (int j = 0; j < length; ++j)
        {
            const float mid = 0.3f * (float) std::cos (2.0 * M_PI * c.hz * j / rate);
            const float side = 0.3f * (float) std::sin (2.0 * M_PI * c.hz * j / rate);
            // Left is mid plus side and right is mid minus side, so half their sum and half their
            // difference give the two back separately below.
            ir.setSample (0, j, mid + side);
            ir.setSample (1, j, mid - side);
        }
        TesselProcessor::makeLiveBassMono (ir, length, rate);

        double midPeak = 0.0, sidePeak = 0.0;
        // Only the second half is measured, when the filter's start-up transient has died away.
        for (int j = length / 2; j < length; ++j)
        {
            midPeak = std::max (midPeak, std::abs ((double) ir.getSample (0, j) + ir.getSample (1, j)) * 0.5);
            sidePeak = std::max (sidePeak, std::abs ((double) ir.getSample (0, j) - ir.getSample (1, j)) * 0.5);
        }
        EXPECT_NEAR (midPeak / 0.3, 1.0, 1.0e-4);
        // The tolerance also covers sampling: at 4000 Hz a cycle has just 12 samples, so the
        // shifted side's true peak falls slightly between two of them.
        EXPECT_NEAR (sidePeak / 0.3, c.sideGain, 0.003);
    }

    // One channel has no side, so the buffer must come back untouched. Filtering it as a side
    // would turn the 1.0 into about 0.969.
    juce::AudioBuffer<float> mono (1, 100);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    TesselProcessor::makeLiveBassMono (mono, 100, rate);
    EXPECT_EQ (mono.getSample (0, 0), 1.0f);
}

TEST_F (LiveImpulse, PingPongAlternatesSidesEveryEchoPeriod)
{
    processor.reverbFlavor = 0;
    processor.delayFlavor = 2;
    processor.delayBlend = 1.0f;
    processor.delayStereo = 2; // "Ping-Pong"
    processor.delayValues[0] = 250.0f;
    const int length = 72000; // 1.5 s: the echo period is the full 250 ms = 12000 samples
    const auto ir = render (length);

    // Mono bass mixes the sides a little at low frequencies; each period is
    // still clearly one-sided, alternating.
    for (int period = 1; period < 5; ++period)
    {
        // Leaves out 1000 samples at each edge, where neighbouring echoes may overlap: period 1 is
        // measured from 13000 to 23000.
        const int from = period * 12000 + 1000, to = (period + 1) * 12000 - 1000;
        const double left = energy (ir, 0, from, to), right = energy (ir, 1, from, to);
        // With next to no energy in a period, the ratio between the sides would say nothing.
        if (left + right < 1.0e-9)
            continue;
        // Odd periods belong to the right and even ones to the left, counted from the start of the
        // rendered response.
        if (period % 2 == 1)
            EXPECT_GT (right, 4.0 * left) << period;
        else
            EXPECT_GT (left, 4.0 * right) << period;
    }
}
} // namespace
