#pragma once

#include "HelperThread.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Produces frames on a thread of its own, a few chunks ahead of whoever reads
// them: a render that feeds one stage into another can run the first stage on
// a second core while its own thread runs the second. Frames are produced in
// order, chunk by chunk; waitFor() hands over every frame produced so far.
class AheadRunner
{
public:
    // produce (from, to) fills frames [from, to) and returns one past the
    // last frame it filled: less than to when it was cancelled, and nothing
    // more is produced after that.
    using Produce = std::function<int (int from, int to)>;

    AheadRunner() = default;
    ~AheadRunner() { stop(); }

    // Starts producing from frame `from` up to totalFrames, at most
    // `lookahead` frames beyond what has been asked for. Stops a run still
    // going. False when no thread could be started: nothing runs then.
    bool start (int from, int totalFrames, int chunk, int lookahead, Produce produce);

    // Asks for frames up to end and waits until they are there or production
    // has ended; returns the frames ready.
    int waitFor (int end);

    // Stops producing and joins the thread; frames already produced stay valid.
    void stop();

    bool isRunning() const noexcept { return worker.joinable(); }

    // How start gets its thread (startHelperThread unless set).
    void setThreadStarter (HelperThreadStarter starter) { threadStarter = std::move (starter); }

private:
    void run();

    HelperThreadStarter threadStarter { startHelperThread };
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    Produce producer;
    int total = 0, chunkFrames = 1, ahead = 0;
    int wanted = 0, ready = 0;
    bool stopping = false, ended = false;

    AheadRunner (const AheadRunner&) = delete;
    AheadRunner& operator= (const AheadRunner&) = delete;
};
