#include "TesselProcessor.h"

#include "FilterStage.h"
#include "SwellShaping.h"
#include "TailRouting.h"
#include "engines/EngineFactory.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Silences the preview and waits until the audio thread has left its mix (at
// most the rest of one block), so previewBuffer can be refilled without being
// read half-written. Also called as soon as a preview is asked for, so the
// running one stops while the new one renders.
void haltPreviewForRefill (TesselProcessor& p)
{
    p.previewPlaying.exchange (false);
    while (p.previewMixing.load())
        std::this_thread::yield();
}

// Every preview start: under previewFillMutex, halt, let fill write
// previewBuffer (it returns the samples written), then publish them with
// previewPlaying last. Nothing plays afterwards when fill wrote nothing.
template <typename Fill>
void startPreview (TesselProcessor& p, PreviewKind kind, Fill&& fill)
{
    const std::lock_guard<std::mutex> lock (p.previewFillMutex);
    haltPreviewForRefill (p);
    const int length = fill (p.previewBuffer);
    if (length < 1)
        return;
    p.previewKind.exchange ((int) kind);
    p.previewEnd.exchange (length);
    p.previewPosition.exchange (0);
    p.previewStopRequested.exchange (false);
    p.previewGain.exchange (0.0f);
    p.previewPlaying.exchange (true);
}

// Starts a preview from audio rendered elsewhere: a copy, no longer than previewBuffer.
void startRenderedPreview (TesselProcessor& p, PreviewKind kind, const juce::AudioBuffer<float>& rendered, int count)
{
    startPreview (p, kind, [&rendered, count] (juce::AudioBuffer<float>& preview)
    {
        const int n = juce::jmin (count, rendered.getNumSamples(), preview.getNumSamples());
        if (n < 1 || rendered.getNumChannels() < 1)
            return 0;
        for (int c = 0; c < preview.getNumChannels(); ++c)
            preview.copyFrom (c, 0, rendered, juce::jmin (c, rendered.getNumChannels() - 1), 0, n);
        return n;
    });
}

// A source region with 3 ms linear fades at both ends into the preview buffer.
int fillSourceRegion (juce::AudioBuffer<float>& preview, const juce::AudioBuffer<float>& audio, int audioLength,
                      int start, int end, double rate)
{
    if (start < 0 || end - start < 1 || audioLength < end || audio.getNumSamples() < end || audio.getNumChannels() < 1)
        return 0;
    const int sourceChannels = audio.getNumChannels();
    const int n = juce::jmin (preview.getNumSamples(), end - start);
    if (n < 1)
        return 0;
    for (int c = 0; c < preview.getNumChannels(); ++c)
        preview.copyFrom (c, 0, audio, sourceChannels > 1 ? juce::jmin (c, 1) : 0, start, n);

    const int edge = juce::jmin ((int) (0.003 * rate), n / 2);
    for (int c = 0; c < preview.getNumChannels(); ++c)
    {
        float* data = preview.getWritePointer (c);
        for (int k = 0; k < edge; ++k)
        {
            const float g = (float) k / (float) edge;
            data[k] *= g;
            data[n - 1 - k] *= g;
        }
    }
    return n;
}

// The selected region [trimIn, trimOut) of the active source slot, for the
// previews that play it; slot is null when the region is empty or the slot
// holds fewer samples than the region needs. Callers hold slotMutex.
struct SourceRegion
{
    const SlotRecord* slot = nullptr;
    int start = 0;
    int length = 0;
    int channels = 0;
};

SourceRegion findPlayableSourceRegion (const TesselProcessor& p)
{
    const int index = p.activeSource.load();
    if (index < 0 || index >= (int) p.sourceSlots.size())
        return {};
    const auto& slot = p.sourceSlots[(size_t) index];
    const int start = p.trimIn.load();
    const int end = p.trimOut.load();
    const int channels = slot.audio.getNumChannels();
    if (start < 0 || end - start < 1 || slot.numSamples < end || slot.audio.getNumSamples() < end || channels < 1)
        return {};
    return { &slot, start, end - start, channels };
}

// stop, when given, ends it early with nothing rendered (0).
int renderPlaybackLocked (TesselProcessor& p, juce::AudioBuffer<float>& dest,
                          TesselProcessor::SwellFileFacts* facts = nullptr, const std::atomic<bool>* stop = nullptr)
{
    if (p.pullReshapePending.exchange (false))
        p.applyPullShape();
    // Taken before the settings are read: should one change meanwhile, the
    // file is newer than its key, never older, so it is never offered stale.
    if (facts != nullptr)
    {
        facts->key = p.swellFileKey();
        facts->recipe = p.swellRecipe;
        facts->hostSession = p.swellHostSession;
        facts->standing = p.swellStanding();
    }

    const int n = juce::jmin (p.swellLength.load(), p.swellBuffer.getNumSamples());
    if (! p.isPrepared.load() || ! p.swellReady.load() || n <= 0 || p.swellBuffer.getNumChannels() < 1)
        return 0;
    const int start = juce::jlimit (0, n, p.swellTrimIn.load());
    const int end = juce::jlimit (0, n, p.swellTrimOut.load());
    const int length = end - start;
    if (length < 1)
        return 0;

    // The preview buffer is never resized here (the audio thread may hold its pointers).
    if (&dest != &p.previewBuffer && (dest.getNumChannels() < 2 || dest.getNumSamples() < length))
        dest.setSize (2, juce::jmax (length, dest.getNumSamples()), false, false, true);
    const int count = juce::jmin (dest.getNumSamples(), length);
    if (count < 1 || dest.getNumChannels() < 1)
        return 0;

    // Every pass below goes over the whole swell (a minute and more): each
    // looks at the stop request as it goes.
    const int swellChannels = p.swellBuffer.getNumChannels();
    for (int c = 0; c < dest.getNumChannels(); ++c)
        if (! dsp::forEachStretch (count, stop, [&] (int from, int to)
                                   { dest.copyFrom (c, from, p.swellBuffer, swellChannels > 1 ? juce::jmin (c, 1) : 0, start + from, to - from); }))
            return 0;

    if (! p.applyFilterMotion (dest, count, stop))
        return 0;

    const double rate = p.sampleRate.load();
    const int minimumFade = juce::jmin ((int) (0.001 * rate), count); // every playback gets 1 ms at each end
    const int fadeIn = juce::jmax (juce::jlimit (0, count, p.fadeInSamples.load()), minimumFade);
    const int fadeOut = juce::jmax (juce::jlimit (0, count, p.fadeOutSamples.load()), minimumFade);
    const int inCurve = p.fadeInCurve.load();
    const int outCurve = p.fadeOutCurve.load();
    for (int c = 0; c < dest.getNumChannels(); ++c)
    {
        // A fade may span the whole swell.
        float* data = dest.getWritePointer (c);
        const bool faded = dsp::forEachStretch (fadeIn, stop, [&] (int from, int to)
        {
            for (int k = from; k < to; ++k)
                data[k] *= tessel::swell::fadeCurve (inCurve, (float) k / (float) fadeIn);
        }) && dsp::forEachStretch (fadeOut, stop, [&] (int from, int to)
        {
            for (int k = from; k < to; ++k)
                data[count - 1 - k] *= tessel::swell::fadeCurve (outCurve, (float) k / (float) fadeOut);
        });
        if (! faded)
            return 0;
    }

    if (! tessel::swell::applyReveal (dest, count, p.reveal.load(), rate, stop)
        || ! tessel::swell::applyDamage (dest, count, p.damage.load(), stop))
        return 0;
    tessel::swell::normalisePeak (dest, count);

    if (dest.getNumChannels() >= 2)
    {
        // The stage's state carries from one stretch to the next.
        p.widthStage.reset (juce::jlimit (0.0f, 1.0f, p.width.load()));
        float* left = dest.getWritePointer (0);
        float* right = dest.getWritePointer (1);
        if (! dsp::forEachStretch (count, stop, [&] (int from, int to) { p.widthStage.process (left + from, right + from, to - from); }))
            return 0;
    }

    const float gain = tessel::swell::swellLevelGain (p.swellLevel.load());
    if (std::abs (gain - 1.0f) > 0.0001f)
        dest.applyGain (0, count, gain);

    return tessel::tail::dcBlockAndSoftClip (dest, count, stop) ? count : 0;
}

// What a forward tail render reads besides the source: taken from the
// processor when the render starts.
struct ForwardTailSettings
{
    double rate = 44100.0;
    double seconds = 1.0; // the swell length
    int tailType = 0;
    float semitones = 0.0f;
    tessel::tail::StageEngines engines;
    tessel::tail::StageControls controls;
};

ForwardTailSettings forwardTailSettings (TesselProcessor& p)
{
    ForwardTailSettings s;
    s.rate = p.sampleRate.load();
    s.seconds = p.getBarLengthSamples() / juce::jmax (s.rate, 1.0);
    s.tailType = p.tailType.load();
    s.semitones = p.pitchSemis.load();
    s.engines = p.getSelectedEngines();
    s.controls = p.getStageControls();
    return s;
}

// The forward sound of [start, end) of a source: the transposed region followed
// by its effects tail through the engines given (not reversed), a 30 ms fade at
// the end, DC blocker and soft clip; at most room samples. dest grows to the
// length rendered; returns that length, or 0 when there is no room for a tail
// or the stop request of the settings' controls ended it.
int renderForwardTail (const juce::AudioBuffer<float>& source, int sourceLength, int start, int end, int room,
                       juce::AudioBuffer<float>& dest, PitchShifter& shifter, const ForwardTailSettings& s,
                       juce::AudioBuffer<float>& parallelScratch)
{
    const int region = end - start;
    if (region < 1)
        return 0;

    juce::ScopedNoDenormals noDenormals;
    const double rate = s.rate;
    const double tailSeconds = juce::jlimit (2.5, 12.0, 1.5 * s.seconds);
    const int length = juce::jmax (juce::jmin (room, region + 1),
                                   (int) juce::jmin ((juce::int64) room, (juce::int64) region + (juce::int64) (tailSeconds * rate)));
    if (! (region < length))
        return 0;
    if (dest.getNumChannels() < 2 || dest.getNumSamples() < length)
        dest.setSize (juce::jmax (2, dest.getNumChannels()), juce::jmax (length, dest.getNumSamples()), false, false, true);

    const auto* stop = s.controls.cancel;
    if (! tessel::swell::clearStoppably (dest, stop))
        return 0;
    const int written = TesselProcessor::copyRegion (source, sourceLength, start, end, dest);
    if (written < 1
        || ! ::pitchShiftBuffer (shifter, dest.getArrayOfWritePointers(), juce::jmin (2, dest.getNumChannels()),
                                 juce::jmin (written, dest.getNumSamples()), s.semitones, stop))
        return 0;

    if (s.engines.delayType != 0 || s.engines.reverbType != 0)
        tessel::tail::applyTailRouting (s.engines, s.controls, dest, length, s.tailType, s.seconds, -1.0f,
                                        juce::jlimit (0.0f, 1.0f, (float) ((s.seconds - 1.0) / 6.0)), parallelScratch);
    if (dsp::isStopRequested (stop))
        return 0;

    const int fade = juce::jmin ((int) (0.03 * rate), length / 4);
    for (int c = 0; c < dest.getNumChannels(); ++c)
    {
        float* data = dest.getWritePointer (c);
        for (int k = 0; k < fade; ++k)
            data[length - 1 - k] *= (float) k / (float) fade;
    }

    return tessel::tail::dcBlockAndSoftClip (dest, length, stop) ? length : 0;
}

// The forward tail of the active source slot's region through the processor's
// own engines (callers hold slotMutex).
int renderForwardLocked (TesselProcessor& p, juce::AudioBuffer<float>& dest)
{
    if (! p.isPrepared.load() || dest.getNumChannels() < 1)
        return 0;
    const int index = p.activeSource.load();
    if (index < 0 || index >= (int) p.sourceSlots.size())
        return 0;
    const auto& slot = p.sourceSlots[(size_t) index];
    const auto settings = forwardTailSettings (p);
    const int n = renderForwardTail (slot.audio, slot.numSamples, p.trimIn.load(), p.trimOut.load(),
                                     dest.getNumSamples(), dest, p.renderShifter, settings, p.parallelScratch);
    if (n > 0)
        p.publishSyncedTime (settings.controls, tessel::tail::routingRunsDelay (settings.tailType, settings.engines.delayOn(),
                                                                                 settings.engines.reverbOn()));
    return n;
}
} // namespace

//==============================================================================
bool TesselProcessor::applyFilterMotion (juce::AudioBuffer<float>& buffer, int numSamples, const std::atomic<bool>* stop)
{
    FilterMotionSettings settings;
    settings.filterOn = filterOn.load();
    settings.filterMotion = filterMotion.load();
    settings.hpfStart = hpfStart.load();
    settings.hpfEnd = hpfEnd.load();
    settings.lpfStart = lpfStart.load();
    settings.lpfEnd = lpfEnd.load();
    settings.filterSlope = filterSlope.load();
    settings.filterCurve = filterCurve.load();
    settings.filterMotionMode = filterMotionMode.load();
    settings.filterDrive = filterDrive.load();
    return ::applyFilterMotion (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                juce::jmin (numSamples, buffer.getNumSamples()), sampleRate.load(), settings,
                                swellLandingSample.load(), swellTrimIn.load(), stop);
}

int TesselProcessor::renderPlaybackBuffer (juce::AudioBuffer<float>& dest, SwellFileFacts* facts)
{
    std::lock_guard<std::mutex> lock (slotMutex);
    if (facts != nullptr)
    {
        // A prepare changes both under this lock.
        facts->prepareGeneration = livePrepareGeneration.load();
        facts->rate = sampleRate.load();
    }
    return renderPlaybackLocked (*this, dest, facts, &renderCancel);
}

bool TesselProcessor::measureWrittenLift (const std::atomic<bool>* stop)
{
    float lift = 1.0f;
    auto stopped = [this]
    {
        swellWrittenLift = 1.0f;
        return false;
    };
    juce::AudioBuffer<float> liftScratch;
    const int n = renderPlaybackLocked (*this, liftScratch, nullptr, stop);
    if (dsp::isStopRequested (stop))
        return stopped();
    if (n > 0)
    {
        if (! applyStaticOutputFilters (liftScratch.getArrayOfWritePointers(), juce::jmin (2, liftScratch.getNumChannels()),
                                        n, outHpf.load(), outLpf.load(), sampleRate.load(), stop))
            return stopped();
        const int length = juce::jmin (swellLength.load(), swellBuffer.getNumSamples());
        const int start = juce::jlimit (0, length, swellTrimIn.load());
        const int end = juce::jlimit (start, length, swellTrimOut.load());
        float kept = 0.0f;
        for (int c = 0; c < swellBuffer.getNumChannels(); ++c)
            kept = juce::jmax (kept, swellBuffer.getMagnitude (c, start, end - start));
        const float levelled = kept * tessel::swell::normaliseGain (kept) * tessel::swell::swellLevelGain (swellLevel.load());
        const float written = tessel::swell::peakOf (liftScratch, n);
        if (levelled > tessel::swell::silentPeak && written > tessel::swell::silentPeak)
            lift = written / levelled;
    }
    swellWrittenLift = lift;
    return true;
}

juce::uint64 TesselProcessor::swellFileKey() const
{
    // FNV-1a over the values, floats by their bits.
    juce::uint64 hash = 14695981039346656037ull;
    auto add = [&hash] (juce::uint64 value)
    {
        for (int byte = 0; byte < 8; ++byte)
        {
            hash ^= (value >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    auto addFloat = [&add] (float value)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        add (bits);
    };

    // The swell itself; a pending pull reshape is a change still to come.
    add (swellSerial.load());
    add ((juce::uint64) swellReady.load() | ((juce::uint64) pullReshapePending.load() << 1));
    // What the playback render applies.
    for (const auto* value : { &swellTrimIn, &swellTrimOut, &fadeInSamples, &fadeOutSamples, &fadeInCurve,
                               &fadeOutCurve, &filterSlope, &filterCurve, &filterMotionMode, &swellLandingSample })
        add ((juce::uint64) (juce::int64) value->load());
    add ((juce::uint64) filterOn.load() | ((juce::uint64) filterMotion.load() << 1));
    for (const auto* value : { &hpfStart, &hpfEnd, &lpfStart, &lpfEnd, &filterDrive, &reveal, &damage, &width,
                               &swellLevel, &outHpf, &outLpf })
        addFloat (value->load());
    double rate = sampleRate.load();
    juce::uint64 rateBits = 0;
    std::memcpy (&rateBits, &rate, sizeof (rateBits));
    add (rateBits);
    // What the file is named after.
    addFloat (swellLengthBars.load());
    add ((juce::uint64) (juce::int64) currentPreset.load());
    // What is selected and the session: a file of another source's swell, or
    // of a replaced session's, is never taken for one of the present swell.
    const auto origin = currentSwellOrigin();
    add ((juce::uint64) origin.viewedPrint | ((juce::uint64) (juce::uint32) origin.slot << 1));
    add (origin.audio);
    add ((juce::uint64) (juce::uint32) origin.trimIn | ((juce::uint64) (juce::uint32) origin.trimOut << 32));
    add (sessionGeneration.load());
    return hash;
}

int TesselProcessor::renderForwardPreview (juce::AudioBuffer<float>& dest)
{
    std::lock_guard<std::mutex> lock (slotMutex);
    return renderForwardLocked (*this, dest);
}

void TesselProcessor::playSourcePreview()
{
    haltPreviewForRefill (*this);

    // Under the lock: prepare-to-play may replace the slot's audio and resize the preview buffer.
    std::lock_guard<std::mutex> lock (slotMutex);
    if (! isPrepared.load())
        return;
    const int index = activeSource.load();
    if (index < 0 || index >= (int) sourceSlots.size())
        return;
    const auto& slot = sourceSlots[(size_t) index];
    startPreview (*this, PreviewKind::sourceRegion, [&] (juce::AudioBuffer<float>& preview)
    { return fillSourceRegion (preview, slot.audio, slot.numSamples, trimIn.load(), trimOut.load(), sampleRate.load()); });
}

void TesselProcessor::playSourcePreview (const SourceCopy& source)
{
    haltPreviewForRefill (*this);
    if (! isPrepared.load() || source.audio == nullptr)
        return;
    startPreview (*this, PreviewKind::sourceRegion, [&] (juce::AudioBuffer<float>& preview)
    { return fillSourceRegion (preview, *source.audio, source.length, source.start, source.end, sampleRate.load()); });
}

void TesselProcessor::playSwellPreview()
{
    haltPreviewForRefill (*this);
    if (! swellReady.load())
        buildPrintSwell();
    if (! swellReady.load())
        return;

    // Rendered into a buffer of its own, so the fill lock is held only for the copy.
    juce::AudioBuffer<float> rendered;
    std::lock_guard<std::mutex> lock (slotMutex);
    const int n = renderPlaybackLocked (*this, rendered, nullptr, &renderCancel);
    if (n > 0)
        startRenderedPreview (*this, PreviewKind::swell, rendered, n);
}

void TesselProcessor::playForwardPreview()
{
    haltPreviewForRefill (*this);
    std::lock_guard<std::mutex> lock (slotMutex);
    // prepare-to-play resizes the preview buffer under slotMutex: its length is steady here.
    juce::AudioBuffer<float> rendered (2, previewBuffer.getNumSamples());
    const int n = renderForwardLocked (*this, rendered);
    if (n > 0)
        startRenderedPreview (*this, PreviewKind::forwardTail, rendered, n);
}

void TesselProcessor::startForwardPreview (SourceCopy source)
{
    haltPreviewForRefill (*this);
    if (! isPrepared.load() || source.audio == nullptr || source.end - source.start < 1)
        return;

    // Everything the render reads is taken now, on this thread; the engines
    // are the worker's own, so a swell render may keep the processor's.
    auto settings = forwardTailSettings (*this);
    const int generation = livePrepareGeneration.load();
    int room = 0;
    {
        const std::lock_guard<std::mutex> fill (previewFillMutex);
        room = previewBuffer.getNumSamples();
    }

    previewWorker.submit ([this, source = std::move (source), settings, generation, room] (const std::atomic<bool>& cancelled) mutable
    {
        auto delay = makeDelayEngine (settings.engines.delayType);
        auto reverb = makeReverbEngine (settings.engines.reverbType);
        if (delay != nullptr)
            delay->prepare (settings.rate);
        if (reverb != nullptr)
            reverb->prepare (settings.rate);
        settings.engines.delay = delay.get();
        settings.engines.reverb = reverb.get();
        settings.controls.cancel = &cancelled;

        PitchShifter shifter;
        shifter.prepare (settings.rate);
        juce::AudioBuffer<float> rendered, parallel;
        const int n = renderForwardTail (*source.audio, source.length, source.start, source.end, room, rendered, shifter,
                                         settings, parallel);
        // A newer request, or a new rate, makes this one stale.
        if (n < 1 || cancelled.load() || generation != livePrepareGeneration.load())
            return;
        publishSyncedTime (settings.controls, tessel::tail::routingRunsDelay (settings.tailType, settings.engines.delayOn(),
                                                                               settings.engines.reverbOn()));
        startRenderedPreview (*this, PreviewKind::forwardTail, rendered, n);
    });
}

void TesselProcessor::previewLiveSwell()
{
    const auto cancelled = [this] { return livePreviewCancel.load() || renderCancel.load(); };
    if (! isPrepared.load() || cancelled())
        return;
    haltPreviewForRefill (*this);

    // One transform spans the region and the response. Its tables for a
    // minute's region take a good part of a second to build, and nothing
    // looks at a stop request meanwhile: they are built before slotMutex is
    // taken (for the region as it stands now), so a prepare never waits for
    // them.
    auto transformOrder = [] (int total)
    {
        int order = 1;
        while ((1 << order) < total)
            ++order;
        return order;
    };
    int room = 0;
    {
        const std::lock_guard<std::mutex> fill (previewFillMutex);
        room = previewBuffer.getNumSamples();
    }
    auto fft = std::make_unique<juce::dsp::FFT> (
        transformOrder (getLiveIRLengthSamples() + juce::jmin (room, juce::jmax (trimOut.load() - trimIn.load(), 1))));
    if (cancelled())
        return;

    std::lock_guard<std::mutex> lock (slotMutex);
    if (cancelled())
        return;

    const auto region = findPlayableSourceRegion (*this);
    if (region.slot == nullptr)
        return;
    const auto& slot = *region.slot;
    const int start = region.start;
    const int sourceChannels = region.channels;

    juce::ScopedNoDenormals noDenormals;
    const int irLength = getLiveIRLengthSamples();
    juce::AudioBuffer<float> ir (2, irLength);
    ir.clear();
    renderLiveImpulse (ir);
    if (cancelled())
        return;

    const int n = juce::jmin (previewBuffer.getNumSamples(), region.length);
    if (n < 1)
        return;
    // Buffers of a minute and more cost their page faults as they are first
    // written: each is filled a stretch at a time, looking at the stop request.
    const auto* stop = &renderCancel;
    juce::AudioBuffer<float> input (2, n);
    for (int c = 0; c < 2; ++c)
        if (! dsp::forEachStretch (n, stop, [&] (int from, int to)
                                   { input.copyFrom (c, from, slot.audio, sourceChannels > 1 ? c : 0, start + from, to - from); }))
            return;
    pitchShiftBuffer (input, n, pitchSemis.load(), stop);
    if (cancelled())
        return;

    const int total = irLength + n;
    const int order = transformOrder (total);
    const int size = 1 << order;
    if (fft->getSize() != size)
        fft = std::make_unique<juce::dsp::FFT> (order); // the region changed meanwhile

    const float mixAmount = mix.load();
    const float wetGain = liveWet.load() * mixAmount;
    const float dryGain = (1.0f - mixAmount) * liveDry.load();
    const int dryOffset = irLength < 2 ? 0 : irLength - 1; // the live path delays its dry by the response
    const int count = juce::jmin (total, previewBuffer.getNumSamples());
    juce::AudioBuffer<float> rendered (2, count);
    if (! tessel::swell::clearStoppably (rendered, stop))
        return;

    juce::HeapBlock<float> signal ((size_t) size * 2), response ((size_t) size * 2);
    auto fillStoppably = [stop] (float* data, int length, const float* from, int fromLength)
    {
        return dsp::forEachStretch (length, stop, [&] (int a, int b)
        {
            const int copied = juce::jlimit (a, b, fromLength);
            std::copy (from + a, from + copied, data + a);
            std::fill (data + copied, data + b, 0.0f);
        });
    };
    for (int c = 0; c < 2; ++c)
    {
        if (! fillStoppably (signal, size * 2, input.getReadPointer (c), n)
            || ! fillStoppably (response, size * 2, ir.getReadPointer (juce::jmin (c, ir.getNumChannels() - 1)), irLength))
            return;
        // A transform of a minute's region takes tens of milliseconds: the
        // cancel flag is looked at after each one.
        fft->performRealOnlyForwardTransform (signal);
        if (cancelled())
            return;
        fft->performRealOnlyForwardTransform (response);
        if (cancelled())
            return;
        const bool multiplied = dsp::forEachStretch (size, stop, [&] (int from, int to)
        {
            for (int k = from; k < to; ++k)
            {
                const std::complex<float> a (signal[(size_t) (2 * k)], signal[(size_t) (2 * k + 1)]);
                const std::complex<float> b (response[(size_t) (2 * k)], response[(size_t) (2 * k + 1)]);
                const auto product = a * b;
                signal[(size_t) (2 * k)] = product.real();
                signal[(size_t) (2 * k + 1)] = product.imag();
            }
        });
        if (! multiplied)
            return;
        fft->performRealOnlyInverseTransform (signal);
        if (cancelled())
            return;

        const float* source = slot.audio.getReadPointer (sourceChannels > 1 ? c : 0);
        float* out = rendered.getWritePointer (c);
        const bool mixed = dsp::forEachStretch (count, stop, [&] (int from, int to)
        {
            for (int m = from; m < to; ++m)
            {
                const float wet = m < size ? signal[(size_t) m] : 0.0f;
                const int dryIndex = m - dryOffset;
                const float dry = (dryIndex >= 0 && dryIndex < n) ? source[start + dryIndex] : 0.0f;
                float s = dry * dryGain + wet * wetGain;
                const float magnitude = std::abs (s);
                if (magnitude > 0.8f)
                    s = std::copysign (0.8f + 0.2f * std::tanh ((magnitude - 0.8f) * 5.0f), s);
                out[m] = s;
            }
        });
        if (! mixed)
            return;
    }
    if (cancelled())
        return;
    startRenderedPreview (*this, PreviewKind::livePreview, rendered, count);
}

void TesselProcessor::stopPreview()
{
    if (previewPlaying.load())
        previewStopRequested = true;
}

PreviewKind TesselProcessor::getPlayingPreviewKind() const
{
    return previewPlaying.load() ? (PreviewKind) previewKind.load() : PreviewKind::none;
}
