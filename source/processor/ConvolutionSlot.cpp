/*
 * Mixes a convolved input with a delayed dry path in real time. loadImpulseResponse resamples a
 * response where needed, splits it into a head and a tail and parks both; the next process call
 * claims them through the handoff state, passes them to the framework and changes the dry delay.
 * process then convolves the same input through both parts, adds the results and lets mixDryAndWet
 * blend them with the dry line. prepare must come first, as it sets the rate, the split point and
 * the buffer sizes the rest relies on.
 */
#include "ConvolutionSlot.h"

#include <cmath>
#include <thread>

namespace
{
// Identity up to 0.8, then a tanh curve that nears but does not pass 1.0: an input of 1.0 gives
// about 0.95. The inner 5 and outer 0.2 multiply to a slope of 1, so the curve joins the straight
// part smoothly.
float softClip (float y) noexcept
{
    if (y > 0.8f)
        return 0.8f + 0.2f * std::tanh ((y - 0.8f) * 5.0f);
    if (y < -0.8f)
        return -0.8f - 0.2f * std::tanh ((-y - 0.8f) * 5.0f);
    return y;
}

// The framework's own resampling and level correction of a response, done here
// on the whole response so that its two parts join without a seam.
juce::AudioBuffer<float> resampleResponse (const juce::AudioBuffer<float>& ir, int channels, double sourceRate,
                                           double targetRate)
{
    const double factor = sourceRate / targetRate;
    juce::AudioBuffer<float> original (channels, ir.getNumSamples());
    for (int c = 0; c < channels; ++c)
        original.copyFrom (c, 0, ir, c, 0, ir.getNumSamples());

    juce::MemoryAudioSource memorySource (original, false);
    juce::ResamplingAudioSource resampler (&memorySource, false, channels);
    const int finalSize = juce::roundToInt (juce::jmax (1.0, ir.getNumSamples() / factor));
    resampler.setResamplingRatio (factor);
    resampler.prepareToPlay (finalSize, sourceRate);

    juce::AudioBuffer<float> result (channels, finalSize);
    resampler.getNextAudioBlock ({ &result, 0, finalSize });
    // Fewer samples add up to a lower level: from 96000 to 48000 Hz the factor is 2, the response
    // has half the samples and each is doubled.
    result.applyGain ((float) factor);
    return result;
}
} // namespace

ConvolutionSlot::ConvolutionSlot() = default;
ConvolutionSlot::~ConvolutionSlot() = default;

// For a response of 48000 samples and no extra latency the delay is 47999 + 2048 = 50047. It stays
// below the line length because mixDryAndWet wraps its read index only once.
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

    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };
    head.convolution.prepare (processSpec);
    tail.convolution.prepare (processSpec);

    // The framework rounds the requested latency up to a power of two and
    // never below the block size.
    tailLatency = juce::nextPowerOfTwo (juce::jmax (maxBlockSize, juce::jmax (64, juce::nextPowerOfTwo (tailBlockSize))));
    // Never below tailLatency, or loadImpulseResponse would get a negative count of leading zeros.
    // Blocks up to 16384 split at 16384, a block of 20000 at 32768.
    splitPoint = juce::jmax (minimumSplit, tailLatency);

    wetBuffer.setSize (numChannels, maxBlockSize);
    wetBuffer.clear();
    tailWetBuffer.setSize (numChannels, maxBlockSize);
    tailWetBuffer.clear();
    dryDelay.setSize (numChannels, maxBlockSize + (int) (9.0 * sampleRate) + 8);
    dryDelay.clear();
    delayWriteIndex = 0;
    ready = false;

    // A response parked before this prepare belongs to the old settings.
    handoff = handoffEmpty;
    responsesPosted = 0;
    responsesTaken = 0;
    for (auto* part : { &head, &tail })
    {
        part->expectedSize = 0;
        part->inFlightSize = -1;
    }
    responseTaken = false;
    latestInstalled = false;
    wetOpen = false;
    samplesSinceWetOpened = 0;
    // At 48000 Hz with blocks of 512 this is 2400 + 512 = 2912 samples.
    wetMuteSamples = (int) std::ceil (frameworkCrossfadeSeconds * sampleRate) + maxBlockSize;

    extraLatency = juce::jmax (shifterDelay, 0);
    dryDelaySamples = clampedDelayFor (expectedIRLength);
}

void ConvolutionSlot::loadImpulseResponse (const juce::AudioBuffer<float>& ir, double irSampleRate)
{
    if (ir.getNumSamples() < 1 || ir.getNumChannels() < 1)
        return; // the framework would turn an empty response into a unit impulse

    const int channels = juce::jmin (numChannels, ir.getNumChannels());
    const double sourceRate = irSampleRate > 0.0 ? irSampleRate : sampleRate;
    juce::AudioBuffer<float> resampled;
    if (sourceRate != sampleRate)
        resampled = resampleResponse (ir, channels, sourceRate, sampleRate);
    const juce::AudioBuffer<float>& response = sourceRate != sampleRate ? resampled : ir;
    const int length = response.getNumSamples();

    // Claim the parking place; the audio thread holds it only while moving it on.
    for (;;)
    {
        int state = handoff.load();
        if (state == handoffTaking)
        {
            std::this_thread::yield();
            continue;
        }
        // An empty or parked place can be claimed, which is how a newer response replaces one not
        // yet taken. The exchange fails if the audio thread got there first, and may fail
        // spuriously, so the loop tries again.
        if (handoff.compare_exchange_weak (state, handoffWriting))
            break;
    }

    // The long-block part hears the input tailLatency late: leading zeros put
    // its first sample back at the split point. A response that ends before
    // the split still replaces what that part played, with one silent sample.
    const int headLength = juce::jmin (length, splitPoint);
    const int leadingZeros = splitPoint - tailLatency;
    // A response of 50000 split at 16384 gives a head of 16384 and, with no leading zeros, a tail
    // of 33616.
    const int tailLength = length > splitPoint ? leadingZeros + (length - splitPoint) : 1;

    head.incoming.setSize (channels, headLength + 2, false, false, false);
    tail.incoming.setSize (channels, tailLength + 2, false, false, false);
    // setSize leaves the contents undefined, and the leading zeros, the spare samples and a
    // one-sample tail must be silent.
    head.incoming.clear();
    tail.incoming.clear();
    for (int c = 0; c < channels; ++c)
    {
        head.incoming.copyFrom (c, 0, response, c, 0, headLength);
        if (length > splitPoint)
            tail.incoming.copyFrom (c, leadingZeros, response, c, splitPoint, length - splitPoint);
    }
    head.incomingLength = headLength;
    tail.incomingLength = tailLength;
    incomingLength = length;
    ready = true;
    ++responsesPosted;
    handoff = handoffParked;
}

// The framework loads in the background and its current size is the only sign used here of what
// plays, so each hand-over needs a length of its own. Two lengths to avoid leave one of three
// free: with 16384 playing and 16385 in flight, 16384 becomes 16386.
void ConvolutionSlot::Part::handOver (double rate, int channels) noexcept
{
    const int current = convolution.getCurrentIRSize();
    int padding = 0;
    while (padding < 2 && (incomingLength + padding == current || incomingLength + padding == inFlightSize))
        ++padding;

    // Shrinks in place without reallocating, as this runs on the audio thread.
    incoming.setSize (incoming.getNumChannels(), incomingLength + padding, true, false, true);
    convolution.loadImpulseResponse (std::move (incoming), rate,
                                     channels > 1 ? juce::dsp::Convolution::Stereo::yes
                                                  : juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    expectedSize = incomingLength + padding;
    inFlightSize = expectedSize;
}

void ConvolutionSlot::takeParkedResponse() noexcept
{
    int state = handoffParked;
    // A place that is empty or being written is left alone; the audio thread does not wait and
    // looks again in the next block.
    if (! handoff.compare_exchange_strong (state, handoffTaking))
        return;

    // Both parts were made at the processing rate: the framework resamples nothing.
    head.handOver (sampleRate, numChannels);
    tail.handOver (sampleRate, numChannels);
    responseTaken = true;
    latestInstalled = false;
    responsesTaken = responsesPosted.load();
    dryDelaySamples = clampedDelayFor (incomingLength);
    // Released last, since the render thread may overwrite both buffers and incomingLength from
    // here on.
    handoff = handoffEmpty;
}

bool ConvolutionSlot::needsFeeding() const noexcept
{
    return handoff.load() == handoffParked || (responseTaken && ! latestInstalled.load());
}

// The dry delay, the gains, the wet gate and a parked response stay as they are.
void ConvolutionSlot::reset() noexcept
{
    head.convolution.reset();
    tail.convolution.reset();
    dryDelay.clear();
    wetBuffer.clear();
    tailWetBuffer.clear();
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
    if (responseTaken)
    {
        wetSamples = juce::jmin (maxBlockSize, numSamples);
        for (int c = 0; c < channels; ++c)
        {
            if (source.hasBeenCleared())
            {
                wetBuffer.clear (c, 0, wetSamples);
                tailWetBuffer.clear (c, 0, wetSamples);
            }
            else
            {
                wetBuffer.copyFrom (c, 0, source, c, 0, wetSamples);
                // Both convolutions replace their block in place, so each needs its own copy of
                // the input.
                tailWetBuffer.copyFrom (c, 0, source, c, 0, wetSamples);
            }
        }
        juce::dsp::AudioBlock<float> headBlock (wetBuffer.getArrayOfWritePointers(), (size_t) channels,
                                                (size_t) wetSamples);
        juce::dsp::AudioBlock<float> tailBlock (tailWetBuffer.getArrayOfWritePointers(), (size_t) channels,
                                                (size_t) wetSamples);
        head.convolution.process (juce::dsp::ProcessContextReplacing<float> (headBlock));
        tail.convolution.process (juce::dsp::ProcessContextReplacing<float> (tailBlock));
        headBlock += tailBlock;

        // Lengths tell that both parts have switched. wetOpen then stays up until the next
        // prepare, so later responses are not muted again.
        if (! latestInstalled.load() && head.playsExpected() && tail.playsExpected())
        {
            latestInstalled = true;
            head.inFlightSize = -1;
            tail.inFlightSize = -1;
            if (! wetOpen)
            {
                wetOpen = true;
                samplesSinceWetOpened = 0;
            }
        }
        // The convolution has run all the same, since the framework takes up a response only while
        // processing; the result is dropped until then.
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
    // From 0 to 1 over 512 samples each step is 1/512; the next block then starts exactly at the
    // target.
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
            // Writing before reading keeps the dry input before it is overwritten and makes a
            // delay of 0 return the current sample.
            line[writeIndex] = samples[j];
            int readIndex = writeIndex - delay;
            if (readIndex < 0)
                readIndex += lineLength;

            float y = g * line[readIndex];
            if (j < wetSamples)
            {
                float gate = 1.0f;
                // With 2912 muted samples the gate opens from 2912 to 3168 and is 0.5 at 3040.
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

// Leaves io untouched and stores the gains, so the next process call glides from these values, not
// from those of the last audible block.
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
            // With a line of 1000, an index of 900 and 512 samples, the copies are 100 and 412
            // long.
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
