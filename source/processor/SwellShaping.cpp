/*
 * Measures, trims and colours the rendered tail of a swell, and steers the search for a reverb
 * decay that fits it. The search is a feedback loop: it renders with a decay, reads back one
 * number, and derives the next decay from it. The curve functions give a gain for a single
 * position, while the buffer functions work in place on at most the frames the buffer has. Nothing
 * is kept between calls, so results depend on the arguments alone. Functions that take a stop flag
 * and return bool give false when stopped, which leaves the buffer partly processed.
 */
#include "SwellShaping.h"

#include "FilterStage.h"
#include "engines/StopRequest.h"

#include <cmath>
#include <cstdint>

namespace tessel::swell
{
int audibleTailEnd (const juce::AudioBuffer<float>& tail, int numSamples)
{
    numSamples = juce::jmin (numSamples, tail.getNumSamples());
    float peak = 0.0f;
    for (int c = 0; c < tail.getNumChannels(); ++c)
        peak = juce::jmax (peak, tail.getMagnitude (c, 0, numSamples));
    // The threshold is 1% of the loudest channel's peak (40 dB below it), with an absolute floor
    // so a nearly silent tail isn't measured by its own noise.
    const float threshold = juce::jmax (0.01f * peak, 0.00001f);

    int end = 1;
    for (int c = 0; c < tail.getNumChannels(); ++c)
    {
        const float* data = tail.getReadPointer (c);
        // Scans backwards and stops at the furthest end found so far, so a later channel can only
        // lengthen the result.
        for (int i = numSamples - 1; i > end; --i)
        {
            if (std::abs (data[i]) > threshold)
            {
                end = i + 1;
                break;
            }
        }
    }
    return end > 1 ? juce::jmin (numSamples, end) : 2;
}

// Longer swells start from a longer decay: 4 s gives 0.44, and the upper limit takes over from
// about 9.6 s.
float initialAdaptiveDecay (double seconds)
{
    return juce::jlimit (0.1f, 0.92f, (float) (0.1 + 0.085 * seconds));
}

namespace
{
// Returns how many renders ran, or -1 when negativeFails is set and a render reports a negative
// value. Without it, a negative value is just a very low reading and raises the decay.
int runAdaptiveDecaySearch (float firstDecay, const std::function<float (float)>& render,
                            const std::atomic<bool>* cancel, bool negativeFails)
{
    float decay = firstDecay;
    int renders = 0;
    while (renders < maxAdaptiveRenders)
    {
        const float v = render (decay);
        ++renders;
        if (negativeFails && v < 0.0f)
            return -1;
        // Cancel is looked at only after a render, so at least one runs when maxAdaptiveRenders
        // allows it.
        if ((v >= 0.9f && v <= 1.2f) || (cancel != nullptr && cancel->load()))
            break;

        // Each step is at least 0.05, so a move below 0.01 means the decay is pinned at a limit
        // and another render would change almost nothing.
        const float next = nextAdaptiveDecay (decay, v);
        if (std::abs (next - decay) < 0.01f)
            break;
        decay = next; // the last render's tail is kept even when this moved after it
    }
    return renders;
}
} // namespace

int searchAdaptiveDecay (float firstDecay, const std::function<float (float)>& render, const std::atomic<bool>* cancel)
{
    return runAdaptiveDecaySearch (firstDecay, render, cancel, true);
}

int searchAdaptiveDecayMeasured (float firstDecay, const std::function<float (float)>& measure,
                                 const std::atomic<bool>* cancel)
{
    return runAdaptiveDecaySearch (firstDecay, measure, cancel, false);
}

float nextAdaptiveDecay (float decay, float v)
{
    // The step grows with the miss: at decay 0.5, v = 0.5 adds 0.225 and gives 0.725, while v =
    // 1.55 takes off 0.15, subject to the floor.
    return v < 0.9f ? juce::jmin (decay + juce::jmax (0.45f * (1.0f - v), 0.05f), 0.97f)
                    : juce::jmax (decay - juce::jmax (0.3f * (v - 1.05f), 0.05f), adaptiveDecayFloor);
}

float bloomEnvelope (int j, int count, float bloom)
{
    if (bloom < 0.02f)
        return 1.0f;
    // More bloom holds the silence longer and steepens the rise. Bloom 0.5 stays at zero for the
    // first 36%, then reaches about 0.21 halfway through the rest (0.5 to the power 2.25).
    const float start = 0.72f * bloom;
    const float power = 1.0f + 2.5f * bloom;
    const float x = (float) j / (float) juce::jmax (count - 1, 1);
    const float q = x <= start ? 0.0f : (x - start) / (1.0f - start);
    return std::pow ((3.0f - 2.0f * q) * q * q, power);
}

float pullGain (float pull, int k, int span)
{
    if (k >= span)
        return 1.0f; // the ring-out keeps its level
    // Maps pull to -1..1 with 0.5 neutral. Pull 1 rises from 0.05 to 1; pull 0 falls from 2 to 1.
    // Both reach 1 at the last frame of a span longer than one, so the ring-out joins without a
    // jump.
    const float d = (pull - 0.5f) * 2.0f;
    const float x = (float) k / (float) juce::jmax (span - 1, 1);
    if (d >= 0.0f)
        return 1.0f - d + (0.95f * std::pow (x, 2.5f) + 0.05f) * d;
    return 1.0f - std::pow (1.0f - x, 1.5f) * d;
}

float fadeCurve (int curve, float t)
{
    // The clamp keeps every curve within 0 to 1 and the square root off negative input. An unknown
    // curve index is linear.
    t = juce::jlimit (0.0f, 1.0f, t);
    switch (curve)
    {
        case 1: return t * t;
        case 2: return std::sqrt (t);
        case 3: return t * t * (3.0f - 2.0f * t);
        case 4: return std::sin (t * juce::MathConstants<float>::halfPi);
        default: return t;
    }
}

LaneTrims settleTrims (int count, double sampleRate, bool keep, const RestoredTrims& restored, const LaneTrims& current)
{
    LaneTrims result = current;
    int start = 0, end = 0;

    // Restored trims win over keep, but only if their length is within 1% of the new one (at least
    // one frame): 480 frames either way for 48000.
    const bool restoredFits = restored.pending && restored.length >= 1
                              && std::abs (restored.length - count) <= juce::jmax (restored.length / 100, 1);
    if (restoredFits)
    {
        start = juce::jlimit (0, count, restored.trimIn);
        // A trimOut below 1 stands for the end of the swell.
        end = restored.trimOut < 1 ? count : restored.trimOut;
    }
    else if (! keep)
    {
        result.trimIn = 0;
        result.trimOut = count;
        // Defaults for 48000 frames at 48 kHz: a fade-in of 3360 and a fade-out of 384. The caps
        // keep both fades from overlapping in very short swells.
        result.fadeIn = juce::jmin ((int) (count * 0.07), count / 2);
        result.fadeOut = juce::jmin ((int) (sampleRate * 0.008), count / 4);
        return result;
    }
    else
    {
        start = juce::jlimit (0, count, current.trimIn);
        end = current.trimOut < 1 ? count : current.trimOut;
    }

    // An end before the start collapses to an empty range, which also forces both fades to 0. The
    // fades come from current even when the trims were restored.
    end = end >= start ? juce::jmin (count, end) : start;
    result.trimIn = start;
    result.trimOut = end;
    result.fadeIn = juce::jlimit (0, end - start, current.fadeIn);
    result.fadeOut = juce::jlimit (0, end - start, current.fadeOut);
    return result;
}

bool clearStoppably (juce::AudioBuffer<float>& buffer, const std::atomic<bool>* stop)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (! dsp::forEachStretch (buffer.getNumSamples(), stop, [&] (int from, int to) { buffer.clear (c, from, to - from); }))
            return false;
    return true;
}

bool copyStoppably (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, int numSamples,
                    const std::atomic<bool>* stop)
{
    if (source.getNumChannels() < 1)
        return true;
    numSamples = juce::jmin (numSamples, dest.getNumSamples(), source.getNumSamples());
    // Extra destination channels repeat the source's last channel, so a mono source fills both
    // sides. Frames beyond numSamples keep their old content.
    for (int c = 0; c < dest.getNumChannels(); ++c)
        if (! dsp::forEachStretch (numSamples, stop, [&] (int from, int to)
                                   { dest.copyFrom (c, from, source, juce::jmin (c, source.getNumChannels() - 1), from, to - from); }))
            return false;
    return true;
}

void applyLinearFades (juce::AudioBuffer<float>& buffer, int numSamples, int fadeIn, int fadeOut)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* data = buffer.getWritePointer (c);
        // Divides by the full fade length, so a fade longer than the buffer keeps its slope and
        // never reaches full level. A length of 0 skips the loop and the division.
        for (int j = 0; j < juce::jmin (fadeIn, numSamples); ++j)
            data[j] *= (float) j / (float) fadeIn;
        for (int j = 0; j < juce::jmin (fadeOut, numSamples); ++j)
            data[numSamples - 1 - j] *= (float) j / (float) fadeOut;
    }
}

bool applyDamage (juce::AudioBuffer<float>& buffer, int numSamples, float amount, const std::atomic<bool>* stop)
{
    // Written as a negated comparison so that NaN also leaves the buffer untouched.
    if (! (amount > 0.001f))
        return true;
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    const float c = amount;
    const float drive = 3.0f * c + 1.0f;
    constexpr std::uint64_t mask48 = (std::uint64_t (1) << 48) - 1;
    std::uint64_t state = 0x5EED5EEDu; // fixed: the same swell always gets the same grain

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer (ch);
        const bool finished = dsp::forEachStretch (numSamples, stop, [&] (int from, int to)
        {
            for (int i = from; i < to; ++i)
            {
                const float s = data[i];
                const float y = (1.0f - c) * s + c * std::tanh (drive * s);
                // The state runs on across stretches and channels, so stretch size doesn't alter
                // the grain and each channel gets a different part of the sequence.
                state = (state * 0x5DEECE66Dull + 11u) & mask48;
                const double r = juce::jmin ((double) ((state >> 16) & 0xffffffffull) / 4294967296.0, 0.9999999);
                // The grain scales with the sample's own level, at most 2% of it at full amount,
                // so silence stays silent.
                data[i] = y + 0.02f * c * (2.0f * (float) r - 1.0f) * std::abs (y);
            }
        });
        if (! finished)
            return false;
    }
    return true;
}

bool applyReveal (juce::AudioBuffer<float>& buffer, int numSamples, float reveal, double sampleRate,
                  const std::atomic<bool>* stop)
{
    if (! (reveal < 0.97f) || sampleRate <= 0.0)
        return true;
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    const double lo = std::log (650.0), hi = std::log (20000.0);
    // Interpolates on a logarithmic scale: reveal 0.5 gives about 3606 Hz. The cap at 0.45 of the
    // sample rate keeps the tangent below its pole at half the rate.
    const double fc = juce::jmin (std::exp (lo + (hi - lo) * (double) reveal), 0.45 * sampleRate);
    const float g = (float) std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
    constexpr float k = 1.0f / 0.95f;

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
    {
        // Fresh for each channel but declared outside the stretch callback, so the filters carry
        // on across stretch boundaries without clicks.
        SvfState first, second;
        float* data = buffer.getWritePointer (ch);
        const bool finished = dsp::forEachStretch (numSamples, stop, [&] (int from, int to)
        {
            for (int i = from; i < to; ++i)
                data[i] = svfStep (second, svfStep (first, data[i], g, k).lowPass, g, k).lowPass;
        });
        if (! finished)
            return false;
    }
    return true;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    float peak = 0.0f;
    if (numSamples > 0)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, numSamples));
    return peak;
}

bool isSilent (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return ! (peakOf (buffer, numSamples) > silentPeak);
}

float normaliseGain (float peak)
{
    // Aims for a peak of 0.6 with at most eightfold gain: 0.3 is doubled, 1.2 is halved. Silence
    // keeps unity, so its noise isn't lifted.
    return peak > silentPeak ? juce::jmin (0.6f / peak, 8.0f) : 1.0f;
}

void normalisePeak (juce::AudioBuffer<float>& buffer, int numSamples)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    // One gain from the loudest channel keeps the balance between channels.
    const float gain = normaliseGain (peakOf (buffer, numSamples));
    if (gain != 1.0f)
        buffer.applyGain (0, numSamples, gain);
}

float swellLevelGain (float level)
{
    // Linear in decibels: 0 gives -24 dB, 0.8 gives unity and 1 gives +6 dB, about double.
    const float dB = juce::jlimit (0.0f, 1.0f, level) * 30.0f - 24.0f;
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
}
} // namespace tessel::swell
