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

tessel::tail::StageEngines TesselProcessor::getSelectedEngines() noexcept
{
    tessel::tail::StageEngines engines;
    engines.delayType = delayFlavor.load();
    engines.delay = getDelayEngine (engines.delayType);
    for (int i = 0; i < kDelayKnobCount; ++i)
        engines.delayKnobs[i] = delayValues[(size_t) i].load();
    engines.reverbType = reverbFlavor.load();
    engines.reverb = getReverbEngine (engines.reverbType);
    for (int i = 0; i < kReverbKnobCount; ++i)
        engines.reverbKnobs[i] = reverbValues[(size_t) i].load();
    return engines;
}

tessel::tail::StageControls TesselProcessor::getStageControls() const
{
    tessel::tail::StageControls controls;
    controls.tail = tail.load();
    controls.ghost = ghost.load();
    controls.delaySync = delaySync.load();
    controls.cancel = &renderCancel;
    if (controls.delaySync)
        controls.syncedDelayTimeMs = getSyncedDelayTimeMs();
    return controls;
}

// Published only by renders that run the delay.
void TesselProcessor::publishSyncedTime (const tessel::tail::StageControls& controls, bool delayRuns) noexcept
{
    if (controls.delaySync && delayRuns)
        syncedDelayTimeMs.exchange (controls.syncedDelayTimeMs);
}

void TesselProcessor::applyTailRouting (juce::AudioBuffer<float>& buffer, int numSamples, int tailTypeIndex,
                                        double seconds, float decayOverride, float diffuseBoost)
{
    const auto engines = getSelectedEngines();
    const auto controls = getStageControls();
    publishSyncedTime (controls,
                       tessel::tail::routingRunsDelay (tailTypeIndex, engines.delayOn(), engines.reverbOn()));
    tessel::tail::applyTailRouting (engines, controls, buffer, numSamples, tailTypeIndex, seconds, decayOverride,
                                    diffuseBoost, parallelScratch);
}

void TesselProcessor::applyDelayStage (juce::AudioBuffer<float>& buffer, int numSamples, double seconds,
                                       float maxTimeMs, float feedbackBoost)
{
    const auto engines = getSelectedEngines();
    const auto controls = getStageControls();
    publishSyncedTime (controls, engines.delayOn());
    tessel::tail::applyDelayStage (engines, controls, buffer, numSamples, seconds, maxTimeMs, feedbackBoost);
}

void TesselProcessor::applyReverbStage (juce::AudioBuffer<float>& buffer, int numSamples, double seconds,
                                        float decayOverride, float diffuseBoost, float shimmerScale,
                                        float preDelayScale)
{
    const auto engines = getSelectedEngines();
    const auto controls = getStageControls();
    tessel::tail::applyReverbStage (engines, controls, buffer, numSamples, seconds, decayOverride, diffuseBoost,
                                    shimmerScale, preDelayScale);
}

//==============================================================================
bool TesselProcessor::pitchShiftBuffer (juce::AudioBuffer<float>& buffer, int numSamples, float semitones,
                                        const std::atomic<bool>* stop)
{
    return ::pitchShiftBuffer (renderShifter, buffer.getArrayOfWritePointers(), juce::jmin (2, buffer.getNumChannels()),
                               juce::jmin (numSamples, buffer.getNumSamples()), semitones, stop);
}

int TesselProcessor::copySourceRegion (juce::AudioBuffer<float>& dest)
{
    const int index = activeSource.load();
    if (index < 0 || index >= (int) sourceSlots.size())
    {
        dest.clear();
        return 0;
    }
    const auto& slot = sourceSlots[(size_t) index];
    return copyRegion (slot.audio, slot.numSamples, trimIn.load(), trimOut.load(), dest);
}

int TesselProcessor::copyRegion (const juce::AudioBuffer<float>& audio, int audioLength, int start, int end,
                                 juce::AudioBuffer<float>& dest)
{
    dest.clear();
    const int sourceChannels = audio.getNumChannels();
    start = juce::jmax (start, 0);
    end = juce::jmin (end, audioLength, audio.getNumSamples());
    const int n = juce::jmin (end - start, dest.getNumSamples());
    if (n < 1 || sourceChannels < 1)
        return 0;

    // copyFrom zeroes the destination when the source is marked clear.
    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.copyFrom (c, 0, audio, juce::jmin (c, sourceChannels - 1), start, n);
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
    const auto* stop = &renderCancel;

    // The landing: the region's end, or the tail marker inside it.
    int landing = 0;
    if (fx)
    {
        const int marker = tailStart.load();
        landing = marker >= 0 ? juce::jmin (juce::jmax (region, 0), marker) : region;
    }

    // Tail length: the region, then room for the engines' ring-out after it.
    // What follows the landing is capped at maxTailAfterLandingSeconds, the
    // region itself is not (the swell reads the tail after the landing, which
    // a cap counted from the tail's start would cut away for a long region).
    // (The memory this allows is stated where the cap is defined.)
    int tailLength = region;
    if (fx)
    {
        const juce::int64 room = juce::jmax ((juce::int64) getDelayTailSamples() + getReverbTailSamples() + truncSamples (0.5, rate),
                                             (juce::int64) count + truncSamples (0.7, rate) + getRingoutSamples());
        const juce::int64 wanted = juce::jmax ((juce::int64) region + room, (juce::int64) region + 1);
        const juce::int64 cap = (juce::int64) landing + truncSamples (maxTailAfterLandingSeconds, rate);
        tailLength = (int) juce::jmax (juce::jmin (wanted, cap), (juce::int64) landing + 2);
    }
    ensureStereo (tailBuffer, tailLength);

    // Where the swell reads the tail: reversed about c, then the ring-out after it.
    const int c = juce::jlimit (0, juce::jmax (tailLength - 2, 0), landing);
    const int available = tailLength - c;
    const float delayBlendAmount = delayBlend.load();
    const float reverbBlendAmount = reverbBlend.load();
    const bool bothEngines = delayType != 0 && reverbType != 0;
    const bool blendWanted = bothEngines && delayBlendAmount > 0.001f && available >= count;
    int ringoutWanted = 0;
    if (available >= count)
    {
        const float r = juce::jlimit (0.0f, 1.0f, ringout.load());
        ringoutWanted = ringout.load() > 0.001f ? (int) ((float) rate * r * 3.0f) : 0;
        if (blendWanted)
            ringoutWanted = juce::jmax (ringoutWanted, (int) ((float) rate * r * 6.0f));
    }

    // Room for the ring-out from the start, so that adding it never copies
    // the swell into a buffer it would grow into.
    const int destSize = dest.getNumSamples();
    if (destSize < count + ringoutWanted)
        dest.setSize (2, count + ringoutWanted, false, false, true);
    if (! tessel::swell::clearStoppably (dest, stop))
        return 0;

    const bool adaptive = fx && type != tessel::tail::delaySwell && reverbType != 0;
    // The vault delay's drift line walks on from pass to pass and render to
    // render, so no two of its swells are the same either way: it takes the
    // shortcuts as well.
    const bool shortcuts = fx && renderShortcuts.load();
    juce::int64 framesRendered = 0;
    int tailFrames = tailLength;            // valid frames of tailBuffer
    const juce::AudioBuffer<float>* blendTail = nullptr;
    int blendFrames = tailLength;

    if (! shortcuts)
    {
        // Forward tail: the transposed region, then the engines over it and the silence after.
        auto renderTail = [&] (float decayOverride)
        {
            if (! tessel::swell::clearStoppably (tailBuffer, stop))
                return true; // the search ends at its look at the stop request
            const int n = copySourceRegion (tailBuffer);
            if (n < 1)
                return false;
            pitchShiftBuffer (tailBuffer, n, semis, stop);
            if (fx)
                applyTailRouting (tailBuffer, tailLength, type, seconds, decayOverride, lengthFactor);
            framesRendered += tailLength;
            return true;
        };

        if (adaptive)
        {
            // The source cannot change under the lock, so only the first pass can
            // find it empty. A tail that ends before the landing (a region
            // ending in silence) is a short tail, not a failure.
            bool sourceEmpty = false;
            tessel::swell::searchAdaptiveDecayMeasured (
                tessel::swell::initialAdaptiveDecay (seconds),
                [&] (float decay)
                {
                    if (! renderTail (decay))
                    {
                        sourceEmpty = true;
                        return 1.0f; // ends the search
                    }
                    const int end = tessel::swell::audibleTailEnd (tailBuffer, tailLength);
                    return (float) (end - landing) / (float) count;
                },
                &renderCancel);
            if (sourceEmpty)
                return 0;
        }
        else if (! renderTail (-1.0f))
        {
            return 0;
        }

        if (blendWanted)
        {
            ensureStereo (blendBuffer, tailLength);
            const int n = tessel::swell::clearStoppably (blendBuffer, stop) ? copySourceRegion (blendBuffer) : 0;
            if (n >= 1)
            {
                pitchShiftBuffer (blendBuffer, n, semis, stop);
                applyDelayStage (blendBuffer, tailLength, seconds, -1.0f, 0.0f);
                blendTail = &blendBuffer;
            }
        }
    }
    else
    {
        // The transposed region once for every pass (sized like tailBuffer so
        // the copy and the shift see exactly what a full pass sees).
        tailSource.setSize (2, tailBuffer.getNumSamples(), false, false, true);
        if (! tessel::swell::clearStoppably (tailSource, stop))
            return 0;
        const int n = copySourceRegion (tailSource);
        if (n < 1 || ! pitchShiftBuffer (tailSource, n, semis, stop))
            return 0;

        const auto engines = getSelectedEngines();
        const auto controls = getStageControls();
        auto& stages = progressiveTail;
        stages.useSecondCore (renderOnSecondCore.load() && juce::SystemStats::getNumCpus() > 1);
        stages.beginRender (engines, controls, tailSource, tailLength, type, seconds, lengthFactor);
        // The second core stops however the render ends.
        struct FinishStages
        {
            tessel::tail::ProgressiveTail& stages;
            ~FinishStages() { stages.finishRender(); }
        } finishStages { stages };
        publishSyncedTime (controls, stages.runsDelay() || (blendWanted && engines.delayOn()));

        constexpr int block = 4096;
        auto channelsAbove = [] (const juce::AudioBuffer<float>& buffer, int from, int to, float threshold)
        {
            // The last frame in [from, to) above the threshold on any channel, else -1.
            int last = -1;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const float* data = buffer.getReadPointer (ch);
                for (int i = to - 1; i >= juce::jmax (from, last + 1); --i)
                    if (std::abs (data[i]) > threshold)
                    {
                        last = i;
                        break;
                    }
            }
            return last;
        };

        // Once its input has ended, a tail that has stayed 20 dB under a
        // threshold for longer than any echo, pre-delay or loop of the engines
        // can hold has settled: the engines only lose energy without input, so
        // it cannot rise back above the threshold, and a search for a frame
        // above it may stop there. quietFrom is one past the last frame not
        // yet known to be quiet.
        const int inputEnd = n;
        const int quietSpan = truncSamples (0.75 + 2.0 * stages.echoTimeMs() * 0.001, rate);
        constexpr float quietMargin = 0.1f;
        auto hasSettled = [&] (const juce::AudioBuffer<float>& buffer, int from, int to, float threshold, int& quietFrom)
        {
            const int start = juce::jmax (from, quietFrom);
            if (start < to)
            {
                const int loud = channelsAbove (buffer, start, to, threshold * quietMargin);
                if (loud >= 0)
                    quietFrom = loud + 1;
            }
            return to - quietFrom >= quietSpan;
        };

        // Extends a tail until a frame at or after `from` rises above the
        // threshold (the ring-out then keeps its full length), the tail has
        // settled below it, or the tail ends; frames is where it stopped.
        enum class Search { found, settled, cancelled };
        auto extendUntilAbove = [&] (auto&& extend, const juce::AudioBuffer<float>& buffer, int from, float threshold,
                                     int& frames)
        {
            int quietFrom = juce::jmax (from, inputEnd);
            for (int scanned = from; scanned < tailLength;)
            {
                // The first look needs one frame; a decayed tail is then searched a block at a time.
                const int end = juce::jmin (tailLength, scanned == from ? from + 1 : scanned + block);
                if (! extend (end))
                    return Search::cancelled;
                frames = end;
                if (channelsAbove (buffer, scanned, end, threshold) >= 0)
                    return Search::found;
                if (hasSettled (buffer, scanned, end, threshold, quietFrom))
                    return Search::settled;
                scanned = end;
            }
            return Search::settled;
        };

        bool foundInTail = false;
        bool tailSettled = false; // the ring-out search ended without a frame above its threshold
        bool lastPassRendered = false;
        // The reversed segment ends at c + count; the ring-out reads up to
        // c + ringoutWanted and keeps its length when frame c + 1 + ringoutWanted
        // is still above its threshold.
        const int framesTheSwellReads = juce::jmin (tailLength, juce::jmax (c + count, ringoutWanted > 0 ? c + 2 + ringoutWanted : 0));
        // The pass the swell uses renders only what the swell reads: the
        // reversed segment, the ring-out, and far enough on to know the
        // ring-out's end. It carries on from whatever the pass already holds.
        auto renderLastPass = [&]
        {
            lastPassRendered = true;
            auto extendTail = [&] (int end) { return stages.extendTo (tailBuffer, end); };
            if (available < count)
            {
                extendTail (tailLength);
                tailFrames = stages.renderedFrames();
                return;
            }
            if (! extendTail (framesTheSwellReads))
            {
                tailFrames = stages.renderedFrames();
                return;
            }
            tailFrames = stages.renderedFrames();
            if (ringoutWanted > 0)
            {
                float peak = 0.0f;
                for (int ch = 0; ch < tailBuffer.getNumChannels(); ++ch)
                    peak = juce::jmax (peak, tailBuffer.getMagnitude (ch, c, count));
                const float threshold = juce::jmax (0.001f * peak, 0.00001f);
                int frames = tailFrames;
                const auto result = extendUntilAbove (extendTail, tailBuffer, c + 1 + ringoutWanted, threshold, frames);
                foundInTail = result == Search::found;
                tailSettled = result == Search::settled;
                // A pass rendered further before keeps every frame it holds.
                tailFrames = juce::jmax (frames, stages.renderedFrames());
            }
        };

        if (adaptive)
        {
            int pass = 0;
            tessel::swell::searchAdaptiveDecayMeasured (
                tessel::swell::initialAdaptiveDecay (seconds),
                [&] (float decay)
                {
                    ++pass;
                    stages.beginPass (decay);
                    lastPassRendered = false;
                    if (pass == tessel::swell::maxAdaptiveRenders)
                    {
                        renderLastPass();
                        framesRendered += stages.renderedFrames();
                        return 1.0f; // the search ends here whatever v is
                    }

                    // A pass stops once its tail has settled below 1 % of the
                    // peak: nothing after it could move the audible end. It
                    // also stops when its tail is already so long that the
                    // next decay is the floor: the rest cannot change the
                    // decision.
                    float peak = 0.0f;
                    int lastAbove = -1;
                    int quietFrom = inputEnd;
                    for (int from = 0; from < tailLength;)
                    {
                        const int end = juce::jmin (tailLength, from + block);
                        if (! stages.extendTo (tailBuffer, end))
                            break;
                        float blockPeak = 0.0f;
                        for (int ch = 0; ch < tailBuffer.getNumChannels(); ++ch)
                            blockPeak = juce::jmax (blockPeak, tailBuffer.getMagnitude (ch, from, end - from));
                        const bool peakRose = blockPeak > peak;
                        peak = juce::jmax (peak, blockPeak);
                        const float threshold = juce::jmax (0.01f * peak, 0.00001f);
                        const int last = channelsAbove (tailBuffer, peakRose ? 0 : from, end, threshold);
                        if (peakRose || last >= 0)
                            lastAbove = last;
                        const int blockStart = from;
                        from = end;
                        if (end == tailLength)
                            continue;
                        if (hasSettled (tailBuffer, blockStart, end, threshold, quietFrom))
                            break;
                        if (lastAbove < 0)
                            continue;
                        // Frames above the threshold at this peak only mark a lower
                        // bound of the end: a later, higher peak lies later still.
                        // Once the next decay is the floor whatever the end, the
                        // search either moves there (this pass is dropped) or, at
                        // the floor already, stops and keeps this pass, which the
                        // swell then carries on over what it reads.
                        const float shortest = (float) (lastAbove + 1 - landing) / (float) count;
                        if (shortest > 1.2f
                            && tessel::swell::nextAdaptiveDecay (decay, shortest) <= tessel::swell::adaptiveDecayFloor)
                        {
                            framesRendered += stages.renderedFrames();
                            return shortest;
                        }
                    }
                    framesRendered += stages.renderedFrames();
                    tailFrames = stages.renderedFrames();
                    const int end = tessel::swell::audibleTailEnd (tailBuffer, tailFrames);
                    return (float) (end - landing) / (float) count;
                },
                &renderCancel);

            // The search kept a pass that stopped once it knew its audible
            // end: it carries on over what the swell reads.
            if (! lastPassRendered && ! renderCancel.load())
            {
                const int before = stages.renderedFrames();
                renderLastPass();
                framesRendered += stages.renderedFrames() - before;
            }
        }
        else
        {
            renderLastPass();
            framesRendered += stages.renderedFrames();
        }

        if (blendWanted)
        {
            blendTail = stages.delayOnlyUpTo (framesTheSwellReads);
            blendFrames = framesTheSwellReads;
            if (blendTail != nullptr && ringoutWanted > 0 && tailSettled)
            {
                float peak = 0.0f;
                for (int ch = 0; ch < tailBuffer.getNumChannels(); ++ch)
                    peak = juce::jmax (peak, tailBuffer.getMagnitude (ch, c, count));
                const float threshold = juce::jmax (0.001f * peak, 0.00001f);
                auto extendBlend = [&] (int end) { return stages.delayOnlyUpTo (end) != nullptr; };
                extendUntilAbove (extendBlend, *blendTail, c + 1 + ringoutWanted, threshold, blendFrames);
            }
        }
    }
    lastTailFramesRendered = framesRendered;
    // A stopped pass leaves a tail that is no swell's: nothing is made of it.
    if (dsp::isStopRequested (stop))
        return 0;

    // Reverse about the landing point.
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
    const bool blendRan = blendTail != nullptr;
    float reverbGain = 1.0f;
    double match = 1.0;
    if (blendRan)
    {
        const float bloom = delaySwellPos.load();
        reverbGain = (reverbBlendAmount < 0.01f && delayBlendAmount < 0.01f) ? 1.0f : juce::jmax (reverbBlendAmount, 0.0f);

        // The envelope costs a power per sample: both passes look at the stop request.
        double reverbEnergy = 0.0, delayEnergy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* out = dest.getReadPointer (ch);
            const float* blend = blendTail->getReadPointer (ch);
            const bool measured = dsp::forEachStretch (count, stop, [&] (int from, int to)
            {
                for (int j = from; j < to; ++j)
                {
                    const double d = (double) tessel::swell::bloomEnvelope (j, count, bloom) * blend[c + count - 1 - j];
                    reverbEnergy += (double) out[j] * out[j];
                    delayEnergy += d * d;
                }
            });
            if (! measured)
                return 0;
        }
        if (reverbEnergy > 1.0e-12 && delayEnergy > 1.0e-12)
            match = juce::jlimit (0.25, 16.0, std::sqrt (reverbEnergy / delayEnergy));

        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = dest.getWritePointer (ch);
            const float* blend = blendTail->getReadPointer (ch);
            const bool mixed = dsp::forEachStretch (count, stop, [&] (int from, int to)
            {
                for (int j = from; j < to; ++j)
                    out[j] = reverbGain * out[j]
                             + tessel::swell::bloomEnvelope (j, count, bloom) * blend[c + count - 1 - j]
                                   * delayBlendAmount * (float) match;
            });
            if (! mixed)
                return 0;
        }
    }
    else if (bothEngines && delayBlendAmount > 0.001f && reverbBlendAmount < 0.999f)
    {
        dest.applyGain (0, count, juce::jmax (reverbBlendAmount, 0.05f));
    }

    // Ring-out: the tail carries on forward from the landing.
    int ext = ringoutWanted;
    if (ext > 0)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < tailChannels; ++ch)
            peak = juce::jmax (peak, tailBuffer.getMagnitude (ch, c, count));
        const float threshold = juce::jmax (0.001f * peak, 0.00001f);

        int last = c + 1;
        auto findLast = [&] (const juce::AudioBuffer<float>& buffer, int frames)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const float* data = buffer.getReadPointer (ch);
                for (int i = frames - 1; i > last; --i)
                {
                    if (std::abs (data[i]) > threshold)
                    {
                        last = i;
                        break;
                    }
                }
            }
        };
        findLast (tailBuffer, tailFrames);
        if (blendRan)
            findLast (*blendTail, blendFrames);
        ext = juce::jmin (ext, juce::jmax (last - c - 1, 0));
    }
    // Back to its own length, or to the swell with its ring-out, inside the
    // room made at the start.
    if (ext > 0 || dest.getNumSamples() != destSize)
        dest.setSize (2, ext > 0 ? count + ext : destSize, true, true, true);
    if (ext > 0)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = dest.getWritePointer (ch);
            const float* forward = tailBuffer.getReadPointer (juce::jmin (ch, tailChannels - 1));
            const float* blend = blendRan ? blendTail->getReadPointer (ch) : nullptr;
            for (int j = 0; j < ext; ++j)
            {
                float s = reverbGain * forward[c + 1 + j];
                if (blend != nullptr)
                    s += delayBlendAmount * (float) match * blend[c + 1 + j];
                out[count + j] = s;
            }
        }
    }

    const int total = count + ext;
    const int fadeIn = juce::jmin (truncSamples (0.01, rate), count / 2);
    const int fadeOut = juce::jmin (truncSamples (ext > 0 ? 0.04 : 0.055, rate), total / 2);
    tessel::swell::applyLinearFades (dest, total, fadeIn, fadeOut);

    swellLandingSample = count;
    return tessel::tail::dcBlockAndSoftClip (dest, total, stop) ? total : 0;
}

//==============================================================================
void TesselProcessor::applyPullShape()
{
    shapePull (swellLength.load(), nullptr);
}

bool TesselProcessor::shapePull (int n, const std::atomic<bool>* stop)
{
    if (viewingPrint.load() || n < 2 || rawSwellBuffer.getNumSamples() < n || rawSwellBuffer.getNumChannels() < 1)
        return true;

    const int land = swellLandingSample.load();
    const int span = land <= 1 ? 2 : juce::jmin (n, land);
    if (swellBuffer.getNumSamples() < n || swellBuffer.getNumChannels() != 2)
        swellBuffer.setSize (2, n, false, false, true);

    const float amount = pull.load();
    const int rawChannels = rawSwellBuffer.getNumChannels();
    bool finished = true;
    for (int ch = 0; ch < 2 && finished; ++ch)
    {
        const float* raw = rawSwellBuffer.getReadPointer (juce::jmin (ch, rawChannels - 1));
        float* out = swellBuffer.getWritePointer (ch);
        // A power per sample: the stop request is looked at as it goes.
        finished = dsp::forEachStretch (n, stop, [&] (int from, int to)
        {
            for (int k = from; k < to; ++k)
                out[k] = tessel::swell::pullGain (amount, k, span) * raw[k];
        });
    }
    ++swellSerial;
    swellChanged = true;
    return finished;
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
    buildPrintSwell (sessionGeneration.load());
}

void TesselProcessor::buildPrintSwell (juce::uint64 session)
{
    std::lock_guard<std::mutex> lock (slotMutex);

    // Taken before the render reads the settings: one changed while it runs
    // keeps the swell marked stale.
    const auto dirtyRaises = swellDirty.timesRaised();
    lastSwellSilent = false;
    lastRenderSuperseded = false;
    lastRenderStop = RenderStop::none;
    auto fail = [this]
    {
        swellReady = false;
        ++swellSerial;
        swellChanged = true;
    };

    // Nothing can be rendered before the first prepare (no rate, no buffers):
    // refuse rather than report a one-sample swell as ready.
    if (! isPrepared.load())
        return fail();

    // A vault that waits to be restored replaces the slots and the markers
    // this render would start from; its restore asks for its own render.
    if (isRestoringVault())
    {
        lastRenderSuperseded = true;
        return;
    }

    const bool viewing = viewingPrint.load();
    const auto origin = currentSwellOrigin();
    const double rate = sampleRate.load();
    double swellRate = rate;
    int count = 0;
    tessel::sidecar::Recipe recipe;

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
        // A print keeps what made it; one known only by its tail type (its
        // sidecar gone) is described by the settings with that tail type.
        if (slot.hasRecipe)
        {
            recipe = slot.recipe;
        }
        else
        {
            recipe = currentRecipe();
            recipe.tailType = slot.routing;
        }
    }
    else
    {
        if (trimOut.load() - trimIn.load() < 1)
            return fail();
        const int limit = juce::jmax (previewBuffer.getNumSamples() - truncSamples (6.0, rate), 1);
        const int length = juce::jmin (getBarLengthSamples(), limit);
        swellBuffer.setSize (2, length, false, false, true);
        recipe = currentRecipe();
        count = renderSwell (swellBuffer, length);
        // The raw copy and the pull shape are the render's last passes: a
        // stop during them still finds the last swell's length and markers.
        if (count >= 1 && ! renderCancel.load())
        {
            ensureStereo (rawSwellBuffer, swellBuffer.getNumSamples());
            if (tessel::swell::copyStoppably (rawSwellBuffer, swellBuffer, swellBuffer.getNumSamples(), &renderCancel))
            {
                pullReshapePending = false;
                shapePull (count, &renderCancel);
            }
        }
    }

    // Stopped (the processor closes, or a prepare-to-play changes the rate
    // or block size): nothing it made is kept.
    if (renderCancel.load())
        return dropStoppedRender();

    // The host (or a preset) replaced the session while this ran: what it
    // made belongs to the session that went, and the fades and markers it
    // would settle are the new session's to keep. The lock makes the check
    // and the writes below one step against applyState's generation bumps.
    std::unique_lock<std::mutex> sessionLock (sessionMutex);
    if (session != sessionGeneration.load() || isRestoringVault())
    {
        lastRenderSuperseded = true;
        return fail();
    }

    if (! viewing)
    {
        // Nothing to hear is no swell: the user is told, and nothing prints.
        // (Judged on the render itself, before the pull shape.)
        if (count >= 1 && tessel::swell::isSilent (rawSwellBuffer, count))
        {
            lastSwellSilent = true;
            return fail();
        }
    }

    if (count < 1)
        return fail();

    const bool keep = ! viewing && swellReady.load() && count == swellLength.load();
    swellLength = count;
    swellSampleRate = swellRate;
    swellRecipe = recipe;
    swellOrigin = origin;
    // Unchanged since the request was taken: the check above found no bump.
    swellHostSession = hostSessionGeneration.load();
    swellSettingsSession = session;
    ++swellSerial;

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
    sessionLock.unlock();
    if (! measureWrittenLift (&renderCancel))
        return dropStoppedRender();
    swellDirty.lowerUnlessRaisedSince (dirtyRaises);
    swellChanged = true;
}

void TesselProcessor::dropStoppedRender()
{
    const auto stop = closing.load() ? RenderStop::closing : RenderStop::prepare;
    bool prepareWaits = false;
    {
        const std::lock_guard<std::mutex> lock (renderStopMutex);
        prepareWaits = preparesStopping > 0 && stop == RenderStop::prepare;
    }
    // swellBuffer holds part of a render: the swell is gone until it is built
    // again, and its print-lane markers wait for that build as a restored
    // session's do (kept when it comes out as long as this swell was).
    if (swellReady.exchange (false) && ! restoredTrimPending.load())
    {
        restoredSwellLength = swellLength.load();
        restoredSwellTrimIn = swellTrimIn.load();
        restoredSwellTrimOut = swellTrimOut.load();
        restoredTrimPending = restoredSwellLength.load() > 0;
    }
    ++swellSerial;
    swellChanged = true;
    if (prepareWaits)
    {
        stoppedPrintPlayWish = playWhenRendered.load();
        printStoppedByPrepare = true;
    }
    lastRenderStop = stop;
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
