/*
 * Shifts pitch by reading a circular line at a speed other than the writing speed, with two
 * crossfaded taps hiding the jumps. One phase, shared by both channels, places the taps:
 * advanceRatio moves it once per frame, then processSample writes and reads each channel's line.
 * pitchShiftBuffer drives the same calls over a whole buffer and drops the latency.
 */
#include "engines/PitchShifter.h"

#include "engines/DspBlocks.h"

#include <algorithm>
#include <cmath>

namespace
{
int toChannel (int channel)
{
    return channel <= 0 ? 0 : 1;
}

// Brings a phase into [0, 1) without loops, so a huge step cannot hang.
float wrapPhase (float value)
{
    if (value >= 0.0f && value < 1.0f)
        return value;
    if (! std::isfinite (value))
        return 0.0f;
    value -= std::floor (value);
    return value < 1.0f ? value : 0.0f; // -tiny - floor rounds up to exactly 1
}

bool isUsableRatio (float r)
{
    return std::isfinite (r) && r > 0.0f;
}
} // namespace

PitchShifter::PitchShifter()
{
    prepare (44100.0);
}

void PitchShifter::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);
    minOffset = 4.0f;
    // 50 ms gives 2205 samples at 44100 Hz; the floor of 512 takes over below 10240 Hz.
    windowLength = static_cast<float> (std::max (0.05 * sampleRate, 512.0));
    bufferLength = 16 + static_cast<int> (2.0f * windowLength);
    // Half the window plus the minimum offset is the middle of the taps' sweep: offsets run from 4
    // to 2209 at 44100 Hz, and the straight tap sits at 1106. Blending it with the shifted signal
    // therefore keeps the average timing.
    delay = static_cast<int> (windowLength * 0.5f + 4.0f);

    for (auto& line : buffers)
        line.assign (static_cast<size_t> (bufferLength), 0.0f);
    for (auto& index : writeIndex)
        index = 0;

    // Preparing also drops the ratio back to 1, so a caller's ratio must be set again afterwards.
    phase = 0.0f;
    ratio = 1.0f;
    rampLengthSteps = static_cast<int> (std::floor (0.04 * sampleRate));
    smoothedRatio.setCurrentAndTarget (1.0f);
    smoothedRatio.reset (rampLengthSteps);
}

void PitchShifter::resetForPass (float newRatio)
{
    for (auto& line : buffers)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& index : writeIndex)
        index = 0;
    phase = 0.0f;
    setRatioImmediately (newRatio);
}

void PitchShifter::setTargetRatio (float newRatio)
{
    // An unusable ratio leaves the previous one and any glide in progress as they were.
    if (! isUsableRatio (newRatio))
        return;
    ratio = newRatio;
    smoothedRatio.setTarget (newRatio);
}

void PitchShifter::setRatioImmediately (float newRatio)
{
    if (! isUsableRatio (newRatio))
        return;
    ratio = newRatio;
    smoothedRatio.setCurrentAndTarget (newRatio);
}

float PitchShifter::advanceRatio()
{
    const float r = smoothedRatio.getNextValue();
    // A tap's offset changes by 1 - r samples per frame, so its read position advances by r. At
    // ratio 2 the offset shrinks by one sample per frame and the phase wraps every 2205 frames at
    // 44100 Hz.
    phase = wrapPhase (phase + (1.0f - r) / windowLength);
    return r;
}

float PitchShifter::processSample (int channel, float input, float frameRatio)
{
    const int c = toChannel (channel);
    auto& line = buffers[c];
    if (line.empty())
        return input;

    const int i = writeIndex[c];
    line[static_cast<size_t> (i)] = input;
    writeIndex[c] = i + 1 < bufferLength ? i + 1 : 0;

    // Adding the length first keeps the index from going negative: with i = 0, a length of 4426
    // and a delay of 1106, it is 3320.
    const float straight = line[static_cast<size_t> ((bufferLength + i - delay) % bufferLength)];

    // The shifted signal fades in as the ratio leaves 1: none up to a deviation of 0.0012, all of
    // it from 0.0145, about a quarter of a semitone. A glide through 1 thus has no hard switch.
    const float wet = dsp::clamp01 ((std::fabs (frameRatio - 1.0f) - 0.0012f) / 0.0133f);
    if (1.0f - wet > 0.999f)
        return straight;

    float phaseA = phase + 0.5f;
    if (phaseA >= 1.0f)
        phaseA -= 1.0f;
    const float writtenAt = static_cast<float> (i);
    const float tapA = readInterpolated (c, writtenAt - (windowLength * phaseA + minOffset));
    const float tapB = readInterpolated (c, writtenAt - (windowLength * phase + minOffset));

    // Tap B jumps at phase 0, where its weight is 0; tap A jumps at phase 0.5, where B has the
    // full weight. The weights always add up to 1, and at phase 0.25 each is 0.5.
    const float w = (1.0f - std::cos (dsp::twoPi * phase)) * 0.5f;
    const float shifted = tapB * w + tapA * (1.0f - w);
    return shifted * wet + straight * (1.0f - wet);
}

float PitchShifter::readInterpolated (int channel, float position) const
{
    const auto& line = buffers[toChannel (channel)];
    return dsp::readFractional (line.data(), static_cast<int> (line.size()), position);
}

bool pitchShiftBuffer (PitchShifter& shifter, float* const* channels, int numChannels, int numSamples, float semitones,
                       const std::atomic<bool>* stop)
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return true;
    if (! std::isfinite (semitones) || std::fabs (semitones) < 0.01f)
        return true;

    const int used = std::min (numChannels, 2);
    for (int c = 0; c < used; ++c)
        if (channels[c] == nullptr)
            return true;

    const float passRatio = std::pow (2.0f, semitones / 12.0f);
    // Extreme shifts can overflow the power to infinity or underflow it to 0; the audio is then
    // left as it is.
    if (! isUsableRatio (passRatio))
        return true;
    shifter.resetForPass (passRatio);
    const int delay = shifter.getDelay();

    // In place: output frame i - delay is written only after input frame i has
    // been read, and every earlier input was read before it.
    for (int i = 0; i < numSamples + delay; ++i)
    {
        // The first check comes at frame 0, so a stop requested beforehand leaves the audio
        // unchanged.
        if (i % dsp::stopCheckInterval == 0 && dsp::isStopRequested (stop))
            return false;
        const float r = shifter.advanceRatio();
        for (int c = 0; c < used; ++c)
        {
            // Past the end, zeros push the last delayed samples out of the lines.
            const float x = i < numSamples ? channels[c][i] : 0.0f;
            const float y = shifter.processSample (c, x, r);
            if (i >= delay)
                channels[c][i - delay] = y;
        }
    }
    return true;
}
