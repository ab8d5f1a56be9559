#pragma once

#include "HelperThread.h"
#include "engines/ReverbSpace.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Runs one pass of a reverb that splits into sides on two threads: a thread of
// its own runs the input side a few stretches ahead of the loop and the output
// side behind it, while the caller's thread runs the loop. Every side takes
// the frames in order, so the samples are exactly those of processSample.
class SplitReverbRunner
{
public:
    SplitReverbRunner() = default;
    ~SplitReverbRunner() { stop(); }

    // Starts a pass: the engine has just been reset and set, and splits. The
    // input and output channels (right may be null: mono, as a left-only
    // run) stay valid and untouched by others until stop(); numFrames of
    // them. Sizes its small fixed scratch on first use (never on the audio
    // thread). False when no thread could start: nothing runs then.
    bool start (ReverbSpace& engine, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                int numFrames, const std::atomic<bool>* cancel);

    // Runs the loop here up to frame end and waits until the output side has
    // written every frame before it. Returns the frames finished: less than
    // end only when the pass was cancelled.
    int extendTo (int end);

    // Stops the thread; frames already finished stay in the output.
    void stop();

    bool isRunning() const noexcept { return worker.joinable(); }

    // How start gets its thread (startHelperThread unless set).
    void setThreadStarter (HelperThreadStarter starter) { threadStarter = std::move (starter); }

private:
    enum class Job
    {
        none,
        input,
        output
    };

    void run();
    Job nextJob (int& from, int& to) const;
    bool runInput (int from, int to);
    bool runOutput (int from, int to);
    bool cancelled (int frame) const;

    ReverbSpace* engine = nullptr;
    const float* inL = nullptr;
    const float* inR = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;
    const std::atomic<bool>* cancelFlag = nullptr;
    int total = 0;

    // Rings of frames handed from the input side to the loop and from the
    // loop to the output side.
    std::vector<ReverbSpace::SideFrame> toLoop;
    std::vector<float> loopLeft, loopRight;

    HelperThreadStarter threadStarter { startHelperThread };
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    int wanted = 0, inputReady = 0, loopDone = 0, outputDone = 0;
    bool stopping = false, ended = false;

    SplitReverbRunner (const SplitReverbRunner&) = delete;
    SplitReverbRunner& operator= (const SplitReverbRunner&) = delete;
};
