#pragma once

#include "engines/LinearSmoothedValue.h"
#include "engines/StopRequest.h"

#include <vector>

// Two-tap crossfading delay-line pitch shifter: two taps sweep through a
// window half a window apart, each faded out by a raised cosine where its
// offset jumps, plus a straight tap at a fixed delay for ratios near 1.
// Plain value object; prepared at 44100 Hz on construction, so it is never
// run unprepared. One thread at a time; nothing here allocates after prepare.
class PitchShifter
{
public:
    PitchShifter();

    // Sizes and clears everything for the rate (the only place that allocates).
    void prepare (double newSampleRate);

    // Fresh pass at a constant ratio: lines zeroed (lengths kept), write
    // positions and phase 0, ratio set with no glide.
    void resetForPass (float newRatio);

    // Glides to a new ratio over 40 ms; non-finite or non-positive ratios are ignored.
    void setTargetRatio (float newRatio);
    // Sets current and target together (no glide).
    void setRatioImmediately (float newRatio);

    // Steps the ratio glide and the sweep phase once per sample frame, before
    // processSample for that frame's channels; returns the frame's ratio.
    float advanceRatio();

    // Writes one input sample of a channel (0 left, 1 right) and returns one
    // output sample. Reads the phase but does not move it.
    float processSample (int channel, float input, float frameRatio);

    // Linear-interpolated read of a channel's line at a fractional position.
    float readInterpolated (int channel, float position) const;

    double getSampleRate() const { return sampleRate; }
    float getWindowLength() const { return windowLength; }
    int getBufferLength() const { return bufferLength; }
    // Fixed delay of the straight tap: the shifter's latency.
    int getDelay() const { return delay; }
    int getRampLengthSteps() const { return rampLengthSteps; }
    float getPhase() const { return phase; }
    float getRatio() const { return ratio; }
    float getTargetRatio() const { return smoothedRatio.getTargetValue(); }

private:
    static constexpr int numChannels = 2;

    double sampleRate = 44100.0;
    float windowLength = 2205.0f;
    float minOffset = 4.0f;
    int bufferLength = 4426;
    int delay = 1106;
    int rampLengthSteps = 1764;
    float phase = 0.0f;
    float ratio = 1.0f; // last ratio a caller asked for
    std::vector<float> buffers[numChannels];
    int writeIndex[numChannels] {};
    LinearSmoothedValue smoothedRatio { 1.0f };
};

// Transposes the first numSamples samples of one or two channels in place at
// one constant ratio, with the shifter's delay removed, so the result stays
// aligned with the input and keeps its length. Shifts below 0.01 semitone (and
// non-finite ones) leave the audio untouched. Allocates nothing. stop, when
// given, is looked at every dsp::stopCheckInterval frames; false when it
// stopped the pass (the audio is then partly transposed).
bool pitchShiftBuffer (PitchShifter& shifter, float* const* channels, int numChannels, int numSamples, float semitones,
                       const std::atomic<bool>* stop = nullptr);
