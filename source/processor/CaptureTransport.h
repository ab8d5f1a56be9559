#pragma once

#include "CaptureBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Follows the host transport once per block, publishes a clean copy of it for
// the other threads, and runs captures that start and stop on the exact sample
// of a bar line, a loop boundary or a user request.
class CaptureTransport
{
public:
    enum State { idle = 0, armed = 1, recording = 2, finished = 3 };
    enum Mode { manual = 0, oneBar = 1, twoBars = 2, fourBars = 3, hostLocators = 4, nextCycle = 5 };

    // Settings and requests, written by other threads.
    double sampleRate = 44100.0; // prepare-to-play only
    std::atomic<int> captureMode { manual };
    std::atomic<int> captureBars { 4 };
    std::atomic<bool> locatorLock { true };
    std::atomic<bool> armRequested { false };
    std::atomic<bool> stopRequested { false };

    // Published every block by the audio thread.
    std::atomic<int> captureState { idle };
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> timeSigNumerator { 4 };
    std::atomic<int> timeSigDenominator { 4 };
    std::atomic<bool> isPlaying { false };
    std::atomic<double> ppqPosition { 0.0 };
    std::atomic<bool> loopValid { false };
    std::atomic<bool> fallbackActive { false };
    std::atomic<double> loopStartPpq { 0.0 };
    std::atomic<double> loopEndPpq { 0.0 };
    std::atomic<int> captureLengthSamples { 0 };

    // Snapshot of the last finished capture; `captured` is raised last.
    std::atomic<bool> captured { false };
    std::atomic<int> capturedMode { manual };
    std::atomic<int> capturedNumerator { 4 };
    std::atomic<int> capturedDenominator { 4 };
    std::atomic<double> capturedBpm { 120.0 };
    std::atomic<double> capturedStartPpq { 0.0 };
    std::atomic<double> capturedEndPpq { 0.0 };
    std::atomic<bool> capturedLocatorLock { false };

    // Ends an armed or running capture without announcing it, and marks every
    // capture started so far as one of an earlier session (any thread; the
    // audio thread stops recording on its next block). A host restore does
    // this: what was being captured was for the session it replaces.
    void abandon() noexcept;
    // Whether the last finished capture started after the last abandon.
    bool isCaptureOfThisSession() const noexcept { return capturedSession.load() == session.load(); }

    // Audio thread, once per block before the block is changed. inR and
    // playHead may be null.
    void update (CaptureBuffer& buffer, const float* inL, const float* inR, int numSamples,
                 juce::AudioPlayHead* playHead) noexcept;

private:
    struct HostPosition
    {
        double bpm = 120.0;
        int numerator = 4, denominator = 4;
        bool playing = false;
        double ppq = 0.0;
        bool hasLastBar = false;
        double lastBarPpq = 0.0;
        bool loopValid = false;
        double loopStart = 0.0, loopEnd = 0.0;
    };

    static HostPosition readHost (juce::AudioPlayHead* playHead) noexcept;
    void startRecording (CaptureBuffer& buffer, const float* inL, const float* inR, int numSamples, int offset) noexcept;
    void finish() noexcept;

    std::atomic<bool> abandonRequested { false };
    std::atomic<int> session { 0 };         // raised by every abandon
    std::atomic<int> capturedSession { 0 }; // the session the last finished capture started in
    int recordingSession = 0;               // audio thread

    // Capture plan, audio thread only.
    bool waitingForLoop = false;
    bool cycleMode = false;
    bool freeRun = false;
    int barsToRecord = 0;
    double startPpq = 0.0, endPpq = 0.0;
    double loopTargetStart = 0.0, loopTargetEnd = 0.0;
    double lastPpq = 0.0;
    bool wasPlaying = false;
};
