/*
 * Renders a delay and reverb tail piece by piece, as far as the caller asks. beginRender picks the
 * plan, prepares engines and buffers and begins the first pass; extendTo carries the output on
 * from rendered, and beginPass restarts the tail with another decay while keeping delay output
 * made from the dry source. Cursors remember how far each engine has run, since its state allows
 * no gaps or repeats. With secondCore set, a helper may work ahead on one stage and owns that
 * stage's cursor until it is stopped. A cancelled render stays cancelled until the next
 * beginRender.
 */
#include "ProgressiveTail.h"

namespace tessel::tail
{
// Rewinds the cursor and clears the engine before the knobs go in. A null engine marks a stage
// that is off, for which run does nothing and reports success.
template <typename Engine, typename Knobs>
void ProgressiveTail::Cursor<Engine, Knobs>::start()
{
    position = 0;
    if (engine == nullptr)
        return;
    engine->reset();
    engine->setParameters (knobs);
}

template <typename Engine, typename Knobs>
bool ProgressiveTail::Cursor<Engine, Knobs>::run (juce::AudioBuffer<float>& buffer, int end,
                                                   const std::atomic<bool>* cancel)
{
    const int channels = buffer.getNumChannels();
    end = juce::jmin (end, buffer.getNumSamples());
    if (engine == nullptr || channels < 1)
        return true;
    return run (buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr, end, cancel);
}

// Processes the frames from position to end in place, going on from the engine's present state.
// With no right channel the left feeds both inputs and only outL is kept. On a cancel, position is
// the first frame not processed, so what lies before it is finished output.
template <typename Engine, typename Knobs>
bool ProgressiveTail::Cursor<Engine, Knobs>::run (float* left, float* right, int end, const std::atomic<bool>* cancel)
{
    if (engine == nullptr || left == nullptr)
        return true;
    for (int i = position; i < end; ++i)
    {
        // The same looks at the cancel flag as a whole-buffer stage run.
        if (i % cancelCheckInterval == 0 && cancel != nullptr && cancel->load())
        {
            position = i;
            return false;
        }
        float outL = 0.0f, outR = 0.0f;
        engine->processSample (left[i], right != nullptr ? right[i] : left[i], &outL, &outR);
        left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
    }
    // An end behind position must not move the cursor back over frames already processed.
    position = juce::jmax (position, end);
    return true;
}

namespace
{
// The delay runs ahead of the reverb in stretches of this many frames, at
// most a few stretches beyond what the reverb has asked for, so a pass that
// stops early leaves little delay work unused.
constexpr int aheadStretch = 2048;
constexpr int aheadReach = 4 * aheadStretch;
} // namespace

void ProgressiveTail::beginRender (const StageEngines& engines, const StageControls& controls,
                                   const juce::AudioBuffer<float>& sourceBuffer, int numSamples, int tailType,
                                   double seconds, float diffuseBoost)
{
    // Helpers of the last render may still be using the source, engines and buffers replaced
    // below, so they stop first. The new source is kept by pointer and must outlive the render.
    finishRender();
    source = &sourceBuffer;
    stageEngines = engines;
    stageControls = controls;
    length = juce::jmax (0, juce::jmin (numSamples, sourceBuffer.getNumSamples()));
    tailTypeIndex = tailType;
    renderSeconds = seconds;
    boost = diffuseBoost;
    cancelled = false;
    sharedDelayStarted = false;
    blendDelayStarted = false;

    const bool delayOn = engines.delayOn();
    const bool reverbOn = engines.reverbOn();
    if (! delayOn && ! reverbOn)
        plan = Plan::none;
    else if (! delayOn)
        plan = Plan::reverbOnly;
    else if (! reverbOn)
        plan = Plan::delayOnly;
    else
    {
        switch (tailType)
        {
            // This type leaves the reverb out even when it is on, and the default leaves the delay
            // out.
            case delaySwell: plan = Plan::delayOnly; break;
            case delayThenReverb: plan = Plan::delayThenReverb; break;
            case reverbThenDelay: plan = Plan::reverbThenDelay; break;
            case parallel: plan = Plan::parallel; break;
            default: plan = Plan::reverbOnly; break;
        }
    }

    // The delay engine is kept even when the plan does not run it, as delayOnlyUpTo can still ask
    // for its output; the delayOnly buffer is fitted below for the same reason.
    delayCursor.engine = delayOn ? engines.delay : nullptr;
    delayCursor.knobs = adjustDelayKnobs (engines.delayType, engines.delayKnobs, controls, seconds, -1.0f, 0.0f);
    delayCursor.position = 0;
    reverbCursor.engine = reverbOn ? engines.reverb : nullptr;
    reverbCursor.position = 0;

    const int channels = sourceBuffer.getNumChannels();
    // Buffers only grow in length, so a shorter render reuses the memory. Channel pointers are
    // taken after this, because setSize may move the samples.
    auto fit = [channels, this] (juce::AudioBuffer<float>& buffer)
    {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() < length)
            buffer.setSize (channels, juce::jmax (length, buffer.getNumSamples()), false, false, true);
    };
    auto channelsOf = [channels] (juce::AudioBuffer<float>& buffer)
    {
        return std::array<float*, 2> { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    };
    delayOnlyChannels = {};
    parallelChannels = {};
    if (channels > 0 && delayOn)
    {
        fit (delayOnly);
        delayOnlyChannels = channelsOf (delayOnly);
    }
    // Holds the reverb where it does not run in out: beside a parallel delay, ahead of a chained
    // one, or split over two cores.
    if (channels > 0
        && (plan == Plan::parallel || plan == Plan::reverbThenDelay || (secondCore && plan == Plan::reverbOnly)))
    {
        fit (parallelCopy);
        parallelChannels = channelsOf (parallelCopy);
    }
    delayOnlyFrames = 0;
    beginPass (-1.0f);

    if (secondCore && (plan == Plan::delayThenReverb || plan == Plan::parallel))
    {
        // Started once for all passes: the delay hears only the source here, so a new decay does
        // not change it.
        delayCursor.start();
        sharedDelayStarted = true;
        startAhead (Ahead::delay, [this] (int from, int to)
                    {
                        copySource (delayOnlyChannels, from, to);
                        delayCursor.run (delayOnlyChannels[0], delayOnlyChannels[1], to, stageControls.cancel);
                        return delayCursor.position;
                    });
    }
}

void ProgressiveTail::startAhead (Ahead stage, AheadRunner::Produce produce)
{
    // If no helper starts, the stage stays none and the extend methods do the same work on the
    // calling thread.
    aheadStage = ahead.start (0, length, aheadStretch, aheadReach, std::move (produce)) ? stage : Ahead::none;
}

void ProgressiveTail::finishRender()
{
    stopAhead();
    splitReverb.stop();
}

void ProgressiveTail::stopAhead()
{
    ahead.stop();
    aheadStage = Ahead::none;
}

// True where the delay hears the dry source, so the frames in delayOnly serve both the tail and
// delayOnlyUpTo.
bool ProgressiveTail::sharesDelay() const noexcept
{
    return plan == Plan::delayOnly || plan == Plan::delayThenReverb || plan == Plan::parallel;
}

bool ProgressiveTail::runsDelay() const noexcept
{
    return plan == Plan::delayOnly || plan == Plan::delayThenReverb || plan == Plan::reverbThenDelay
           || plan == Plan::parallel;
}

float ProgressiveTail::echoTimeMs() const noexcept
{
    if (delayCursor.engine == nullptr)
        return 0.0f;
    const float time = delayCursor.knobs[0];
    return time > 0.0f ? juce::jmin (time, 10000.0f) : 0.0f; // NaN gives 0
}

void ProgressiveTail::beginPass (float decayOverride)
{
    // delayOnlyFrames is left alone, so a repeated pass reuses the delay frames already made.
    rendered = 0;
    if (plan == Plan::none)
        return;
    // A helper on the reverb must be gone before its knobs and engine are reset; one on the delay
    // may carry on across passes.
    if (aheadStage == Ahead::reverb)
        stopAhead();
    splitReverb.stop();

    reverbCursor.knobs = adjustReverbKnobs (stageEngines.reverbType, stageEngines.reverbKnobs, stageControls,
                                            renderSeconds, decayOverride, boost, 1.0f, 1.0f);
    if (reverbCursor.engine != nullptr && plan != Plan::delayOnly)
        reverbCursor.start();
    // Must follow reverbCursor.start, which puts this pass's knobs into the engine handed over
    // here.
    if (secondCore && plan == Plan::reverbOnly && reverbCursor.engine != nullptr && parallelChannels[0] != nullptr)
        splitReverb.start (*reverbCursor.engine, source->getReadPointer (0),
                           source->getNumChannels() > 1 ? source->getReadPointer (1) : nullptr, parallelChannels[0],
                           parallelChannels[1], length, stageControls.cancel);
    // The chained delay after the reverb hears a new input every pass.
    if (plan == Plan::reverbThenDelay)
    {
        delayCursor.start();
        if (secondCore && reverbCursor.engine != nullptr)
        {
            startAhead (Ahead::reverb, [this] (int from, int to)
                        {
                            copySource (parallelChannels, from, to);
                            reverbCursor.run (parallelChannels[0], parallelChannels[1], to, stageControls.cancel);
                            return reverbCursor.position;
                        });
        }
    }
}

void ProgressiveTail::copySource (const std::array<float*, 2>& dest, int from, int to) const
{
    const int sourceChannels = source->getNumChannels();
    for (int c = 0; c < 2 && to > from; ++c)
        if (dest[(size_t) c] != nullptr)
            juce::FloatVectorOperations::copy (dest[(size_t) c] + from,
                                               source->getReadPointer (juce::jmin (c, sourceChannels - 1), from),
                                               to - from);
}

void ProgressiveTail::copyShared (juce::AudioBuffer<float>& out, const std::array<float*, 2>& shared, int from,
                                  int to) const
{
    for (int c = 0; c < juce::jmin (2, out.getNumChannels()) && to > from; ++c)
        if (shared[(size_t) c] != nullptr)
            juce::FloatVectorOperations::copy (out.getWritePointer (c, from), shared[(size_t) c] + from, to - from);
}

void ProgressiveTail::copySource (juce::AudioBuffer<float>& dest, int from, int to) const
{
    // Channels beyond the source's last repeat it, so a mono source fills both sides of a stereo
    // dest.
    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.copyFrom (c, from, *source, juce::jmin (c, source->getNumChannels() - 1), from, to - from);
}

bool ProgressiveTail::extendDelayOnly (int end)
{
    end = juce::jmin (end, length);
    if (delayOnlyFrames >= end)
        return true;
    if (aheadStage == Ahead::delay)
    {
        // Fewer frames than asked for count as a failure, which the callers turn into a cancelled
        // render.
        delayOnlyFrames = ahead.waitFor (end);
        return delayOnlyFrames >= end;
    }
    // The engine starts once per use, and the flag notes whether the tail or the blend took it;
    // later calls go on from the cursor.
    if (! sharedDelayStarted && ! blendDelayStarted)
    {
        delayCursor.start();
        if (sharesDelay())
            sharedDelayStarted = true;
        else
            blendDelayStarted = true;
    }
    // The source goes in first because the delay works in place. After a cancel, delayOnlyFrames
    // still marks the finished part.
    copySource (delayOnlyChannels, delayOnlyFrames, end);
    const bool done = delayCursor.run (delayOnlyChannels[0], delayOnlyChannels[1], end, stageControls.cancel);
    delayOnlyFrames = delayCursor.position;
    return done;
}

bool ProgressiveTail::extendTo (juce::AudioBuffer<float>& out, int end)
{
    end = juce::jmin (end, length);
    if (cancelled || rendered >= end || plan == Plan::none)
    {
        if (plan == Plan::none && rendered < end)
        {
            copySource (out, rendered, end);
            rendered = end;
        }
        return ! cancelled;
    }
    // A delay run for the blend owns the delay engine from then on.
    jassert (! blendDelayStarted);

    // With the delay ahead on a second core, the reverb follows it a stretch
    // at a time instead of waiting for the whole request.
    const bool follow = aheadStage != Ahead::none;
    bool ok = true;
    // When following, a request from 0 to 10000 runs in stretches ending at 2048, 4096, 6144, 8192
    // and 10000. A stretch that gains no frames ends the loop, which would otherwise never finish.
    while (ok && rendered < end)
    {
        const int from = rendered;
        ok = extendStretch (out, from, follow ? juce::jmin (end, from + aheadStretch) : end);
        if (rendered <= from)
            break;
    }
    return ok;
}

// Each plan sets end to the frame it really reached and rendered follows it, so a cancel keeps the
// finished part.
bool ProgressiveTail::extendStretch (juce::AudioBuffer<float>& out, int from, int end)
{
    const auto* cancel = stageControls.cancel;
    bool ok = true;
    switch (plan)
    {
        case Plan::delayOnly:
            ok = extendDelayOnly (end);
            // delayOnlyFrames can lie past end when an earlier pass went further; all of it is
            // copied, and rendered moves there too.
            copyShared (out, delayOnlyChannels, from, delayOnlyFrames);
            end = delayOnlyFrames;
            break;

        case Plan::reverbOnly:
            if (splitReverb.isRunning())
            {
                const int done = splitReverb.extendTo (end);
                ok = done >= end;
                end = juce::jmax (from, done);
                copyShared (out, parallelChannels, from, end);
                break;
            }
            copySource (out, from, end);
            reverbCursor.position = from;
            ok = reverbCursor.run (out, end, cancel);
            end = reverbCursor.position;
            break;

        case Plan::delayThenReverb:
            ok = extendDelayOnly (end);
            end = juce::jmin (end, delayOnlyFrames);
            // The reverb works on a copy in out, so delayOnly stays unchanged for the next pass
            // and for delayOnlyUpTo.
            copyShared (out, delayOnlyChannels, from, end);
            reverbCursor.position = from;
            // run stands before ok so that the reverb still covers the frames the delay did
            // finish.
            ok = reverbCursor.run (out, end, cancel) && ok;
            end = reverbCursor.position;
            break;

        case Plan::reverbThenDelay:
            if (aheadStage == Ahead::reverb)
            {
                end = juce::jmin (end, ahead.waitFor (end));
                // Fewer frames than asked for are no failure here as long as some came; the loop
                // in extendTo asks again.
                ok = end > from;
                copyShared (out, parallelChannels, from, end);
            }
            else
            {
                copySource (out, from, end);
                reverbCursor.position = from;
                ok = reverbCursor.run (out, end, cancel);
                end = reverbCursor.position;
            }
            delayCursor.position = from;
            ok = delayCursor.run (out, end, cancel) && ok;
            end = delayCursor.position;
            break;

        case Plan::parallel:
        {
            ok = extendDelayOnly (end);
            end = juce::jmin (end, delayOnlyFrames);
            copySource (parallelChannels, from, end);
            reverbCursor.position = from;
            ok = reverbCursor.run (parallelChannels[0], parallelChannels[1], end, cancel) && ok;
            end = reverbCursor.position;
            copyShared (out, delayOnlyChannels, from, end);
            for (int c = 0; c < juce::jmin (2, out.getNumChannels()) && end > from; ++c)
            {
                juce::FloatVectorOperations::add (out.getWritePointer (c, from), parallelChannels[(size_t) c] + from, end - from);
                // Half of the sum: 0.6 from the delay and 0.2 from the reverb give 0.4.
                out.applyGain (c, from, end - from, 0.5f);
            }
            break;
        }

        case Plan::none:
            break;
    }
    rendered = juce::jmax (from, end);
    cancelled = ! ok;
    return ok;
}

const juce::AudioBuffer<float>* ProgressiveTail::delayOnlyUpTo (int end)
{
    if (delayCursor.engine == nullptr || cancelled)
        return nullptr;
    // Where the routing feeds the delay something else, the blend's own run
    // starts over with the engine (the tail is complete by then).
    if (! sharesDelay() && ! blendDelayStarted)
        delayOnlyFrames = 0;
    // A failure here cancels the whole render, so extendTo returns false from then on as well.
    if (! extendDelayOnly (end))
    {
        cancelled = true;
        return nullptr;
    }
    return &delayOnly;
}
} // namespace tessel::tail
