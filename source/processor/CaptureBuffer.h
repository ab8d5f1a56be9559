#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The capture record: up to 60 s (plus 8 samples) of stereo input, filled by
// the audio thread while a capture runs and taken by the vault afterwards.
struct CaptureBuffer
{
    juce::AudioBuffer<float> audio;
    int capacity = 0;
    double sampleRate = 44100.0;
    // Read by the message thread as the captured length, so atomic.
    std::atomic<int> writePosition { 0 };
    std::atomic<bool> recording { false };
    std::atomic<bool> full { false };

    // Sizes for a new rate and clears everything (prepare-to-play only).
    void prepare (double newSampleRate);

    // Appends input while recording; stops and raises `full` at capacity.
    // inR may be null (mono input feeds both channels).
    void appendToCaptureBuffer (const float* inL, const float* inR, int count) noexcept;
};
