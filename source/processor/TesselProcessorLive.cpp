/*
 * Plays the input through a reversed reverb and delay response, and replaces that response without
 * a click while audio runs. rebuildLiveIR renders a response and installLiveImpulse hands it to
 * the convolution stages; runLivePath pitches the input and runStages convolves it. Both sides
 * meet in liveSwapState, which goes from idle to loading, pending and crossfading, then back to
 * idle with the other stage active. Changes to it that could race use compare-exchange, so the
 * side that lost sees it and leaves the newer state alone. prepareLiveStages has to run before
 * audio or a render.
 */
#include "TesselProcessor.h"

#include "TempoArithmetic.h"

#include <cmath>

namespace
{
constexpr int swapWaitExtraSamples = 8192;
constexpr int swapCrossfadeSamples = 4096;

// The lowest bit of a state is the active stage and the bits above it are the phase: state 5 is
// phase 2 with stage 1 active. Packing them lets one atomic exchange change both together.
int swapPhaseOf (int state) noexcept { return state >> 1; }
int activeStageOf (int state) noexcept { return state & 1; }

// Copies the first numSamples of each channel, or zeros a buffer marked cleared.
void copyChannels (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, int numChannels,
                   int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        if (source.hasBeenCleared())
            dest.clear (c, 0, numSamples);
        else
            dest.copyFrom (c, 0, source, c, 0, numSamples);
    }
}

// One-pole coefficient of a low-pass at the given frequency.
double onePolePole (double hz, double rate) noexcept
{
    // The result is the share of the old value kept per sample: 110 Hz at 48 kHz gives about
    // 0.986, so the filter moves 1.4 % of the way to its input each time.
    return std::exp (-2.0 * juce::MathConstants<double>::pi * hz / rate);
}

double smoothStep (double q) noexcept { return (3.0 - 2.0 * q) * q * q; }

double sumOfSquares (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    double sum = 0.0;
    const float* samples = buffer.getReadPointer (channel);
    for (int j = 0; j < numSamples; ++j)
        sum += (double) samples[j] * samples[j];
    return sum;
}
} // namespace

//==============================================================================
void TesselProcessor::prepareLiveStages (double rate, int hostBlockSize)
{
    const int channels = juce::jlimit (1, 2, getTotalNumInputChannels());
    const int shifterDelay = liveShifter.getDelay();
    const int expectedLength = getLiveIRLengthSamples();
    for (auto& stage : convolutionSlots)
        stage.prepare (rate, juce::jmax (hostBlockSize, 16), channels, shifterDelay, expectedLength);

    liveSwapState = makeSwapState (swapIdle, 0);
    publishSwapState (liveSwapState.load());
    // A response still being rendered for the old settings carries the old number, and
    // installLiveImpulse turns it away when the numbers differ.
    ++livePrepareGeneration;
    livePathRunning = false;

    // One slot more than the delay lets the loop in runLivePath write the current sample and still
    // read the one from shifterDelay samples ago; it also keeps the line non-empty for a delay of
    // zero.
    plainDelayLine.setSize (2, shifterDelay + 1);
    plainDelayLine.clear();
    plainDelayWrite = 0;
}

void TesselProcessor::publishSwapState (int state) noexcept
{
    // Copies the packed state into two separate values for readers that need just the stage or
    // just the pending flag. Loading does not count as pending. The handshake itself does not read
    // these copies, so they may lag briefly.
    activeConvolutionSlot = activeStageOf (state);
    const int phase = swapPhaseOf (state);
    newIRPending = phase == swapPending || phase == swapCrossfading;
}

void TesselProcessor::pauseLivePath() noexcept
{
    // Called for each block in which the live path does not run, so it has to be harmless when
    // repeated. A half-done crossfade goes back to pending with the old stage still active, and
    // the response wait starts from the beginning. The exchange fails if the render thread has
    // claimed the stages meanwhile, and its state then stands.
    livePathRunning = false;
    int state = liveSwapState.load();
    if (swapPhaseOf (state) == swapCrossfading
        && liveSwapState.compare_exchange_strong (state, makeSwapState (swapPending, activeStageOf (state))))
        publishSwapState (liveSwapState.load());
    if (crossfadePosition.load() >= 0)
        crossfadePosition = -1;
    swapCountdown = -1;
}

void TesselProcessor::resumeLivePath (float ratio) noexcept
{
    // What the stages and the shifter hold is from before the pause: start
    // them empty, so nothing old is replayed.
    for (auto& stage : convolutionSlots)
        stage.reset();
    liveShifter.resetForPass (ratio);
    plainDelayLine.clear();
    plainDelayWrite = 0;
    swapCountdown = -1;
    livePathRunning = true;
}

//==============================================================================
void TesselProcessor::runLivePath (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // The mix splits the signal before the two level controls scale it: a mix of 0.25 with both
    // levels at 1 gives wet 0.25 and dry 0.75.
    const float mixAmount = mix.load();
    const float wet = mixAmount * liveWet.load();
    const float dry = (1.0f - mixAmount) * liveDry.load();
    const float blend = livePitchBlend.load();

    // Twelve semitones double the ratio, so +12 gives 2 and -12 gives 0.5. A restart needs the
    // ratio at once, which is why it is computed before resumeLivePath.
    const float ratio = std::pow (2.0f, pitchSemis.load() / 12.0f);
    if (! livePathRunning)
        resumeLivePath (ratio);
    liveShifter.setTargetRatio (ratio);

    // Pitch shift. The plain part is delayed like the shifter's output, so a
    // blend between the two has no flam.
    const int pitchedSamples = juce::jmin (pitchedInput.getNumSamples(), numSamples);
    const int plainLength = plainDelayLine.getNumSamples();
    if (pitchedSamples > 0 && plainLength > 0)
    {
        const int plainDelay = plainLength - 1;
        int write = plainDelayWrite;
        for (int i = 0; i < pitchedSamples; ++i)
        {
            // One ratio is drawn per sample and shared by both channels, so they glide together
            // and stay in tune with each other.
            const float r = liveShifter.advanceRatio();
            // The read slot is the one that will be overwritten next. With 1025 slots and write at
            // 10, 10 - 1024 is -1014, which wraps to 11, the oldest sample.
            int read = write - plainDelay;
            if (read < 0)
                read += plainLength;
            for (int c = 0; c < numChannels; ++c)
            {
                const float x = buffer.getSample (c, i);
                float* line = plainDelayLine.getWritePointer (c);
                line[write] = x;
                const float plain = line[read];
                const float shifted = liveShifter.processSample (c, x, r);
                pitchedInput.setSample (c, i, (1.0f - blend) * plain + blend * shifted);
            }
            if (++write >= plainLength)
                write = 0;
        }
        plainDelayWrite = write;

        // This filters the pitched signal alone; buffer still holds the unfiltered input that
        // runStages passes on beside it. It has to happen before the stages convolve the signal.
        if (outFilterWet.load())
            outputFilters.process (pitchedInput.getArrayOfWritePointers(), numChannels, pitchedSamples, outHpf.load(),
                                   outLpf.load());
    }

    runStages (buffer, numChannels, numSamples, wet, dry);
}

void TesselProcessor::runStages (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float wet,
                                 float dry) noexcept
{
    // The exchanges below compare against this snapshot, so a claim made by the render thread
    // during the block makes them fail instead of being overwritten.
    int state = liveSwapState.load();
    const int active = activeStageOf (state);
    int phase = swapPhaseOf (state);
    auto& activeStage = convolutionSlots[(size_t) active];
    auto& idleStage = convolutionSlots[(size_t) (1 - active)];

    // Swap timing: the wait starts once the idle stage plays its new response,
    // so by the crossfade it has heard the whole response length of input.
    if (phase == swapPending)
    {
        if (idleStage.hasInstalledLatestResponse())
        {
            // A response of 48000 samples sets a wait of 56192. With blocks of 512 the first block
            // already counts, and the crossfade starts in the 110th.
            if (swapCountdown < 0)
                swapCountdown = juce::jmax (loadedIRLength.load(), 0) + swapWaitExtraSamples;
            swapCountdown -= numSamples;
            if (swapCountdown <= 0)
            {
                swapCountdown = -1;
                if (liveSwapState.compare_exchange_strong (state, makeSwapState (swapCrossfading, active)))
                {
                    // The local phase changes too, so the crossfade begins in this very block.
                    crossfadePosition = 0;
                    phase = swapCrossfading;
                    publishSwapState (liveSwapState.load());
                }
            }
        }
        else
        {
            swapCountdown = -1; // a newer response arrived: its wait starts over
        }
    }
    else if (phase != swapCrossfading)
    {
        swapCountdown = -1;
    }
    // The render thread may have taken over a crossfade it waited for in vain.
    if (phase != swapCrossfading && crossfadePosition.load() >= 0)
        crossfadePosition = -1;

    const int scratchSamples = juce::jmin (liveScratchA.getNumSamples(), liveScratchB.getNumSamples(), numSamples);
    const int channels = juce::jmin (numChannels, 2);
    // Without scratch space the idle stage cannot run beside the active one, because both would
    // write into the same buffer. The active stage alone keeps the sound going.
    if (scratchSamples <= 0)
    {
        activeStage.process (buffer, wet, dry, &pitchedInput);
        return;
    }

    // The views borrow the scratch memory and take on the block's size, so no sample memory is
    // allocated on the audio thread.
    juce::AudioBuffer<float> viewA (liveScratchA.getArrayOfWritePointers(), channels, scratchSamples);
    juce::AudioBuffer<float> viewB (liveScratchB.getArrayOfWritePointers(), channels, scratchSamples);

    if (phase != swapCrossfading)
    {
        // The idle stage is heard only after a swap, which waits until it has
        // taken its new response and a full response length of input; until
        // then its convolution may rest, but its dry line keeps up.
        if (feedIdleStageAlways.load() || phase == swapPending || idleStage.needsFeeding())
        {
            // The idle stage must go first and on a copy: the active stage replaces the contents
            // of buffer with its output, and the idle stage needs the same input. Its own output
            // in viewB is discarded.
            copyChannels (viewB, buffer, channels, scratchSamples);
            idleStage.process (viewB, wet, dry, &pitchedInput);
        }
        else
        {
            idleStage.advanceDryLine (buffer, numSamples, wet, dry);
        }
        activeStage.process (buffer, wet, dry, &pitchedInput);
        return;
    }

    const int position = crossfadePosition.load();
    // Both stages get a copy of the same input, so their outputs line up sample for sample and
    // differ by the response alone.
    copyChannels (viewA, buffer, channels, scratchSamples);
    copyChannels (viewB, buffer, channels, scratchSamples);
    activeStage.process (viewA, wet, dry, &pitchedInput);
    idleStage.process (viewB, wet, dry, &pitchedInput);
    for (int c = 0; c < channels; ++c)
    {
        float* out = buffer.getWritePointer (c);
        const float* from = viewA.getReadPointer (c);
        const float* to = viewB.getReadPointer (c);
        for (int i = 0; i < scratchSamples; ++i)
        {
            // A linear ramp that continues from block to block: at position 1024 the new stage has
            // a weight of 0.25. With blocks of 512 it takes eight blocks, and the clamp holds the
            // weight at 1 if a block runs past the end.
            const float x = juce::jlimit (0.0f, 1.0f, (float) (position + i) / (float) swapCrossfadeSamples);
            out[i] = (1.0f - x) * from[i] + x * to[i];
        }
    }

    if (position + scratchSamples >= swapCrossfadeSamples)
    {
        crossfadePosition = -1;
        // Fails only when the render thread took the stages over (it waited
        // for this crossfade in vain); then the old stage stays active.
        if (liveSwapState.compare_exchange_strong (state, makeSwapState (swapIdle, 1 - active)))
            publishSwapState (liveSwapState.load());
    }
    else
    {
        crossfadePosition = position + scratchSamples;
        // The render thread may have taken the stages during this block, so the state is read
        // afresh; a position left standing would describe a crossfade that no longer exists.
        if (swapPhaseOf (liveSwapState.load()) != swapCrossfading)
            crossfadePosition = -1;
    }
}

//==============================================================================
void TesselProcessor::rebuildLiveIR()
{
    // Before a prepare there is no valid rate or stage to render for, so the request is kept as a
    // flag for later.
    if (! isPrepared.load())
    {
        liveIRRebuildRequested = true;
        return;
    }

    juce::AudioBuffer<float> response;
    int generation = 0;
    {
        std::lock_guard<std::mutex> lock (slotMutex);
        // Read under the lock and before rendering, so that a prepare coming after this point
        // makes the number stale and the response is rejected.
        generation = livePrepareGeneration.load();
        response.setSize (2, getLiveIRLengthSamples());
        renderLiveImpulse (response);
        // Stopped part-way: nothing half-made is loaded. A prepare asks for
        // a rebuild of its own in live mode; outside it the next wake-up
        // builds this one again.
        if (renderCancel.load())
        {
            if (! closing.load())
                liveIRRebuildRequested = true;
            return;
        }
    }
    // The lock has been released by now: installLiveImpulse takes slotMutex itself, and a
    // std::mutex must not be locked twice by one thread.
    installLiveImpulse (response, generation);
}

void TesselProcessor::installLiveImpulse (const juce::AudioBuffer<float>& response, int renderedForGeneration)
{
    // Claim the stages. A running crossfade ends within 4096 samples; the wait
    // holds no lock, and after 250 ms (the host stopped mid-swap) the stages
    // are taken over regardless.
    int claimed = 0;
    for (int attempt = 0;; ++attempt)
    {
        int state = liveSwapState.load();
        if (swapPhaseOf (state) == swapCrossfading && attempt < 50)
        {
            juce::Thread::sleep (5);
            continue;
        }
        // The active stage stays the same in the claimed state, so audio goes on playing it during
        // the load. A claim over a pending swap drops that unheard response in favour of the newer
        // one. If the audio thread changed the state first, the exchange fails and the loop reads
        // it again.
        if (liveSwapState.compare_exchange_strong (state, makeSwapState (swapLoading, activeStageOf (state))))
        {
            claimed = state;
            break;
        }
    }
    const int active = activeStageOf (claimed);
    publishSwapState (makeSwapState (swapLoading, active));

    {
        std::lock_guard<std::mutex> lock (slotMutex);
        if (renderedForGeneration != livePrepareGeneration.load())
        {
            // Rendered for settings a prepare has replaced; the prepare reset
            // the handshake unless it ran before our claim.
            int mine = makeSwapState (swapLoading, active);
            liveSwapState.compare_exchange_strong (mine, makeSwapState (swapIdle, active));
            liveIRRebuildRequested = true;
            return;
        }

        const int length = response.getNumSamples();
        const double rate = sampleRate.load();
        // With an equal length the new response goes into the idle stage alone, and the audio
        // thread crossfades to it later. Pending is stored after the load call, because from then
        // on runStages starts asking that stage whether its response is in place.
        if (length == loadedIRLength.load())
        {
            convolutionSlots[(size_t) (1 - active)].loadImpulseResponse (response, rate);
            liveSwapState = makeSwapState (swapPending, active);
        }
        else
        {
            // A new length changes the latency: both stages change at once.
            convolutionSlots[0].loadImpulseResponse (response, rate);
            convolutionSlots[1].loadImpulseResponse (response, rate);
            loadedIRLength = length;
            liveSwapState = makeSwapState (swapIdle, active);
        }
        publishSwapState (liveSwapState.load());
    }

    // After every rebuild, not only on a length change: live mode switched by
    // automation with no window open must still reach the host.
    postLatencyUpdate();
}

void TesselProcessor::postLatencyUpdate()
{
    // The call runs later on the message thread, when the processor may be gone. The weak handle
    // is checked first, so this is not touched after destruction.
    juce::MessageManager::callAsync ([this, alive = aliveWeak]
    {
        if (alive.lock() != nullptr)
            updateLatency();
    });
}

//==============================================================================
void TesselProcessor::renderLiveImpulse (juce::AudioBuffer<float>& ir)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = ir.getNumChannels();
    const int n = ir.getNumSamples();
    if (numChannels < 1 || n < 1)
        return;

    const double rate = juce::jmax (sampleRate.load(), 1.0);
    const double seconds = n / rate;
    // Runs from 1 for a vanishingly short response to 0 at 0.3 s and above; 0.15 s gives 0.5.
    // Short responses get a steeper envelope through it.
    const double shortness = juce::jlimit (0.0, 1.0, (0.3 - seconds) / 0.3);

    // The effects' answer to one click, reversed so it rises into its end.
    ir.clear();
    for (int c = 0; c < numChannels; ++c)
        ir.setSample (c, 0, 1.0f);
    if (reverbFlavor.load() != 0)
        applyReverbStage (ir, n, seconds, (float) juce::jlimit (0.28, 0.62, 0.3 + 0.05 * seconds),
                          (float) (0.55 + 0.25 * shortness), 0.0f, (float) juce::jlimit (0.05, 0.45, seconds / 0.8));
    // Each step below is one pass over at most 5 s: a stop is seen between
    // them (the caller looks at renderCancel after).
    if (renderCancel.load())
        return;
    ir.reverse (0, n);

    // Band limit and envelope.
    const double tone = reverbValues[3].load();
    // A tone of 0.5 puts the cutoff at 8500 Hz.
    const double cutoff = juce::jlimit (3000.0, 15000.0, (0.6 * tone + 0.7) * 8500.0);
    const double shape = liveShape.load();
    // The exponent sets how quietly the swell begins, at exp(-exponent) of its end level. For 0.3
    // s or more, shape 0.5 gives 2.6 and a start near 0.074, shape 1 gives 5.6 and 0.004, and
    // shape 0 is held at 0.8, which starts near 0.45.
    const double exponent = juce::jlimit (0.8, 8.5, 2.6 + 2.0 * shortness + (shape - 0.5) * (shape >= 0.5 ? 6.0 : 5.0));
    // The ends of the shape range add something more. Shape 1 silences the first quarter of the
    // response, and shape 0 lifts the start from 0.45 to about 0.70. Between 0.2 and 0.8 both
    // terms are zero.
    const double late = shape > 0.8 ? 1.25 * (shape - 0.8) : 0.0;
    const double floor = shape < 0.2 ? 0.45 * (0.2 - shape) / 0.2 : 0.0;
    const double lowCut = onePolePole (110.0, rate);
    const double highCut = onePolePole (cutoff, rate);

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = ir.getWritePointer (c);
        double low = 0.0, y = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const double in = samples[j];
            // low follows what lies below 110 Hz and is subtracted; y then smooths the rest at the
            // cutoff. Together they form a band-pass with one pole on either side.
            low = (1.0 - lowCut) * in + lowCut * low;
            y += (1.0 - highCut) * (in - low - y);
            const double p = n < 2 ? 1.0 : (double) j / (double) (n - 1);
            double envelope = std::exp ((p - 1.0) * exponent);
            if (floor > 0.0)
                envelope += floor * (1.0 - envelope);
            if (late > 0.0)
            {
                const double q = p <= late ? 0.0 : (p - late) / (1.0 - late);
                envelope *= smoothStep (q);
            }
            samples[j] = (float) (y * envelope);
        }
    }

    // Soft limit against single peaks far above the body.
    {
        double energy = 0.0;
        for (int c = 0; c < numChannels; ++c)
            energy += sumOfSquares (ir, c, n);
        // The limit is 24 times the RMS over both channels. A sample at a tenth of it loses about
        // 0.3 %, while one at twice the limit comes out at 0.96 of it. A silent response skips
        // this, which avoids a division by zero.
        const double limit = 24.0 * std::sqrt (energy / juce::jmax (numChannels * n, 1));
        if (limit > 1.0e-9)
            for (int c = 0; c < numChannels; ++c)
            {
                float* samples = ir.getWritePointer (c);
                for (int j = 0; j < n; ++j)
                    samples[j] = (float) (limit * std::tanh (samples[j] / limit));
            }
    }

    // Reversed delay response, blended in.
    const float delayBlendAmount = delayBlend.load();
    if (delayBlendAmount > 0.001f && delayFlavor.load() != 0 && ! renderCancel.load())
    {
        juce::AudioBuffer<float> echoes (numChannels, n);
        echoes.clear();
        for (int c = 0; c < numChannels; ++c)
            echoes.setSample (c, 0, 1.0f);
        const float decay = delayDecay.load();
        // The time passed in is a fifth of the response length, the same figure that caps the
        // ping-pong period below: a 2 s response gives 400 ms.
        applyDelayStage (echoes, n, seconds, (float) (seconds * 1000.0 / 5.0), decay);
        echoes.reverse (0, n);

        // The reverb keeps at least 5 % even with its blend at zero.
        const double reverbGain = juce::jmax ((double) reverbBlend.load(), 0.05);
        const double bloom = delaySwellPos.load();
        const bool flat = bloom < 0.02;
        // A bloom of 0.5 keeps the first 36 % silent and raises the rise curve to the power 2.25.
        // A decay of 0.4 makes the emphasis 1, which boosts the start by about 2.7 and leaves the
        // end unchanged, countering the quiet early part of the reversed echoes.
        const double start = 0.72 * bloom;
        const double power = 1.0 + 2.5 * bloom;
        const double emphasis = 2.5 * decay;
        const double echoHighCut = onePolePole (9000.0, rate);

        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = echoes.getWritePointer (c);
            double low = 0.0, y = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const double in = samples[j];
                low = (1.0 - lowCut) * in + lowCut * low;
                y += (1.0 - echoHighCut) * (in - low - y);
                const double u = (double) j / (double) juce::jmax (n - 1, 1);
                const double weight = emphasis <= 0.001 ? 1.0 : std::exp (emphasis * (1.0 - u));
                double rise = 1.0;
                if (! flat)
                {
                    const double q = u <= start ? 0.0 : (u - start) / (1.0 - start);
                    rise = std::pow (smoothStep (q), power);
                }
                samples[j] = (float) (weight * rise * y);
            }
        }

        const int stereoMode = delayStereo.load();
        if (stereoMode != 0 && numChannels == 2)
        {
            const double hostBpm = captureTransport.bpm.load();
            const double bpm = hostBpm > 1.0 ? hostBpm : 120.0;
            const double timeMs = delaySync.load() ? (double) getSyncedDelayTimeMs() : (double) delayValues[0].load();
            // For 250 ms at 48 kHz and a 2 s response the period is 12000 samples. It is at least
            // 1 because the loop below divides by it.
            const int period = juce::jmax (tessel::tempo::truncToInt (juce::jmin (seconds * 1000.0 / 5.0, timeMs) * 0.001 * rate), 1);
            const double bar = tessel::tempo::quarterNotesPerBar (captureTransport.timeSigNumerator.load(),
                                                                  captureTransport.timeSigDenominator.load())
                             * 60.0 / bpm;
            // At 120 BPM in 4/4 a bar lasts 2 s, so a 2 s response makes one full sweep.
            const double cycles = juce::jlimit (0.5, 8.0, seconds / juce::jmax (bar, 0.05));
            const double root2 = std::sqrt (2.0);
            float* left = echoes.getWritePointer (0);
            float* right = echoes.getWritePointer (1);
            for (int j = 0; j < n; ++j)
            {
                const double m = ((double) left[j] + right[j]) * 0.5;
                if (stereoMode == 1)
                {
                    left[j] = right[j] = (float) m;
                }
                else if (stereoMode == 2)
                {
                    // The sides alternate by period, beginning on the left. The factor of root two
                    // keeps the energy that the mid signal would have on both channels together.
                    const bool odd = ((j / period) & 1) != 0;
                    left[j] = odd ? 0.0f : (float) (root2 * m);
                    right[j] = odd ? (float) (root2 * m) : 0.0f;
                }
                else
                {
                    // The angle swings between 0.14 and 0.86 of a quarter turn, so the sound moves
                    // without reaching one side completely. Cosine and sine squared add up to 1,
                    // which holds the total energy steady.
                    const double angle = juce::MathConstants<double>::halfPi
                                       * (0.5 + 0.36 * std::sin (2.0 * juce::MathConstants<double>::pi * cycles * j
                                                                  / juce::jmax (n - 1, 1)));
                    left[j] = (float) (root2 * std::cos (angle) * m);
                    right[j] = (float) (root2 * std::sin (angle) * m);
                }
            }
        }

        double reverbEnergy = 0.0, echoEnergy = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            reverbEnergy += sumOfSquares (ir, c, n);
            echoEnergy += sumOfSquares (echoes, c, n);
        }
        // Brings the echoes to the reverb's energy before the blend amounts apply: four times the
        // energy needs a gain of 2. If either part is practically silent the ratio means nothing,
        // and 1 is used.
        const double match = (reverbEnergy > 1.0e-12 && echoEnergy > 1.0e-12)
                               ? juce::jlimit (0.25, 16.0, std::sqrt (reverbEnergy / echoEnergy))
                               : 1.0;
        const double echoGain = match * delayBlendAmount;
        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = ir.getWritePointer (c);
            const float* echo = echoes.getReadPointer (c);
            for (int j = 0; j < n; ++j)
                samples[j] = (float) (echoGain * echo[j] + reverbGain * samples[j]);
        }
    }

    makeLiveBassMono (ir, n, rate);

    // Fades.
    const int fadeIn = n / 8 >= 8 ? juce::jmin (tessel::tempo::truncToInt (0.02 * rate), n / 8) : 8;
    const int fadeOut = n / 14 >= 4 ? juce::jmin (tessel::tempo::truncToInt (0.006 * rate), n / 14) : 4;
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = ir.getWritePointer (c);
        for (int j = 0; j < juce::jmin (fadeIn, n); ++j)
        {
            const float t = (float) j / (float) fadeIn;
            samples[j] *= t * t;
        }
        for (int j = 0; j < juce::jmin (fadeOut, n); ++j)
            samples[n - 1 - j] *= (float) j / (float) fadeOut;
    }

    // The louder channel ends with an L2 norm of 0.4.
    double loudest = 0.0;
    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
        loudest = juce::jmax (loudest, sumOfSquares (ir, c, n));
    // Measured after the fades, since they remove energy. One gain serves both channels, so the
    // stereo balance stays; a norm of 2 gives a gain of 0.2. A nearly silent response is not
    // scaled up.
    const double norm = std::sqrt (loudest);
    if (norm > 1.0e-6)
        ir.applyGain (0, n, (float) (0.4 / norm));
}

void TesselProcessor::makeLiveBassMono (juce::AudioBuffer<float>& ir, int numSamples, double sampleRate) noexcept
{
    if (ir.getNumChannels() != 2)
        return;
    const int n = juce::jmin (numSamples, ir.getNumSamples());
    const double k = onePolePole (liveMonoBassHz, sampleRate);
    double z = 0.0;
    float* left = ir.getWritePointer (0);
    float* right = ir.getWritePointer (1);
    for (int j = 0; j < n; ++j)
    {
        const double mid = ((double) left[j] + right[j]) * 0.5;
        const double side = ((double) left[j] - right[j]) * 0.5;
        // z collects the low part of the side signal, and what remains is put back around the mid.
        // A steady left 1 and right 0 has mid and side 0.5; as z reaches 0.5 both channels settle
        // at 0.5, while fast changes keep their width.
        z = side * (1.0 - k) + z * k;
        const double high = side - z;
        left[j] = (float) (mid + high);
        right[j] = (float) (mid - high);
    }
}
