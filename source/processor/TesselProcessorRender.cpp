#include "TesselProcessor.h"

#include "SwellShaping.h"
#include "TailRouting.h"

#include <cmath>

namespace
{
int truncSamples (double seconds, double rate) noexcept
{
    return (int) (seconds * rate);
}

// Grows a buffer to two channels and at least numSamples; a longer one keeps its length.
void ensureStereo (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() < numSamples)
        buffer.setSize (2, juce::jmax (numSamples, buffer.getNumSamples()), false, false, true);
}
} // namespace

//==============================================================================
DelayMachine* TesselProcessor::getDelayEngine (int type) noexcept
{
    switch (type)
    {
        case DelayType::tapeEcho: return &tapeEcho;
        case DelayType::pedalDigital: return &pedalDigital;
        case DelayType::magneticDrum: return &magneticDrum;
        case DelayType::tapeWitness: return &tapeWitness;
        case DelayType::coldRack: return &coldRack;
        case DelayType::vaultDelay: return &vaultDelay;
        default: return nullptr;
    }
}

ReverbSpace* TesselProcessor::getReverbEngine (int type) noexcept
{
    switch (type)
    {
        case ReverbType::velvetHall: return &velvetHall;
        case ReverbType::modernSpace: return &modernSpace;
        case ReverbType::shimmerVerb: return &shimmerVerb;
        case ReverbType::plateVerb: return &plateVerb;
        case ReverbType::springVerb: return &springVerb;
        default: return nullptr;
    }
}

namespace
{
tessel::tail::StageEngines selectedEngines (TesselProcessor& p)
{
    tessel::tail::StageEngines engines;
    engines.delayType = p.delayFlavor.load();
    engines.delay = p.getDelayEngine (engines.delayType);
    for (int i = 0; i < kDelayKnobCount; ++i)
        engines.delayKnobs[i] = p.delayValues[(size_t) i].load();
    engines.reverbType = p.reverbFlavor.load();
    engines.reverb = p.getReverbEngine (engines.reverbType);
    for (int i = 0; i < kReverbKnobCount; ++i)
        engines.reverbKnobs[i] = p.reverbValues[(size_t) i].load();
    return engines;
}

tessel::tail::StageControls stageControls (TesselProcessor& p)
{
    tessel::tail::StageControls controls;
    controls.tail = p.tail.load();
    controls.ghost = p.ghost.load();
    controls.delaySync = p.delaySync.load();
    controls.cancel = &p.renderCancel;
    if (controls.delaySync)
        controls.syncedDelayTimeMs = p.getSyncedDelayTimeMs();
    return controls;
}

// The Time knob shows the synced time the delay stage last ran with, so it is
// published only by renders that run the delay.
void publishSyncedTime (TesselProcessor& p, const tessel::tail::StageControls& controls, bool delayRuns)
{
    if (controls.delaySync && delayRuns)
        p.syncedDelayTimeMs.exchange (controls.syncedDelayTimeMs);
}
} // namespace

void TesselProcessor::applyTailRouting (juce::AudioBuffer<float>& buffer, int numSamples, int tailTypeIndex,
                                        double seconds, float decayOverride, float diffuseBoost)
{
    const auto engines = selectedEngines (*this);
    const auto controls = stageControls (*this);
    publishSyncedTime (*this, controls,
                       tessel::tail::routingRunsDelay (tailTypeIndex, engines.delayOn(), engines.reverbOn()));
    tessel::tail::applyTailRouting (engines, controls, buffer, numSamples, tailTypeIndex, seconds, decayOverride,
                                    diffuseBoost, parallelScratch);
}

void TesselProcessor::applyDelayStage (juce::AudioBuffer<float>& buffer, int numSamples, double seconds,
                                       float maxTimeMs, float feedbackBoost)
{
    const auto engines = selectedEngines (*this);
    const auto controls = stageControls (*this);
    publishSyncedTime (*this, controls, engines.delayOn());
    tessel::tail::applyDelayStage (engines, controls, buffer, numSamples, seconds, maxTimeMs, feedbackBoost);
}

void TesselProcessor::applyReverbStage (juce::AudioBuffer<float>& buffer, int numSamples, double seconds,
                                        float decayOverride, float diffuseBoost, float shimmerScale,
                                        float preDelayScale)
{
    const auto engines = selectedEngines (*this);
    const auto controls = stageControls (*this);
    tessel::tail::applyReverbStage (engines, controls, buffer, numSamples, seconds, decayOverride, diffuseBoost,
                                    shimmerScale, preDelayScale);
}

//==============================================================================
void TesselProcessor::pitchShiftBuffer (juce::AudioBuffer<float>& buffer, int numSamples, float semitones)
{
    ::pitchShiftBuffer (renderShifter, buffer.getArrayOfWritePointers(), juce::jmin (2, buffer.getNumChannels()),
                        juce::jmin (numSamples, buffer.getNumSamples()), semitones);
}

int TesselProcessor::copySourceRegion (juce::AudioBuffer<float>& dest)
{
    dest.clear();
    const int index = activeSource.load();
    if (index < 0 || index >= (int) sourceSlots.size())
        return 0;

    const auto& slot = sourceSlots[(size_t) index];
    const int sourceChannels = slot.audio.getNumChannels();
    const int start = juce::jmax (trimIn.load(), 0);
    const int end = juce::jmin (trimOut.load(), slot.numSamples, slot.audio.getNumSamples());
    const int n = juce::jmin (end - start, dest.getNumSamples());
    if (n < 1 || sourceChannels < 1)
        return 0;

    // copyFrom zeroes the destination when the source is marked clear.
    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.copyFrom (c, 0, slot.audio, juce::jmin (c, sourceChannels - 1), start, n);
    return n;
}

int TesselProcessor::renderSwell (juce::AudioBuffer<float>& dest, int length)
{
    const int count = length;
    const int region = trimOut.load() - trimIn.load();
    // Before the first prepare there is no rate or buffer to render with.
    if (! isPrepared.load() || region < 1 || count < 1 || dest.getNumChannels() < 2 || dest.getNumSamples() < count)
        return 0;

    juce::ScopedNoDenormals noDenormals;

    const double rate = sampleRate.load();
    const double seconds = count / juce::jmax (rate, 1.0);
    const int delayType = delayFlavor.load();
    const int reverbType = reverbFlavor.load();
    const bool fx = delayType != 0 || reverbType != 0;
    const int type = tailType.load();
    const float lengthFactor = juce::jlimit (0.0f, 1.0f, (float) ((seconds - 1.0) / 6.0));
    const float semis = pitchSemis.load();
    dest.clear();

    // Tail length: room for the engines' ring-out, never more than 30 s
    // (but always the whole region and one sample after it).
    int tailLength = region;
    if (fx)
    {
        const juce::int64 room = juce::jmax ((juce::int64) getDelayTailSamples() + getReverbTailSamples() + truncSamples (0.5, rate),
                                             (juce::int64) count + truncSamples (0.7, rate) + getRingoutSamples());
        const juce::int64 wanted = (juce::int64) region + room;
        const juce::int64 cap = juce::jmax ((juce::int64) truncSamples (30.0, rate), (juce::int64) region + 1);
        tailLength = (int) juce::jlimit ((juce::int64) region + 1, cap, wanted);
    }
    ensureStereo (tailBuffer, tailLength);

    int landing = 0;
    if (fx)
    {
        const int marker = tailStart.load();
        landing = marker >= 0 ? juce::jmin (juce::jmax (region, 0), marker) : region;
    }

    // Forward tail: the transposed region, then the engines over it and the silence after.
    auto renderTail = [&] (float decayOverride)
    {
        tailBuffer.clear();
        const int n = copySourceRegion (tailBuffer);
        if (n < 1)
            return false;
        pitchShiftBuffer (tailBuffer, n, semis);
        if (fx)
            applyTailRouting (tailBuffer, tailLength, type, seconds, decayOverride, lengthFactor);
        return true;
    };

    if (fx && type != tessel::tail::delaySwell && reverbType != 0)
    {
        const int renders = tessel::swell::searchAdaptiveDecay (
            tessel::swell::initialAdaptiveDecay (seconds),
            [&] (float decay)
            {
                if (! renderTail (decay))
                    return -1.0f;
                const int end = tessel::swell::audibleTailEnd (tailBuffer, tailLength);
                return (float) (end - landing) / (float) count;
            },
            &renderCancel);
        if (renders < 0)
            return 0;
    }
    else if (! renderTail (-1.0f))
    {
        return 0;
    }

    // Reverse about the landing point.
    const int c = juce::jlimit (0, juce::jmax (tailLength - 2, 0), landing);
    const int available = tailLength - c;
    const int tailChannels = tailBuffer.getNumChannels();
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* forward = tailBuffer.getReadPointer (juce::jmin (ch, tailChannels - 1));
        float* out = dest.getWritePointer (ch);
        if (available >= count)
        {
            for (int j = 0; j < count; ++j)
                out[j] = forward[c + count - 1 - j];
        }
        else if (keepPitch.load())
        {
            for (int j = 0; j < available; ++j)
                out[count - available + j] = forward[tailLength - 1 - j];
        }
        else
        {
            // Too little tail: slow the reversed tail down (and lower it) to fill the swell.
            if (stretchScratch.getNumSamples() < available || stretchScratch.getNumChannels() < 1)
                stretchScratch.setSize (1, available, false, false, true);
            float* reversed = stretchScratch.getWritePointer (0);
            for (int j = 0; j < available; ++j)
                reversed[j] = forward[tailLength - 1 - j];
            juce::LagrangeInterpolator interpolator;
            interpolator.process ((double) available / (double) count, reversed, out, count, available, 0);
        }
    }

    // Delay blend: a delay-only tail reversed about the same landing point.
    const float delayBlendAmount = delayBlend.load();
    const float reverbBlendAmount = reverbBlend.load();
    const bool bothEngines = delayType != 0 && reverbType != 0;
    bool blendRan = false;
    float reverbGain = 1.0f;
    double match = 1.0;
    if (bothEngines && delayBlendAmount > 0.001f && available >= count)
    {
        ensureStereo (blendBuffer, tailLength);
        blendBuffer.clear();
        const int n = copySourceRegion (blendBuffer);
        if (n >= 1)
        {
            pitchShiftBuffer (blendBuffer, n, semis);
            applyDelayStage (blendBuffer, tailLength, seconds, -1.0f, 0.0f);
            blendRan = true;

            const float bloom = delaySwellPos.load();
            reverbGain = (reverbBlendAmount < 0.01f && delayBlendAmount < 0.01f) ? 1.0f : juce::jmax (reverbBlendAmount, 0.0f);

            double reverbEnergy = 0.0, delayEnergy = 0.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* out = dest.getReadPointer (ch);
                const float* blend = blendBuffer.getReadPointer (ch);
                for (int j = 0; j < count; ++j)
                {
                    const double d = (double) tessel::swell::bloomEnvelope (j, count, bloom) * blend[c + count - 1 - j];
                    reverbEnergy += (double) out[j] * out[j];
                    delayEnergy += d * d;
                }
            }
            if (reverbEnergy > 1.0e-12 && delayEnergy > 1.0e-12)
                match = juce::jlimit (0.25, 16.0, std::sqrt (reverbEnergy / delayEnergy));

            for (int ch = 0; ch < 2; ++ch)
            {
                float* out = dest.getWritePointer (ch);
                const float* blend = blendBuffer.getReadPointer (ch);
                for (int j = 0; j < count; ++j)
                    out[j] = reverbGain * out[j]
                             + tessel::swell::bloomEnvelope (j, count, bloom) * blend[c + count - 1 - j]
                                   * delayBlendAmount * (float) match;
            }
        }
    }
    else if (bothEngines && delayBlendAmount > 0.001f && reverbBlendAmount < 0.999f)
    {
        dest.applyGain (0, count, juce::jmax (reverbBlendAmount, 0.05f));
    }

    // Ring-out: the tail carries on forward from the landing.
    int ext = 0;
    if (available >= count)
    {
        const float r = juce::jlimit (0.0f, 1.0f, ringout.load());
        ext = ringout.load() > 0.001f ? (int) ((float) rate * r * 3.0f) : 0;
        if (blendRan)
            ext = juce::jmax (ext, (int) ((float) rate * r * 6.0f));
        if (ext > 0)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < tailChannels; ++ch)
                peak = juce::jmax (peak, tailBuffer.getMagnitude (ch, c, count));
            const float threshold = juce::jmax (0.001f * peak, 0.00001f);

            int last = c + 1;
            auto findLast = [&] (const juce::AudioBuffer<float>& buffer)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                {
                    const float* data = buffer.getReadPointer (ch);
                    for (int i = tailLength - 1; i > last; --i)
                    {
                        if (std::abs (data[i]) > threshold)
                        {
                            last = i;
                            break;
                        }
                    }
                }
            };
            findLast (tailBuffer);
            if (blendRan)
                findLast (blendBuffer);
            ext = juce::jmin (ext, juce::jmax (last - c - 1, 0));
        }
        if (ext > 0)
        {
            dest.setSize (2, count + ext, true, true, true);
            for (int ch = 0; ch < 2; ++ch)
            {
                float* out = dest.getWritePointer (ch);
                const float* forward = tailBuffer.getReadPointer (juce::jmin (ch, tailChannels - 1));
                const float* blend = blendRan ? blendBuffer.getReadPointer (ch) : nullptr;
                for (int j = 0; j < ext; ++j)
                {
                    float s = reverbGain * forward[c + 1 + j];
                    if (blend != nullptr)
                        s += delayBlendAmount * (float) match * blend[c + 1 + j];
                    out[count + j] = s;
                }
            }
        }
    }

    const int total = count + ext;
    const int fadeIn = juce::jmin (truncSamples (0.01, rate), count / 2);
    const int fadeOut = juce::jmin (truncSamples (ext > 0 ? 0.04 : 0.055, rate), total / 2);
    tessel::swell::applyLinearFades (dest, total, fadeIn, fadeOut);

    swellLandingSample = count;
    tessel::tail::dcBlockAndSoftClip (dest, total);
    return total;
}

//==============================================================================
void TesselProcessor::applyPullShape()
{
    const int n = swellLength.load();
    if (viewingPrint.load() || n < 2 || rawSwellBuffer.getNumSamples() < n || rawSwellBuffer.getNumChannels() < 1)
        return;

    const int land = swellLandingSample.load();
    const int span = land <= 1 ? 2 : juce::jmin (n, land);
    if (swellBuffer.getNumSamples() < n || swellBuffer.getNumChannels() != 2)
        swellBuffer.setSize (2, n, false, false, true);

    const float amount = pull.load();
    const int rawChannels = rawSwellBuffer.getNumChannels();
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* raw = rawSwellBuffer.getReadPointer (juce::jmin (ch, rawChannels - 1));
        float* out = swellBuffer.getWritePointer (ch);
        for (int k = 0; k < n; ++k)
            out[k] = tessel::swell::pullGain (amount, k, span) * raw[k];
    }
    swellChanged = true;
}

void TesselProcessor::applyPendingPullShape()
{
    if (! pullReshapePending.load() || renderBusy.load() || printRequested.load())
        return;
    std::lock_guard<std::mutex> lock (slotMutex);
    if (pullReshapePending.exchange (false))
        applyPullShape();
}

void TesselProcessor::buildPrintSwell()
{
    std::lock_guard<std::mutex> lock (slotMutex);

    auto fail = [this]
    {
        swellReady = false;
        swellChanged = true;
    };

    // Nothing can be rendered before the first prepare (no rate, no buffers):
    // refuse rather than report a one-sample swell as ready.
    if (! isPrepared.load())
        return fail();

    const bool viewing = viewingPrint.load();
    const double rate = sampleRate.load();
    double swellRate = rate;
    int count = 0;

    if (viewing)
    {
        const int index = activePrint.load();
        if (index < 0 || index >= (int) printSlots.size())
            return fail();
        const auto& slot = printSlots[(size_t) index];
        const int channels = slot.audio.getNumChannels();
        count = juce::jmin (slot.numSamples, slot.audio.getNumSamples());
        if (count < 1 || channels < 1)
            return fail();
        swellBuffer.setSize (2, count, false, false, true);
        swellBuffer.copyFrom (0, 0, slot.audio, 0, 0, count);
        swellBuffer.copyFrom (1, 0, slot.audio, juce::jmin (1, channels - 1), 0, count);
        if (slot.sampleRate > 0.0)
            swellRate = slot.sampleRate;
        swellLandingSample = juce::jmin (swellLandingSample.load(), count);
    }
    else
    {
        if (trimOut.load() - trimIn.load() < 1)
            return fail();
        const int limit = juce::jmax (previewBuffer.getNumSamples() - truncSamples (6.0, rate), 1);
        const int length = juce::jmin (getBarLengthSamples(), limit);
        swellBuffer.setSize (2, length, false, false, true);
        count = renderSwell (swellBuffer, length);
    }

    if (count < 1)
        return fail();

    const bool keep = ! viewing && swellReady.load() && count == swellLength.load();
    swellLength = count;
    swellSampleRate = swellRate;

    if (! viewing)
    {
        ensureStereo (rawSwellBuffer, swellBuffer.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            rawSwellBuffer.copyFrom (ch, 0, swellBuffer, ch, 0, swellBuffer.getNumSamples());
        pullReshapePending = false;
        applyPullShape();
    }

    tessel::swell::RestoredTrims restored;
    restored.pending = restoredTrimPending.exchange (false);
    restored.trimIn = restoredSwellTrimIn.load();
    restored.trimOut = restoredSwellTrimOut.load();
    restored.length = restoredSwellLength.load();
    const tessel::swell::LaneTrims current { swellTrimIn.load(), swellTrimOut.load(), fadeInSamples.load(),
                                             fadeOutSamples.load() };
    const auto trims = tessel::swell::settleTrims (count, rate, keep, restored, current);
    swellTrimIn = trims.trimIn;
    swellTrimOut = trims.trimOut;
    fadeInSamples = trims.fadeIn;
    fadeOutSamples = trims.fadeOut;

    swellReady = true;
    swellDirty = false;
    swellChanged = true;
}

bool TesselProcessor::buildSwellNow()
{
    buildPrintSwell();
    return swellReady.load();
}

int TesselProcessor::copySwell (juce::AudioBuffer<float>& dest)
{
    std::lock_guard<std::mutex> lock (slotMutex);
    const int n = swellReady.load() ? juce::jmin (swellLength.load(), swellBuffer.getNumSamples()) : 0;
    if (n < 1 || swellBuffer.getNumChannels() < 2)
    {
        dest.setSize (2, 0);
        return 0;
    }
    dest.makeCopyOf (swellBuffer);
    dest.setSize (2, n, true, false, true);
    return n;
}
