#include "SplitReverbRunner.h"

#include "TailRouting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace
{
// Sides run in stretches of this many frames; the input side runs at most a
// few stretches beyond what the caller has asked for, so a pass that stops
// early leaves little work unused.
constexpr int stretch = 1024;
constexpr int inputReach = 4 * stretch;
// The input side keeps at least this lead over the loop before the thread
// turns to the output side, so the loop seldom waits.
constexpr int inputLead = 2 * stretch;
// Frames handed between the sides live in rings of this many frames, however
// long the pass: a side never runs further than a ring ahead of the side that
// reads what it writes.
constexpr int ringFrames = 16 * stretch;
static_assert ((ringFrames & (ringFrames - 1)) == 0, "rings index by mask");
constexpr int ringMask = ringFrames - 1;
} // namespace

bool SplitReverbRunner::start (ReverbSpace& reverb, const float* inLeft, const float* inRight, float* outLeft,
                               float* outRight, int numFrames, const std::atomic<bool>* cancel)
{
    stop();
    if (inLeft == nullptr || outLeft == nullptr || numFrames < 1 || ! reverb.splitsIntoSides())
        return false;

    engine = &reverb;
    inL = inLeft;
    inR = inRight != nullptr ? inRight : inLeft;
    outL = outLeft;
    outR = outRight;
    cancelFlag = cancel;
    total = numFrames;
    if ((int) toLoop.size() < ringFrames)
    {
        toLoop.resize ((size_t) ringFrames);
        loopLeft.resize ((size_t) ringFrames);
        loopRight.resize ((size_t) ringFrames);
    }
    wanted = inputReady = loopDone = outputDone = 0;
    stopping = ended = false;
    // Without a thread the caller runs the whole engine itself.
    return threadStarter (worker, [this] { run(); });
}

bool SplitReverbRunner::cancelled (int frame) const
{
    // The same looks at the cancel flag as a whole-buffer stage run.
    return frame % tessel::tail::cancelCheckInterval == 0 && cancelFlag != nullptr && cancelFlag->load();
}

SplitReverbRunner::Job SplitReverbRunner::nextJob (int& from, int& to) const
{
    // The input side may not overwrite a frame the loop has not read yet.
    const int inputLimit = std::min ({ total, wanted + inputReach, loopDone + ringFrames });
    const bool inputCan = inputReady < inputLimit;
    const bool outputCan = outputDone < loopDone;
    if (inputCan && (inputReady - loopDone < inputLead || ! outputCan))
    {
        from = inputReady;
        to = std::min (inputLimit, from + stretch);
        return Job::input;
    }
    if (outputCan)
    {
        from = outputDone;
        to = std::min (loopDone, from + stretch);
        return Job::output;
    }
    return Job::none;
}

bool SplitReverbRunner::runInput (int from, int to)
{
    for (int i = from; i < to; ++i)
    {
        if (cancelled (i))
            return false;
        engine->processInputSide (inL[i], inR[i], toLoop[(size_t) (i & ringMask)]);
    }
    return true;
}

bool SplitReverbRunner::runOutput (int from, int to)
{
    for (int i = from; i < to; ++i)
    {
        float left = 0.0f, right = 0.0f;
        const auto slot = (size_t) (i & ringMask);
        engine->processOutputSide (loopLeft[slot], loopRight[slot], inL[i], inR[i], &left, &right);
        outL[i] = left;
        if (outR != nullptr)
            outR[i] = right;
    }
    return true;
}

void SplitReverbRunner::run()
{
    // The same float environment as the render thread, so the samples are
    // the very samples the render thread would make.
    juce::ScopedNoDenormals noDenormals;
    for (;;)
    {
        int from = 0, to = 0;
        Job job = Job::none;
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [&] { return stopping || (job = nextJob (from, to)) != Job::none; });
            if (stopping)
                return;
        }
        const bool ok = job == Job::input ? runInput (from, to) : runOutput (from, to);
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (! ok)
                ended = true;
            else if (job == Job::input)
                inputReady = to;
            else
                outputDone = to;
        }
        changed.notify_all();
        if (! ok)
            return;
    }
}

int SplitReverbRunner::extendTo (int end)
{
    if (! worker.joinable())
        return 0;
    end = std::min (end, total);
    int at = 0;
    {
        std::lock_guard<std::mutex> lock (mutex);
        at = loopDone;
        if (end > wanted)
            wanted = end;
    }
    changed.notify_all();

    bool ok = true;
    while (ok && at < end)
    {
        int ready = 0;
        {
            // The loop needs the input side's frames, and may not overwrite a
            // frame the output side has not read yet.
            const int stretchEnd = std::min (end, at + stretch);
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [&] { return (inputReady >= stretchEnd && outputDone + ringFrames >= stretchEnd) || ended; });
            ready = std::min ({ stretchEnd, inputReady, outputDone + ringFrames });
        }
        if (ready <= at)
            break; // the input side stopped: cancelled
        for (int i = at; i < ready; ++i)
        {
            if (cancelled (i))
            {
                ready = i;
                ok = false;
                break;
            }
            const auto slot = (size_t) (i & ringMask);
            engine->processLoop (toLoop[slot], loopLeft[slot], loopRight[slot]);
        }
        {
            std::lock_guard<std::mutex> lock (mutex);
            loopDone = ready;
        }
        changed.notify_all();
        at = ready;
    }

    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [&] { return outputDone >= loopDone || ended; });
    return outputDone;
}

void SplitReverbRunner::stop()
{
    if (! worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}
