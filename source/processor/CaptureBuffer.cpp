/*
 * Records stereo input into a buffer sized once in prepare, so that appending on the audio thread
 * never allocates, and ends the recording by itself when the space runs out.
 */
#include "CaptureBuffer.h"

void CaptureBuffer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 44100 Hz this is 2646008 samples; a negative rate leaves just the 8.
    capacity = 8 + (int) std::trunc (60.0 * juce::jmax (0.0, newSampleRate));
    audio.setSize (2, capacity, false, false, false);
    audio.clear();
    writePosition = 0;
    recording = false;
    full = false;
}

void CaptureBuffer::appendToCaptureBuffer (const float* inL, const float* inR, int count) noexcept
{
    if (! recording.load() || inL == nullptr)
        return;

    const float* right = inR != nullptr ? inR : inL;
    float* outL = audio.getNumChannels() > 0 ? audio.getWritePointer (0) : nullptr;
    float* outR = audio.getNumChannels() > 1 ? audio.getWritePointer (1) : nullptr;
    const int limit = juce::jmin (capacity, audio.getNumSamples());
    int position = writePosition.load();

    for (int j = 0; j < count; ++j)
    {
        // Filling the last place does not raise full; the next sample does.
        if (position >= limit || outL == nullptr || outR == nullptr)
        {
            recording = false;
            full = true;
            break;
        }
        outL[position] = inL[j];
        outR[position] = right[j];
        ++position;
    }
    writePosition = position;
}
