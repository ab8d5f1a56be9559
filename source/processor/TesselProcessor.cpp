/*
 * Sets up and shuts down the processor, moves everything it holds to a new sample rate, derives
 * lengths and latency from tempo and knobs, and passes work to the render thread. The constructor
 * ties parameter IDs to atomic members, applies preset 0 and starts that thread last; the
 * destructor raises the stop flags first and waits for the threads afterwards. A prepare raises
 * the render stop, takes slotMutex, converts the slots and queues again what it interrupted.
 * Requests are stored in atomics or in the job queue before the wake-up, so a woken thread finds
 * them.
 */
#include "TesselProcessor.h"

#include "RenderThread.h"
#include "TempoArithmetic.h"
#include "TesselParameters.h"
#include "editor/TesselEditor.h"
#include "readers/SlotResampler.h"

#include <cmath>

namespace
{
// std::round sends halves away from zero, so 2.5 gives 3 and -2.5 gives -3; the value is already
// whole when truncToInt makes it an int.
int roundHalfAway (double x) noexcept
{
    return tessel::tempo::truncToInt (std::round (x));
}

float decibelsToGain (float dB) noexcept
{
    // Multiplying by 0.05 divides by 20: -20 dB gives 10^-1 = 0.1. At -100 dB and below the gain
    // is exactly 0, so the bottom of the range is true silence; a NaN fails the comparison and
    // gives 0 too.
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}
} // namespace

// Returns the value as a float whatever the member's type. The last branch uses asBool without a
// test, so it relies on one of the three pointers being set.
float TesselProcessor::Mirror::read() const noexcept
{
    if (asFloat != nullptr)
        return asFloat->load();
    if (asInt != nullptr)
        return (float) asInt->load();
    return asBool->load() ? 1.0f : 0.0f;
}

// The write counterpart of read(). A bool turns on only above 0.5, so exactly 0.5 stores false.
void TesselProcessor::Mirror::store (float value) const noexcept
{
    if (asFloat != nullptr)
        asFloat->exchange (value);
    else if (asInt != nullptr)
        asInt->exchange (tessel::params::roundToInt (value)); // saturates: choices are stored unclamped
    else
        asBool->exchange (value > 0.5f);
}

//==============================================================================
TesselProcessor::TesselProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // Each helper fills one of the three pointers with the address of a member atomic, so the
    // table must not outlive the processor.
    auto f = [] (const char* id, std::atomic<float>& m) { return Mirror { id, &m, nullptr, nullptr }; };
    auto i = [] (const char* id, std::atomic<int>& m) { return Mirror { id, nullptr, &m, nullptr }; };
    auto b = [] (const char* id, std::atomic<bool>& m) { return Mirror { id, nullptr, nullptr, &m }; };
    // Keep the entries in the order of mirroredIds. The assertion below compares only the counts
    // and only in debug builds, so two swapped entries would pass it.
    mirrors = {
        f ("mix", mix), b ("live_mode", liveMode), f ("live_wet", liveWet), f ("live_dry", liveDry),
        f ("live_pitch_blend", livePitchBlend), i ("live_time", liveTime), i ("live_feel", liveFeel),
        f ("live_shape", liveShape), f ("pitch_semis", pitchSemis), i ("tail_type", tailType),
        i ("delay_flavor", delayFlavor), b ("delay_sync", delaySync), i ("delay_division", delayDivision),
        f ("delay_blend", delayBlend), i ("reverb_flavor", reverbFlavor), f ("reverb_blend", reverbBlend),
        f ("delay_swell_pos", delaySwellPos), f ("delay_decay", delayDecay), i ("delay_stereo", delayStereo),
        f ("pull", pull), f ("tail", tail), f ("ghost", ghost), f ("damage", damage), f ("reveal", reveal),
        f ("width", width), f ("ringout", ringout), f ("swell_level", swellLevel), f ("out_hpf", outHpf),
        f ("out_lpf", outLpf)
    };
    jassert (mirrors.size() == tessel::params::mirroredIds.size());

    // Callbacks that may run late hold aliveWeak; once the destructor resets the token, locking
    // the weak pointer yields null and they can tell that the processor is gone.
    aliveToken = std::make_shared<int> (0);
    aliveWeak = aliveToken;

    for (const auto* id : tessel::params::mirroredIds)
        parameterState.addParameterListener (id, this);

    // The preset list, then preset 0, before the render thread exists.
    initialisePresets();

    // The pointer is assigned before the thread starts, so work running on the thread already
    // finds renderThread set when it wakes it.
    renderThread = std::make_unique<RenderThread> (*this);
    renderThread->startThread();
}

TesselProcessor::~TesselProcessor()
{
    // Every job looks at these flags at least every few milliseconds of its
    // work (a decode at each read, every pass of a render every
    // dsp::stopCheckInterval frames, a restore between and inside slots), so
    // the threads end promptly and the waits below need no time limit: no
    // thread is ever killed, and nothing it touches is destroyed before it has
    // ended. A job still queued is never run.
    {
        // Both flags are raised under the mutex that lowerRenderStopAfterPrepare takes: a prepare
        // ending now either lowers renderCancel before this raise or sees closing and leaves it
        // up.
        const std::lock_guard<std::mutex> lock (renderStopMutex);
        closing = true;
        renderCancel = true;
    }
    livePreviewCancel = true;
    {
        const juce::ScopedLock lock (vaultLock);
        restoreCancel = true;
    }
    if (renderThread != nullptr)
    {
        // The exit flag goes up before the notify, so a thread woken from its wait sees it instead
        // of going back to sleep.
        renderThread->signalThreadShouldExit();
        renderThread->notify();
    }
    // From here the worker takes no new preview, not even from a job that
    // ends just now.
    previewWorker.stop();

    if (renderThread != nullptr)
    {
        // The render thread never touches aliveToken itself, so it can die first.
        aliveToken.reset();
        // A timeout of -1 waits as long as the thread needs. Only then is the object destroyed,
        // after which wakeRenderThread finds null and does nothing.
        renderThread->stopThread (-1);
        renderThread.reset();
    }

    // Parameter changes can still arrive until this loop ends, so it must run before
    // parameterState and the mirrored members are destroyed.
    for (const auto* id : tessel::params::mirroredIds)
        parameterState.removeParameterListener (id, this);
}

//==============================================================================
const juce::String TesselProcessor::getName() const { return "Ostrels Tessel"; }
void TesselProcessor::releaseResources() {}
// Infinity tells the host that sound may continue for an unknown time after the input stops, so it
// should not cut processing off after a fixed tail.
double TesselProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool TesselProcessor::acceptsMidi() const { return false; }
bool TesselProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* TesselProcessor::createEditor() { return new TesselEditor (*this); }
bool TesselProcessor::hasEditor() const { return true; }
// JUCE expects at least one program even from a plug-in that does not use them; the presets are
// kept apart from this interface.
int TesselProcessor::getNumPrograms() { return 1; }
int TesselProcessor::getCurrentProgram() { return 0; }
void TesselProcessor::setCurrentProgram (int) {}
const juce::String TesselProcessor::getProgramName (int) { return {}; }
void TesselProcessor::changeProgramName (int, const juce::String&) {}

bool TesselProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing bus counts as disabled. Two disabled sides are equal but fail the mono-or-stereo
    // test, so a layout without audio is refused, as is mono in with stereo out.
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    return input == output
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

//==============================================================================
void TesselProcessor::resampleVaultForRateChange (double previousRate, double newRate)
{
    // Factor for every stored sample position: 48000 to 96000 gives 2. The caller has checked that
    // previousRate is above 0 and holds slotMutex.
    const double r = newRate / previousRate;
    bool anyResampled = false;

    auto resampleSlot = [&] (bool isPrint, int index)
    {
        auto& slot = (isPrint ? printSlots : sourceSlots)[(size_t) index];
        // Skips empty slots, slots without a usable rate (the negated comparison also catches NaN)
        // and slots already within 1 Hz of the new rate.
        if (slot.numSamples <= 0 || ! (slot.sampleRate > 0.0) || std::abs (slot.sampleRate - newRate) <= 1.0
            || slot.audio.getNumChannels() < 1)
            return;

        // Uses the slot's own rate, not previousRate, because a slot may hold audio at another
        // rate than the last prepare's.
        const int newLength = tessel::resampling::resampledSlotLength (slot.numSamples, slot.sampleRate, newRate);
        slot.audio = tessel::resampling::resampleToStereo (slot.audio, slot.numSamples, slot.sampleRate, newRate, newLength);
        slot.numSamples = newLength;
        slot.sampleRate = newRate;
        // Raises the slot's generation, so a file written from the old samples no longer counts as
        // its present content.
        noteSlotStored (isPrint, index);
        anyResampled = true;
    };
    for (int i = 0; i < 8; ++i)
    {
        resampleSlot (false, i);
        resampleSlot (true, i);
    }

    const int source = activeSource.load();
    const int length = (source >= 0 && source < 8) ? sourceSlots[(size_t) source].numSamples : 0;
    // Rounding can push a position past the resampled end, so both are clamped with 0 <= in <= out
    // <= length. With r = 2, a region 1000..5000 in a slot now 9990 long becomes 2000..9990; an
    // empty slot gives 0..0.
    const int newTrimIn = juce::jlimit (0, juce::jmax (length, 0), roundHalfAway (trimIn.load() * r));
    const int newTrimOut = juce::jmin (juce::jmax (roundHalfAway (trimOut.load() * r), newTrimIn), juce::jmax (length, newTrimIn));
    trimIn = newTrimIn;
    trimOut = newTrimOut;

    // A negative tailStart means none is set and must stay negative. Otherwise it counts from the
    // region's start, hence the limit of the region's length.
    if (tailStart.load() >= 0)
        tailStart = juce::jlimit (0, juce::jmax (newTrimOut - newTrimIn, 0), roundHalfAway (tailStart.load() * r));

    for (auto* value : { &swellTrimIn, &swellTrimOut, &fadeInSamples, &fadeOutSamples, &swellLandingSample,
                         &restoredSwellTrimIn, &restoredSwellTrimOut, &restoredSwellLength })
    {
        const int scaled = roundHalfAway (value->load() * r);
        value->exchange (scaled > 0 ? scaled : 0);
    }

    // The swell's samples are at the old rate, so it stops being ready here; the exchange also
    // tells whether there was one to rebuild.
    if (swellReady.exchange (false))
    {
        // The swell is built again at the new rate: its print-lane markers wait
        // for that build as a restored session's do, so a save meanwhile and
        // the rebuilt swell keep them (and its fades) whenever the build ends.
        restoredSwellLength = roundHalfAway (swellLength.load() * r);
        // The swell trims were scaled in the loop above, so they are copied as they are;
        // multiplying by r again would scale them twice.
        restoredSwellTrimIn = swellTrimIn.load();
        restoredSwellTrimOut = swellTrimOut.load();
        restoredTrimPending = restoredSwellLength.load() > 0;
        swellDirty = true;
        swellChanged = true;
        // Asks for a render only when there is input: a non-empty print when one is viewed, else a
        // source region longer than 0. The rebuilt swell is not played by itself.
        const bool somethingToRender = viewingPrint.load()
            ? (activePrint.load() >= 0 && activePrint.load() < 8 && printSlots[(size_t) activePrint.load()].numSamples > 0)
            : trimOut.load() > trimIn.load();
        if (somethingToRender)
            requestPrintRender (false);
    }

    if (anyResampled)
    {
        publishVaultStateCopy(); // host saves read this copy, never the slots
        slotsChanged = true;
    }
}

void TesselProcessor::raiseRenderStopForPrepare()
{
    const std::lock_guard<std::mutex> lock (renderStopMutex);
    // Counts overlapping prepares. With two under way the count is 2; the first to finish leaves 1
    // and the stop stays up for the other, and the second brings it to 0 and lowers it.
    ++preparesStopping;
    renderCancel = true;
}

void TesselProcessor::lowerRenderStopAfterPrepare()
{
    const std::lock_guard<std::mutex> lock (renderStopMutex);
    if (--preparesStopping == 0 && ! closing.load())
        renderCancel = false;
}

void TesselProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    bool postVault = false;
    int latency = 0;
    // What a render, live rebuild or preview holding slotMutex makes now
    // belongs to the old rate and block size: it stops at its next look
    // instead of holding up the host's thread.
    raiseRenderStopForPrepare();
    {
        std::lock_guard<std::mutex> lock (slotMutex);

        // The member starts at 44100, so even a first prepare at 48000 goes through the
        // conversion, which passes over empty slots. Differences up to 1 Hz are ignored.
        const double previousRate = sampleRate.load();
        if (newSampleRate > 0.0 && previousRate > 0.0 && std::abs (newSampleRate - previousRate) > 1.0)
            resampleVaultForRateChange (previousRate, newSampleRate);

        sampleRate = newSampleRate;
        captureBuffer.prepare (newSampleRate);
        captureTransport.sampleRate = newSampleRate;

        widthStage.prepare (newSampleRate);
        const int capacity = captureBuffer.capacity;
        {
            // Taken inside slotMutex, never the other way round. Playback is switched off before
            // the buffer is resized and cleared, so no old audition goes on over new contents.
            const std::lock_guard<std::mutex> fill (previewFillMutex);
            previewPlaying = false;
            previewBuffer.setSize (2, capacity, false, false, false);
            previewBuffer.clear();
        }

        renderShifter.prepare (newSampleRate);
        for (auto* engine : std::initializer_list<DelayMachine*> { &tapeEcho, &pedalDigital, &magneticDrum,
                                                                   &tapeWitness, &coldRack, &vaultDelay })
            engine->prepare (newSampleRate);
        for (auto* engine : std::initializer_list<ReverbSpace*> { &velvetHall, &modernSpace, &shimmerVerb,
                                                                  &plateVerb, &springVerb })
            engine->prepare (newSampleRate);
        outputFilters.prepare (newSampleRate);
        outputFilters.setCutoffsImmediately (outHpf.load(), outLpf.load());
        liveShifter.prepare (newSampleRate);

        const int hostBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, 0);
        activeConvolutionSlot = 0;
        newIRPending = false;
        crossfadePosition = -1;
        swapCountdown = -1;
        // No response is loaded from here on: computeLatencySamples falls back to the expected
        // length and checkTempoDrift rests until one is installed.
        loadedIRLength = -1;
        liveScratchA.setSize (2, hostBlockSize, false, false, false);
        liveScratchB.setSize (2, hostBlockSize, false, false, false);
        pitchedInput.setSize (2, hostBlockSize, false, false, false);
        prepareLiveStages (newSampleRate, hostBlockSize);

        isPrepared = true;
        if (liveMode.load())
            requestLiveRebuild();

        // Must follow the shifter's prepare and the reset of loadedIRLength, since the result
        // depends on both. It is only computed here and reported after the lock is released.
        latency = computeLatencySamples();

        // A 20 ms ramp, 960 samples at 48000, and at least one step. Setting current and target
        // together starts at the wanted gain without a fade.
        outputGain.reset (juce::jmax (1, (int) std::floor (0.02 * newSampleRate)));
        outputGain.setCurrentAndTargetValue (decibelsToGain (getOutputDecibels()));

        // The print render this prepare stopped runs again, at the new rate.
        if (printStoppedByPrepare.load() && ! closing.load())
            requestPrintRender (stoppedPrintPlayWish.load());
        // Cleared whether or not the render was asked for again, so a later prepare does not
        // repeat it.
        printStoppedByPrepare = false;
        // Lowered under the lock: a render that takes it next runs unstopped.
        lowerRenderStopAfterPrepare();

        // Only notes under the lock that a vault waits; the restore is started after slotMutex is
        // released.
        const juce::ScopedLock vaultGuard (vaultLock);
        postVault = pendingVault.isObject();
    }

    // Reported outside the lock: a host may re-prepare from its latency callback.
    reportedLatency = latency;
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    // A vault that waited for the first prepare is now restored at this rate.
    if (postVault)
        startPendingVaultRestore();
}

//==============================================================================
double TesselProcessor::getLiveSwellSeconds() const
{
    // Live swell and bar length choose their tempo by the same call from the host's and the
    // captured tempo, so the two agree.
    const double bpm = tessel::tempo::swellTempo (captureTransport.bpm.load(), captureTransport.capturedBpm.load());
    const double beatsPerBar = tessel::tempo::quarterNotesPerBar (captureTransport.timeSigNumerator.load(),
                                                                  captureTransport.timeSigDenominator.load());
    return tessel::tempo::liveSwellSeconds (bpm, beatsPerBar, liveTime.load(), liveFeel.load());
}

int TesselProcessor::getLiveIRLengthSamples() const
{
    return tessel::tempo::liveIRLengthSamples (getLiveSwellSeconds(), sampleRate.load());
}

bool TesselProcessor::isLiveSwellTooLong() const { return getLiveSwellSeconds() > 5.0; }

int TesselProcessor::getBarLengthSamples() const
{
    const double bpm = tessel::tempo::swellTempo (captureTransport.bpm.load(), captureTransport.capturedBpm.load());
    const double beatsPerBar = tessel::tempo::quarterNotesPerBar (captureTransport.timeSigNumerator.load(),
                                                                  captureTransport.timeSigDenominator.load());
    return tessel::tempo::barLengthSamples (bpm, beatsPerBar, swellLengthBars.load(), sampleRate.load());
}

int TesselProcessor::getSourceRegionLength() const { return trimOut.load() - trimIn.load(); }

int TesselProcessor::getDelayTailSamples() const
{
    return tessel::tempo::delayTailSamples (delayFlavor.load(), delayValues[1].load(), delayValues[0].load(), sampleRate.load());
}

int TesselProcessor::getReverbTailSamples() const
{
    return tessel::tempo::reverbTailSamples (reverbFlavor.load(), reverbValues[1].load(), reverbValues[2].load(), sampleRate.load());
}

int TesselProcessor::getRingoutSamples() const
{
    return tessel::tempo::ringoutSamples (ringout.load(), sampleRate.load());
}

float TesselProcessor::getSyncedDelayTimeMs() const
{
    // Passes only the host's tempo, unlike the swell lengths, which also take the captured one
    // into account.
    return tessel::tempo::syncedDelayTimeMs (tessel::tempo::delaySyncTempo (captureTransport.bpm.load()), delayDivision.load());
}

//==============================================================================
int TesselProcessor::computeLatencySamples() const
{
    if (! liveMode.load())
        return 0;
    const int loaded = loadedIRLength.load();
    // Prefers the length really loaded over the one the settings ask for, so the reported figure
    // matches what is heard until a new response arrives. A loaded length of 96000 gives 95999 +
    // 2048 = 98047 samples plus the shifter's delay.
    const int length = loaded > 0 ? loaded : getLiveIRLengthSamples();
    const int shifterDelay = liveShifter.getDelay();
    return shifterDelay + juce::jmax (length - 1, 0) + 2048;
}

void TesselProcessor::updateLatency()
{
    const int latency = computeLatencySamples();
    if (latency == reportedLatency.load())
        return;
    // Stored before the host is told: a host may prepare again from inside setLatencySamples, and
    // a later store would overwrite the value that prepare reported.
    reportedLatency = latency;
    if (latency != getLatencySamples())
        setLatencySamples (latency);
    updateHostDisplay();
}

void TesselProcessor::wakeRenderThread()
{
    // Null while the constructor applies the first preset and again once the destructor has ended
    // the thread; the wake-up is then skipped.
    if (renderThread != nullptr)
        renderThread->notify();
}

void TesselProcessor::requestPrintRender (bool playWhenDone)
{
    // The play wish and busy flags are set before printRequested, so a thread that sees the
    // request finds them in place. Requests made before it is taken merge into one, and the last
    // wish counts.
    playWhenRendered = playWhenDone;
    renderBusy = true;
    printRendering = true;
    printRequested = true;
    wakeRenderThread();
}

void TesselProcessor::runOnRenderThread (std::function<void()> job)
{
    // An empty function is dropped here, because calling one on the render thread would throw.
    if (job == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock (windowJobMutex);
        windowJobs.push_back (std::move (job));
    }
    ++pendingWindowJobs;
    wakeRenderThread();
}

bool TesselProcessor::runNextWindowJob()
{
    std::function<void()> job;
    {
        std::lock_guard<std::mutex> lock (windowJobMutex);
        // The window a job would report to is gone: what waits is dropped
        // (destroyed with the processor, not run).
        if (windowJobs.empty() || closing.load())
            return false;
        job = std::move (windowJobs.front());
        windowJobs.pop_front();
    }
    // Runs without windowJobMutex, so a job may queue another one. The count drops only
    // afterwards, which keeps a running job counted as pending.
    job();
    --pendingWindowJobs;
    return true;
}

void TesselProcessor::checkTempoDrift()
{
    const int loaded = loadedIRLength.load();
    if (liveMode.load() && isPrepared.load() && loaded > 0)
    {
        // Allows 2 percent: for a loaded length of 96000 the tolerance is 1920, so an expected
        // 97920 still passes and 97921 counts as drift.
        const int tolerance = loaded / 50;
        if (std::abs (getLiveIRLengthSamples() - loaded) > tolerance)
        {
            // Takes two drifting checks in a row, so a brief tempo change does not cause a
            // rebuild. A check within tolerance, or with the live path off or not loaded, starts
            // the count again.
            if (++driftCounter >= 2)
            {
                driftCounter = 0;
                liveIRRebuildRequested = true;
            }
        }
        else
        {
            driftCounter = 0;
        }
    }
    else
    {
        driftCounter = 0;
    }
}


//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this for each new instance and take ownership of the returned
    // object.
    return new TesselProcessor();
}
