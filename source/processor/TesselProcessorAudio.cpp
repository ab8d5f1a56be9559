/*
 * Turns the host's input block into the output block: the input is captured, then a preview is
 * mixed over it or the live path runs, and gain, filters and the scope feed follow. Capture
 * precedes the steps that write to the buffer, so it sees the untouched input; the scope comes
 * last, so it shows the finished output. Preview and scope state is shared with other threads
 * through atomics, and mixPreview works on local copies of gain and position that it writes back
 * when it is done.
 */
#include "TesselProcessor.h"

#include <cmath>

void TesselProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    captureTransport.update (captureBuffer, buffer.getReadPointer (0),
                            numChannels > 1 ? buffer.getReadPointer (1) : nullptr, numSamples, getPlayHead());

    if (previewPlaying.load())
        mixPreview (buffer, numChannels, numSamples);

    // The flag is read again because mixPreview clears it when the preview ends; the live path can
    // then take over within the same block.
    if (liveMode.load() && ! previewPlaying.load())
        runLivePath (buffer, numChannels, numSamples);
    else
        pauseLivePath(); // an abandoned swap starts again later

    const float dB = getOutputDecibels();
    // Decibels become a linear factor: -6 dB gives about 0.5, and -100 dB or less gives zero.
    const float target = dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
    if (target != outputGain.getTargetValue())
        outputGain.setTargetValue (target);
    if (outputGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The smoother advances once per sample, outside the channel loop; advancing it per
            // channel would give left and right different gains.
            const float gain = outputGain.getNextValue();
            for (int channel = 0; channel < numChannels; ++channel)
                buffer.getWritePointer (channel)[i] *= gain;
        }
    }
    else
    {
        buffer.applyGain (0, numSamples, outputGain.getTargetValue());
    }

    // With outFilterWet set, runLivePath has already filtered the wet input. A playing preview
    // bypasses that path, so it is filtered here.
    if (! outFilterWet.load() || previewPlaying.load())
        applyOutputFilters (buffer, numSamples);

    feedScope (buffer, numChannels, numSamples);
}

void TesselProcessor::mixPreview (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Raised before previewPlaying is read: a preview start clears previewPlaying
    // and then waits for this flag, so it never refills the buffer under our reads.
    previewMixing = true;
    if (! previewPlaying.load())
    {
        previewMixing = false;
        return;
    }

    const double rate = sampleRate.load();
    // At 48 kHz the fade-in takes 240 samples, a requested stop 720 and the fade before the end
    // 480. The lower bound of one sample keeps the divisions valid at tiny rates.
    const float fadeInStep = 1.0f / (float) juce::jmax (0.005 * rate, 1.0);
    const float stopStep = 1.0f / (float) juce::jmax (0.015 * rate, 1.0);
    const float endFade = (float) juce::jmax (0.01 * rate, 1.0);
    const bool stopRequested = previewStopRequested.load();

    float g = previewGain.load();
    int p = previewPosition.load();
    // The writers keep the end inside the buffer; clamp anyway so a bad end can
    // never read past it.
    const int end = juce::jmin (previewEnd.load(), previewBuffer.getNumSamples());
    const int previewChannels = previewBuffer.getNumChannels();
    float* outL = buffer.getWritePointer (0);
    float* outR = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const float* inL = previewChannels > 0 ? previewBuffer.getReadPointer (0) : nullptr;
    const float* inR = previewChannels > 1 ? previewBuffer.getReadPointer (1) : inL;

    auto stop = [&]
    {
        previewPlaying = false;
        previewStopRequested = false;
        g = 0.0f;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        if (p >= end || p < 0 || inL == nullptr)
        {
            stop();
            break;
        }
        if (stopRequested)
        {
            if (g <= 0.0f)
            {
                stop();
                break;
            }
            g = juce::jmax (g - stopStep, 0.0f);
        }
        else
        {
            g = juce::jmin (g + fadeInStep, 1.0f);
        }

        // The smaller of the two fades wins, so a stop close to the end does not jump. With an end
        // fade of 480 samples, 120 samples before the end the weight is at most 0.25, and the
        // input keeps the other 0.75.
        const float w = juce::jmin ((float) (end - p) / endFade, g);
        outL[i] = (1.0f - w) * outL[i] + w * inL[p];
        if (outR != nullptr)
            outR[i] = (1.0f - w) * outR[i] + w * inR[p];
        ++p;
    }

    // Gain and position are stored before previewMixing is lowered, so a preview start waiting on
    // that flag cannot have its new values overwritten by these.
    previewGain = g;
    previewPosition = p;
    previewMixing = false;
}

void TesselProcessor::applyOutputFilters (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (channels == 0 || numSamples <= 0)
        return;
    outputFilters.process (buffer.getArrayOfWritePointers(), channels, numSamples, outHpf.load(), outLpf.load());
}

void TesselProcessor::feedScope (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const float* left = buffer.getReadPointer (0);
    const float* right = numChannels > 1 ? buffer.getReadPointer (1) : left;
    int writeIndex = scopeWriteIndex.load();

    for (int i = 0; i < numSamples; ++i)
    {
        scopePeak = juce::jmax (std::abs (right[i]), std::abs (left[i]), scopePeak);
        if (++scopeSampleCounter >= 512)
        {
            scopeRing[(size_t) writeIndex] = scopePeak;
            writeIndex = (writeIndex + 1) % 512;
            scopeWriteIndex = writeIndex;
            scopeSampleCounter = 0;
            scopePeak = 0.0f;
        }
    }
}

void TesselProcessor::copyScopeRing (float* destination) const
{
    // The write index points at the slot to be overwritten next, which is the oldest peak, so the
    // copy runs from oldest to newest.
    const int start = scopeWriteIndex.load();
    for (int i = 0; i < 512; ++i)
        destination[i] = scopeRing[(size_t) ((start + i) % 512)].load();
}
