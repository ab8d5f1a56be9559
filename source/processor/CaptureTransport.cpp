/*
 * Turns the host's transport position into sample-exact start and stop points for a capture. Each
 * update reads and cleans the host state, publishes it in atomics, then serves abandon, stop and
 * arm requests in that order before it moves the capture on, through armed or straight to
 * recording, and then to finished. Requests arrive as atomic flags, while the plan itself belongs
 * to the audio thread. Musical positions are in quarter notes and become sample offsets through
 * the tempo and the sample rate.
 */
#include "CaptureTransport.h"

#include <cmath>

namespace
{
int roundHalfAway (double x) noexcept
{
    return (int) std::round (x);
}
} // namespace

// Values the host leaves out keep the defaults of HostPosition, and non-finite or extreme ones are
// replaced, so update can divide by the tempo, the denominator and the beats per bar without
// checks.
CaptureTransport::HostPosition CaptureTransport::readHost (juce::AudioPlayHead* playHead) noexcept
{
    HostPosition host;
    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto tempo = position->getBpm())
                host.bpm = *tempo;
            if (const auto sig = position->getTimeSignature())
            {
                host.numerator = sig->numerator;
                host.denominator = sig->denominator;
            }
            host.playing = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition())
                host.ppq = *ppq;
            if (const auto lastBar = position->getPpqPositionOfLastBarStart())
            {
                host.hasLastBar = true;
                host.lastBarPpq = *lastBar;
            }
            if (const auto loop = position->getLoopPoints())
            {
                host.loopStart = loop->ppqStart;
                host.loopEnd = loop->ppqEnd;
                host.loopValid = host.loopEnd > host.loopStart + 1.0e-6;
            }
        }
    }

    if (! std::isfinite (host.ppq))
        host.ppq = 0.0;
    if (! std::isfinite (host.lastBarPpq))
    {
        host.lastBarPpq = 0.0;
        host.hasLastBar = false;
    }
    if (! std::isfinite (host.loopStart) || ! std::isfinite (host.loopEnd))
    {
        host.loopStart = host.loopEnd = 0.0;
        host.loopValid = false;
    }
    if (! std::isfinite (host.bpm))
        host.bpm = 120.0;
    host.bpm = juce::jlimit (1.0, 999.0, host.bpm);
    host.numerator = juce::jlimit (1, 64, host.numerator);
    host.denominator = juce::jlimit (1, 64, host.denominator);
    return host;
}

void CaptureTransport::abandon() noexcept
{
    armRequested = false;
    ++session;
    abandonRequested = true;
    // Shown as ended at once; the audio thread settles it on its next block
    // (a block running now may still finish the capture, which then belongs
    // to the earlier session and is not stored).
    captureState = idle;
}

void CaptureTransport::startRecording (CaptureBuffer& buffer, const float* inL, const float* inR,
                                       int numSamples, int offset) noexcept
{
    recordingSession = session.load();
    // An offset rounded up to the block's end, say 511.7 to 512 in a block of 512, appends
    // nothing, and the next block supplies the first sample.
    offset = juce::jlimit (0, numSamples, offset);
    buffer.writePosition = 0;
    buffer.full = false;
    buffer.recording = true;
    if (inL != nullptr)
        buffer.appendToCaptureBuffer (inL + offset, inR != nullptr ? inR + offset : nullptr, numSamples - offset);
    captureState = recording;
}

// Callers finish only once buffer.recording is down, lowered either by them or by the full buffer,
// so the record no longer grows when captured is raised.
void CaptureTransport::finish() noexcept
{
    // Fill the snapshot before announcing it.
    capturedMode = captureMode.load();
    capturedBpm = bpm.load();
    capturedNumerator = timeSigNumerator.load();
    capturedDenominator = timeSigDenominator.load();
    capturedLocatorLock = locatorLock.load();
    capturedStartPpq = startPpq;
    capturedEndPpq = endPpq;
    capturedSession = recordingSession;
    captureState = finished;
    captured = true;
}

void CaptureTransport::update (CaptureBuffer& buffer, const float* inL, const float* inR, int n,
                               juce::AudioPlayHead* playHead) noexcept
{
    const HostPosition host = readHost (playHead);
    // At 120 bpm and 48000 Hz one sample is 1/24000 of a quarter note; a 6/8 bar is 3 quarter
    // notes.
    const double beatsPerSample = host.bpm / (juce::jmax (sampleRate, 1.0) * 60.0);
    const double beatsPerBar = host.numerator * 4.0 / host.denominator;
    const int mode = captureMode.load();

    bpm = host.bpm;
    timeSigNumerator = host.numerator;
    timeSigDenominator = host.denominator;
    isPlaying = host.playing;
    ppqPosition = host.ppq;
    loopValid = host.loopValid;
    loopStartPpq = host.loopStart;
    loopEndPpq = host.loopEnd;
    fallbackActive = (mode == hostLocators || mode == nextCycle) && ! host.loopValid;

    {
        double quarterNotes = 0.0;
        if (mode == hostLocators || mode == nextCycle)
            quarterNotes = host.loopValid ? host.loopEnd - host.loopStart : captureBars.load() * beatsPerBar;
        else if (mode >= oneBar && mode <= fourBars)
            quarterNotes = (mode == oneBar ? 1 : mode == twoBars ? 2 : 4) * beatsPerBar;
        const double length = juce::jlimit (0.0, 1.0e9, std::round (quarterNotes / beatsPerSample));
        captureLengthSamples = (int) length;
    }

    // This comes first so that an old stop request cannot finish the abandoned capture, while an
    // arm request made after the abandon is still served below.
    if (abandonRequested.exchange (false))
    {
        // Nothing is announced: the capture is not the restored session's.
        buffer.recording = false;
        stopRequested = false;
        waitingForLoop = false;
        captureState = idle;
    }

    if (captureState.load() == finished)
        captureState = idle;

    // Any step backwards while playing counts as a loop wrap, including a jump by the user; the
    // 1e-9 absorbs rounding.
    const bool wrapped = wasPlaying && host.playing && lastPpq - 1.0e-9 > host.ppq;
    // The host stopped while a capture with a planned end was running: that
    // end will never come, so the capture ends here.
    const bool hostStopped = wasPlaying && ! host.playing;
    bool startedThisBlock = false;

    if (stopRequested.exchange (false))
    {
        buffer.recording = false;
        if (captureState.load() == recording)
            finish();
        else
            captureState = idle;
    }

    // The exchange uses up the request even when the state is not idle, so arming during a
    // capture, or in the block where a stop finishes one, has no effect.
    if (armRequested.exchange (false) && captureState.load() == idle)
    {
        waitingForLoop = cycleMode = freeRun = false;
        barsToRecord = 0;

        if (mode == manual)
        {
            freeRun = true;
            startPpq = endPpq = host.ppq;
            startRecording (buffer, inL, inR, n, 0);
            startedThisBlock = true;
        }
        else if ((mode == hostLocators || mode == nextCycle) && host.loopValid)
        {
            waitingForLoop = true;
            cycleMode = mode == nextCycle;
            loopTargetStart = startPpq = host.loopStart;
            loopTargetEnd = endPpq = host.loopEnd;
            captureState = armed;
        }
        else if (mode == hostLocators || mode == nextCycle)
        {
            barsToRecord = captureBars.load();
            captureState = armed;
        }
        else
        {
            barsToRecord = mode == oneBar ? 1 : mode == twoBars ? 2 : mode == fourBars ? 4 : 0;
            captureState = armed;
        }
    }

    if (! startedThisBlock && captureState.load() == armed)
    {
        if (waitingForLoop)
        {
            bool start = false;
            int offset = 0;
            // After a wrap the block starts at the new position, so recording starts at offset 0.
            // In nextCycle any wrap will do, while hostLocators needs one that lands at or after
            // the loop start.
            if (wrapped && (cycleMode || host.ppq + 1.0e-6 >= loopTargetStart))
                start = true;
            else if (host.playing)
            {
                // With the loop at 8.0, the host at 7.99 and 24000 samples per quarter note, this
                // gives offset 240.
                const double exact = (loopTargetStart - host.ppq) / beatsPerSample;
                if (exact >= 0.0 && exact < n)
                {
                    start = true;
                    offset = roundHalfAway (exact);
                }
            }
            startPpq = loopTargetStart;
            endPpq = loopTargetEnd;
            if (start)
            {
                startRecording (buffer, inL, inR, n, offset);
                startedThisBlock = true;
            }
        }
        else if (host.playing)
        {
            const double e = host.ppq + 1.0e-6;
            // Finds the first bar line past the position, counted from the host's last bar start
            // if known, which respects earlier metre changes. A position right on a line takes the
            // next: 4.0 in 4/4 gives 8.0.
            const double nextBar = host.hasLastBar
                ? host.lastBarPpq + juce::jmax (std::floor ((e - host.lastBarPpq) / beatsPerBar) + 1.0, 1.0) * beatsPerBar
                : (std::floor (e / beatsPerBar) + 1.0) * beatsPerBar;
            const double exact = (nextBar - host.ppq) / beatsPerSample;
            if (exact >= 0.0 && exact < n)
            {
                startPpq = nextBar;
                endPpq = nextBar + barsToRecord * beatsPerBar;
                startRecording (buffer, inL, inR, n, roundHalfAway (exact));
                startedThisBlock = true;
            }
        }
    }

    if (! startedThisBlock && captureState.load() == recording)
    {
        if (freeRun)
        {
            buffer.appendToCaptureBuffer (inL, inR, n);
            if (buffer.full.load())
                finish();
        }
        else if (wrapped || hostStopped)
        {
            // The block after a jump or halt holds nothing of the planned stretch, so none of it
            // is appended.
            buffer.recording = false;
            finish();
        }
        else
        {
            // The distance is worked out anew from the host's position in each block, so a tempo
            // change still ends the capture at endPpq. With 100.4 samples left in a block of 512,
            // 100 are appended.
            const double remaining = (endPpq - host.ppq) / beatsPerSample;
            if (remaining <= 0.0)
            {
                buffer.recording = false;
                finish();
            }
            else if (remaining < n)
            {
                buffer.appendToCaptureBuffer (inL, inR, roundHalfAway (remaining));
                buffer.recording = false;
                finish();
            }
            else
            {
                buffer.appendToCaptureBuffer (inL, inR, n);
                if (buffer.full.load())
                    finish();
            }
        }
    }

    if (host.playing)
    {
        // lastPpq keeps the last playing position; wasPlaying drops at a halt, so a restart
        // further back is no wrap.
        lastPpq = host.ppq;
        wasPlaying = true;
    }
    else
    {
        wasPlaying = false;
    }
}
