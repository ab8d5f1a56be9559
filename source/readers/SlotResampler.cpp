/*
 * Works out how long a slot becomes at another sample rate and converts its samples. The length
 * functions and the conversion are separate steps: resampleToStereo() fills exactly the outLength
 * it is given and does not derive it from the rates. Samples are bounded both before and after
 * interpolation, and nothing is kept between calls.
 */
#include "SlotResampler.h"

#include <cmath>

namespace tessel::resampling
{
namespace
{
// The upper limit keeps the cast to a 64-bit integer exact; NaN, infinity, zero and negative rates
// all give false.
bool isWholeNumber (double x) noexcept
{
    return std::isfinite (x) && x > 0.0 && x < 1.0e12 && std::floor (x) == x;
}

// Finiteness is tested first because clamping gives NaN no meaningful value: 100 becomes 64, but
// infinity becomes 0.
void makeFiniteAndBounded (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float value = data[i];
        data[i] = std::isfinite (value) ? juce::jlimit (-maxSlotMagnitude, maxSlotMagnitude, value) : 0.0f;
    }
}
} // namespace

void makeFiniteAndBounded (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    numSamples = juce::jlimit (0, buffer.getNumSamples(), numSamples);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        makeFiniteAndBounded (buffer.getWritePointer (channel), numSamples);
}

juce::int64 resampledLength (juce::int64 numSamples, double fromRate, double toRate) noexcept
{
    // Written as a negated comparison so that a NaN rate is caught as well.
    if (numSamples <= 0 || ! (fromRate > 0.0) || ! (toRate > 0.0))
        return 0;

    if (isWholeNumber (fromRate) && isWholeNumber (toRate))
    {
        // Integer arithmetic: a double quotient loses a sample (44099 for 44100).
        const auto from = (juce::int64) fromRate;
        const auto to = (juce::int64) toRate;
        // Multiplies before dividing, so only the final result is truncated: 100 samples from
        // 48000 to 44100 give 4410000 / 48000 = 91. A product that would overflow falls through to
        // the floating-point path.
        if (numSamples <= std::numeric_limits<juce::int64>::max() / to)
            return numSamples * to / from;
    }

    const double exact = (double) numSamples * toRate / fromRate;
    // Guard against a product like 44099.99999999 truncating to 44099.
    const double nearest = std::round (exact);
    const double value = std::abs (exact - nearest) < 1.0e-6 ? nearest : std::floor (exact);
    // Casting a double beyond the 64-bit range is undefined, so the value is held just below that
    // limit.
    return value >= 9.0e18 ? (juce::int64) 9.0e18 : (juce::int64) value;
}

int resampledSlotLength (juce::int64 numSamples, double fromRate, double toRate) noexcept
{
    const juce::int64 length = resampledLength (numSamples, fromRate, toRate);
    if (length <= 0)
        return 1;
    // At 44100 Hz the cap is 2646000 samples, which also brings the length into int range before
    // the cast.
    const auto cap = (juce::int64) std::trunc (60.0 * toRate);
    return (int) juce::jmin (length, cap);
}

juce::AudioBuffer<float> resampleToStereo (const juce::AudioBuffer<float>& source, int numSamples,
                                           double fromRate, double toRate, int outLength)
{
    // Cleared at once, so the early return below gives silence of the requested length.
    juce::AudioBuffer<float> result (2, juce::jmax (outLength, 0));
    result.clear();

    const int sourceChannels = source.getNumChannels();
    numSamples = juce::jlimit (0, source.getNumSamples(), numSamples);
    if (sourceChannels == 0 || numSamples == 0 || outLength <= 0 || ! (fromRate > 0.0) || ! (toRate > 0.0))
        return result;

    // Input samples consumed per output sample, about 1.088 from 48000 to 44100; producing 44100
    // samples then needs about 48000 plus 11 of padding.
    const double ratio = fromRate / toRate;
    // Silence past the end so the interpolator never reads beyond the source.
    const int padding = (int) std::ceil (ratio * 2.0) + 8;
    const auto needed = (juce::int64) std::ceil ((double) outLength * ratio) + padding;
    const int paddedLength = (int) juce::jmin<juce::int64> (juce::jmax<juce::int64> (needed, numSamples), 1 << 30);

    std::vector<float> padded ((size_t) paddedLength, 0.0f);
    for (int channel = 0; channel < 2; ++channel)
    {
        // A mono source gives channel 0 twice; channels past the second are not used.
        const float* in = source.getReadPointer (juce::jmin (channel, sourceChannels - 1));
        std::copy (in, in + juce::jmin (numSamples, paddedLength), padded.begin());
        std::fill (padded.begin() + juce::jmin (numSamples, paddedLength), padded.end(), 0.0f);
        // Huge finite samples would overflow inside the interpolator.
        makeFiniteAndBounded (padded.data(), juce::jmin (numSamples, paddedLength));

        // A new interpolator for each channel, so no history from the left leaks into the start of
        // the right.
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        interpolator.process (ratio, padded.data(), result.getWritePointer (channel), outLength,
                              paddedLength, 0);
    }
    // The interpolating curve can overshoot its input samples, so bounded input does not guarantee
    // bounded output.
    makeFiniteAndBounded (result, outLength);
    return result;
}
} // namespace tessel::resampling
