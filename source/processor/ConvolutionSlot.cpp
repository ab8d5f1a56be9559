#include "ConvolutionSlot.h"

#include <cmath>
#include <thread>

namespace
{
float softClip (float y) noexcept
{
    if (y > 0.8f)
        return 0.8f + 0.2f * std::tanh ((y - 0.8f) * 5.0f);
    if (y < -0.8f)
        return -0.8f - 0.2f * std::tanh ((-y - 0.8f) * 5.0f);
    return y;
}
} // namespace

ConvolutionSlot::ConvolutionSlot() = default;
ConvolutionSlot::~ConvolutionSlot() = default;

int ConvolutionSlot::clampedDelayFor (int irLength) const noexcept
{
    const int lineLength = dryDelay.getNumSamples();
    const int wanted = extraLatency + (irLength >= 2 ? irLength - 1 : 0) + headSize;
    return juce::jlimit (0, lineLength >= 2 ? lineLength - 1 : 0, wanted);
}

void ConvolutionSlot::prepare (double newSampleRate, int blockSize, int channels, int shifterDelay, int expectedIRLength)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlockSize = juce::jmax (blockSize, 1);
    numChannels = juce::jlimit (1, 2, channels);

    convolution.prepare ({ sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels });

    wetBuffer.setSize (numChannels, maxBlockSize);
    wetBuffer.clear();
    dryDelay.setSize (numChannels, maxBlockSize + (int) (9.0 * sampleRate) + 8);
    dryDelay.clear();
    delayWriteIndex = 0;
    ready = false;

    // A response parked before this prepare belongs to the old settings.
    handoff = handoffEmpty;
    responsesPosted = 0;
    responsesTaken = 0;
    expectedIRSize = 0;
    inFlightSize = -1;
    latestInstalled = false;
    wetOpen = false;
    samplesSinceWetOpened = 0;
    wetMuteSamples = (int) std::ceil (frameworkCrossfadeSeconds * sampleRate) + maxBlockSize;

    extraLatency = juce::jmax (shifterDelay, 0);
    dryDelaySamples = clampedDelayFor (expectedIRLength);
}

void ConvolutionSlot::loadImpulseResponse (const juce::AudioBuffer<float>& ir, double irSampleRate)
{
    const int length = ir.getNumSamples();
    if (length < 1 || ir.getNumChannels() < 1)
        return; // the framework would turn an empty response into a unit impulse

    // Claim the parking place; the audio thread holds it only while moving it on.
    for (;;)
    {
        int state = handoff.load();
        if (state == handoffTaking)
        {
            std::this_thread::yield();
            continue;
        }
        if (handoff.compare_exchange_weak (state, handoffWriting))
            break;
    }

    const int channels = juce::jmin (numChannels, ir.getNumChannels());
    incomingResponse.setSize (channels, length + 2, false, false, false);
    for (int c = 0; c < channels; ++c)
    {
        incomingResponse.copyFrom (c, 0, ir, c, 0, length);
        incomingResponse.clear (c, length, 2);
    }
    incomingLength = length;
    incomingRate = irSampleRate > 0.0 ? irSampleRate : sampleRate;
    ready = true;
    ++responsesPosted;
    handoff = handoffParked;
}

void ConvolutionSlot::takeParkedResponse() noexcept
{
    int state = handoffParked;
    if (! handoff.compare_exchange_strong (state, handoffTaking))
        return;

    // Pick a length that neither the playing response nor one still on its
    // way has; the trailing zeros change nothing audible.
    const int current = convolution.getCurrentIRSize();
    const double rateFactor = incomingRate / sampleRate;
    auto sizeAfterResampling = [rateFactor] (int n)
    {
        return rateFactor == 1.0 ? n : juce::roundToInt (juce::jmax (1.0, n / rateFactor));
    };
    int padding = 0;
    while (padding < 2
           && (sizeAfterResampling (incomingLength + padding) == current
               || sizeAfterResampling (incomingLength + padding) == inFlightSize))
        ++padding;

    incomingResponse.setSize (incomingResponse.getNumChannels(), incomingLength + padding, true, false, true);
    convolution.loadImpulseResponse (std::move (incomingResponse), incomingRate,
                                     numChannels > 1 ? juce::dsp::Convolution::Stereo::yes
                                                     : juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    expectedIRSize = sizeAfterResampling (incomingLength + padding);
    inFlightSize = expectedIRSize;
    latestInstalled = false;
    responsesTaken = responsesPosted.load();
    dryDelaySamples = clampedDelayFor (incomingLength);
    handoff = handoffEmpty;
}

bool ConvolutionSlot::needsFeeding() const noexcept
{
    return handoff.load() == handoffParked || (expectedIRSize > 0 && ! latestInstalled.load());
}

void ConvolutionSlot::reset() noexcept
{
    convolution.reset();
    dryDelay.clear();
    wetBuffer.clear();
    delayWriteIndex = 0;
}

void ConvolutionSlot::process (juce::AudioBuffer<float>& io, float wetGain, float dryGain,
                               const juce::AudioBuffer<float>* convolutionInput) noexcept
{
    const int channels = juce::jmin (io.getNumChannels(), numChannels);
    const int numSamples = io.getNumSamples();
    if (numSamples < 1 || channels < 1 || dryDelay.getNumSamples() < 1)
        return;

    takeParkedResponse();

    const juce::AudioBuffer<float>& source =
        (convolutionInput != nullptr && convolutionInput->getNumSamples() >= numSamples
         && convolutionInput->getNumChannels() >= channels)
            ? *convolutionInput
            : io;

    int wetSamples = 0;
    if (expectedIRSize > 0)
    {
        wetSamples = juce::jmin (maxBlockSize, numSamples);
        for (int c = 0; c < channels; ++c)
        {
            if (source.hasBeenCleared())
                wetBuffer.clear (c, 0, wetSamples);
            else
                wetBuffer.copyFrom (c, 0, source, c, 0, wetSamples);
        }
        juce::dsp::AudioBlock<float> block (wetBuffer.getArrayOfWritePointers(), (size_t) channels, (size_t) wetSamples);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (! latestInstalled.load() && convolution.getCurrentIRSize() == expectedIRSize)
        {
            latestInstalled = true;
            inFlightSize = -1;
            if (! wetOpen)
            {
                wetOpen = true;
                samplesSinceWetOpened = 0;
            }
        }
        if (! wetOpen)
            wetSamples = 0;
    }

    mixDryAndWet (io, channels, numSamples, wetSamples, wetGain, dryGain);
}

void ConvolutionSlot::mixDryAndWet (juce::AudioBuffer<float>& io, int channels, int numSamples, int wetSamples,
                                    float wetGain, float dryGain) noexcept
{
    const int lineLength = dryDelay.getNumSamples();
    const int delay = dryDelaySamples.load();
    const float wetStep = (wetGain - lastWetGain) / (float) juce::jmax (numSamples, 1);
    const float dryStep = (dryGain - lastDryGain) / (float) juce::jmax (numSamples, 1);
    const int fadeEnd = wetMuteSamples + wetFadeInSamples;
    const bool gating = wetSamples > 0 && samplesSinceWetOpened < fadeEnd;

    for (int c = 0; c < channels; ++c)
    {
        float* samples = io.getWritePointer (c);
        float* line = dryDelay.getWritePointer (c);
        const float* wet = wetBuffer.getReadPointer (c);
        float w = lastWetGain;
        float g = lastDryGain;
        int writeIndex = delayWriteIndex;

        for (int j = 0; j < numSamples; ++j)
        {
            line[writeIndex] = samples[j];
            int readIndex = writeIndex - delay;
            if (readIndex < 0)
                readIndex += lineLength;

            float y = g * line[readIndex];
            if (j < wetSamples)
            {
                float gate = 1.0f;
                if (gating)
                    gate = juce::jlimit (0.0f, 1.0f, (float) (samplesSinceWetOpened + j - wetMuteSamples)
                                                         / (float) wetFadeInSamples);
                y += w * gate * wet[j];
            }
            samples[j] = softClip (y);

            w += wetStep;
            g += dryStep;
            if (++writeIndex >= lineLength)
                writeIndex = 0;
        }
    }

    delayWriteIndex = (delayWriteIndex + numSamples) % lineLength;
    if (wetSamples > 0 && samplesSinceWetOpened < fadeEnd)
        samplesSinceWetOpened += wetSamples;
    lastWetGain = wetGain;
    lastDryGain = dryGain;
}

void ConvolutionSlot::advanceDryLine (const juce::AudioBuffer<float>& io, int numSamples, float wetGain,
                                      float dryGain) noexcept
{
    const int lineLength = dryDelay.getNumSamples();
    const int channels = juce::jmin (io.getNumChannels(), numChannels);
    numSamples = juce::jmin (numSamples, io.getNumSamples());
    if (numSamples < 1 || channels < 1 || lineLength < 1)
        return;

    for (int c = 0; c < channels; ++c)
    {
        const float* samples = io.getReadPointer (c);
        float* line = dryDelay.getWritePointer (c);
        int writeIndex = delayWriteIndex;
        int done = 0;
        while (done < numSamples)
        {
            const int chunk = juce::jmin (numSamples - done, lineLength - writeIndex);
            juce::FloatVectorOperations::copy (line + writeIndex, samples + done, chunk);
            done += chunk;
            writeIndex = (writeIndex + chunk) % lineLength;
        }
    }
    delayWriteIndex = (delayWriteIndex + numSamples) % lineLength;
    lastWetGain = wetGain;
    lastDryGain = dryGain;
}
