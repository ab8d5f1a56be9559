#include "TesselProcessor.h"

#include "FilterStage.h"
#include "SwellShaping.h"
#include "TailRouting.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// First half of every preview start: silence the preview and wait until the
// audio thread has left its mix (at most the rest of one block), so the
// buffer can be refilled without being read half-written.
void haltPreviewForRefill (TesselProcessor& p)
{
    p.previewPlaying.exchange (false);
    while (p.previewMixing.load())
        std::this_thread::yield();
}

// Second half: publish the filled buffer, previewPlaying last.
void publishPreview (TesselProcessor& p, PreviewKind kind, int length)
{
    p.previewKind.exchange ((int) kind);
    p.previewEnd.exchange (length);
    p.previewPosition.exchange (0);
    p.previewStopRequested.exchange (false);
    p.previewGain.exchange (0.0f);
    p.previewPlaying.exchange (true);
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

int renderPlaybackLocked (TesselProcessor& p, juce::AudioBuffer<float>& dest,
                          TesselProcessor::SwellFileFacts* facts = nullptr)
{
    if (p.pullReshapePending.exchange (false))
        p.applyPullShape();
    // Taken before the settings are read: should one change meanwhile, the
    // file is newer than its key, never older, so it is never offered stale.
    if (facts != nullptr)
    {
        facts->key = p.swellFileKey();
        facts->recipe = p.swellRecipe;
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

    const int swellChannels = p.swellBuffer.getNumChannels();
    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.copyFrom (c, 0, p.swellBuffer, swellChannels > 1 ? juce::jmin (c, 1) : 0, start, count);

    p.applyFilterMotion (dest, count);

    const double rate = p.sampleRate.load();
    const int minimumFade = juce::jmin ((int) (0.001 * rate), count); // every playback gets 1 ms at each end
    const int fadeIn = juce::jmax (juce::jlimit (0, count, p.fadeInSamples.load()), minimumFade);
    const int fadeOut = juce::jmax (juce::jlimit (0, count, p.fadeOutSamples.load()), minimumFade);
    const int inCurve = p.fadeInCurve.load();
    const int outCurve = p.fadeOutCurve.load();
    for (int c = 0; c < dest.getNumChannels(); ++c)
    {
        float* data = dest.getWritePointer (c);
        for (int k = 0; k < fadeIn; ++k)
            data[k] *= tessel::swell::fadeCurve (inCurve, (float) k / (float) fadeIn);
        for (int k = 0; k < fadeOut; ++k)
            data[count - 1 - k] *= tessel::swell::fadeCurve (outCurve, (float) k / (float) fadeOut);
    }

    tessel::swell::applyReveal (dest, count, p.reveal.load(), rate);
    tessel::swell::applyDamage (dest, count, p.damage.load());
    tessel::swell::normalisePeak (dest, count);

    if (dest.getNumChannels() >= 2)
    {
        p.widthStage.reset (juce::jlimit (0.0f, 1.0f, p.width.load()));
        p.widthStage.process (dest.getWritePointer (0), dest.getWritePointer (1), count);
    }

    const float gain = tessel::swell::swellLevelGain (p.swellLevel.load());
    if (std::abs (gain - 1.0f) > 0.0001f)
        dest.applyGain (0, count, gain);

    tessel::tail::dcBlockAndSoftClip (dest, count);
    return count;
}

int renderForwardLocked (TesselProcessor& p, juce::AudioBuffer<float>& dest)
{
    const int region = p.trimOut.load() - p.trimIn.load();
    if (! p.isPrepared.load() || region < 1 || dest.getNumChannels() < 1)
        return 0;

    juce::ScopedNoDenormals noDenormals;
    const double rate = p.sampleRate.load();
    const double seconds = p.getBarLengthSamples() / juce::jmax (rate, 1.0);
    const double tailSeconds = juce::jlimit (2.5, 12.0, 1.5 * seconds);
    const int room = dest.getNumSamples();
    const int length = juce::jmax (juce::jmin (room, region + 1),
                                   (int) juce::jmin ((juce::int64) room, (juce::int64) region + (juce::int64) (tailSeconds * rate)));
    if (! (region < length))
        return 0;

    dest.clear();
    const int written = p.copySourceRegion (dest);
    if (written < 1)
        return 0;
    p.pitchShiftBuffer (dest, written, p.pitchSemis.load());

    if (p.delayFlavor.load() != 0 || p.reverbFlavor.load() != 0)
        p.applyTailRouting (dest, length, p.tailType.load(), seconds, -1.0f,
                            juce::jlimit (0.0f, 1.0f, (float) ((seconds - 1.0) / 6.0)));

    const int fade = juce::jmin ((int) (0.03 * rate), length / 4);
    for (int c = 0; c < dest.getNumChannels(); ++c)
    {
        float* data = dest.getWritePointer (c);
        for (int k = 0; k < fade; ++k)
            data[length - 1 - k] *= (float) k / (float) fade;
    }

    tessel::tail::dcBlockAndSoftClip (dest, length);
    return length;
}
} // namespace

//==============================================================================
void TesselProcessor::applyFilterMotion (juce::AudioBuffer<float>& buffer, int numSamples)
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
    ::applyFilterMotion (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                         juce::jmin (numSamples, buffer.getNumSamples()), sampleRate.load(), settings,
                         swellLandingSample.load(), swellTrimIn.load());
}

int TesselProcessor::renderPlaybackBuffer (juce::AudioBuffer<float>& dest, SwellFileFacts* facts)
{
    std::lock_guard<std::mutex> lock (slotMutex);
    return renderPlaybackLocked (*this, dest, facts);
}

void TesselProcessor::measureWrittenLift()
{
    float lift = 1.0f;
    juce::AudioBuffer<float> liftScratch;
    const int n = renderPlaybackLocked (*this, liftScratch);
    if (n > 0)
    {
        applyStaticOutputFilters (liftScratch.getArrayOfWritePointers(), juce::jmin (2, liftScratch.getNumChannels()), n,
                                  outHpf.load(), outLpf.load(), sampleRate.load());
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
    const auto region = findPlayableSourceRegion (*this);
    if (region.slot == nullptr)
        return;
    const auto& slot = *region.slot;
    const int start = region.start;
    const int sourceChannels = region.channels;

    const int n = juce::jmin (previewBuffer.getNumSamples(), region.length);
    if (n < 1)
        return;
    for (int c = 0; c < previewBuffer.getNumChannels(); ++c)
        previewBuffer.copyFrom (c, 0, slot.audio, sourceChannels > 1 ? juce::jmin (c, 1) : 0, start, n);

    const int edge = juce::jmin ((int) (0.003 * sampleRate.load()), n / 2);
    for (int c = 0; c < previewBuffer.getNumChannels(); ++c)
    {
        float* data = previewBuffer.getWritePointer (c);
        for (int k = 0; k < edge; ++k)
        {
            const float g = (float) k / (float) edge;
            data[k] *= g;
            data[n - 1 - k] *= g;
        }
    }
    publishPreview (*this, PreviewKind::sourceRegion, n);
}

void TesselProcessor::playSwellPreview()
{
    haltPreviewForRefill (*this);
    if (! swellReady.load())
        buildPrintSwell();
    if (! swellReady.load())
        return;

    std::lock_guard<std::mutex> lock (slotMutex);
    const int n = renderPlaybackLocked (*this, previewBuffer);
    if (n > 0)
        publishPreview (*this, PreviewKind::swell, n);
}

void TesselProcessor::playForwardPreview()
{
    haltPreviewForRefill (*this);
    std::lock_guard<std::mutex> lock (slotMutex);
    const int n = renderForwardLocked (*this, previewBuffer);
    if (n > 0)
        publishPreview (*this, PreviewKind::forwardTail, n);
}

void TesselProcessor::previewLiveSwell()
{
    const auto cancelled = [this] { return livePreviewCancel.load() || renderCancel.load(); };
    if (! isPrepared.load() || cancelled())
        return;
    haltPreviewForRefill (*this);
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
    juce::AudioBuffer<float> input (2, n);
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, slot.audio, sourceChannels > 1 ? c : 0, start, n);
    pitchShiftBuffer (input, n, pitchSemis.load());
    if (cancelled())
        return;

    const int total = irLength + n;
    int order = 1;
    while ((1 << order) < total)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);

    const float mixAmount = mix.load();
    const float wetGain = liveWet.load() * mixAmount;
    const float dryGain = (1.0f - mixAmount) * liveDry.load();
    const int dryOffset = irLength < 2 ? 0 : irLength - 1; // the live path delays its dry by the response
    const int count = juce::jmin (total, previewBuffer.getNumSamples());
    previewBuffer.clear();

    std::vector<float> signal ((size_t) size * 2), response ((size_t) size * 2);
    for (int c = 0; c < juce::jmin (2, previewBuffer.getNumChannels()); ++c)
    {
        std::fill (signal.begin(), signal.end(), 0.0f);
        std::fill (response.begin(), response.end(), 0.0f);
        std::copy_n (input.getReadPointer (c), n, signal.begin());
        std::copy_n (ir.getReadPointer (juce::jmin (c, ir.getNumChannels() - 1)), irLength, response.begin());
        fft.performRealOnlyForwardTransform (signal.data());
        fft.performRealOnlyForwardTransform (response.data());
        for (int k = 0; k < size; ++k)
        {
            const std::complex<float> a (signal[(size_t) (2 * k)], signal[(size_t) (2 * k + 1)]);
            const std::complex<float> b (response[(size_t) (2 * k)], response[(size_t) (2 * k + 1)]);
            const auto product = a * b;
            signal[(size_t) (2 * k)] = product.real();
            signal[(size_t) (2 * k + 1)] = product.imag();
        }
        fft.performRealOnlyInverseTransform (signal.data());
        if (cancelled())
            return;

        const float* source = slot.audio.getReadPointer (sourceChannels > 1 ? c : 0);
        float* out = previewBuffer.getWritePointer (c);
        for (int m = 0; m < count; ++m)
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
    }
    if (cancelled())
        return;
    publishPreview (*this, PreviewKind::livePreview, count);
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
