/*
 * Runs a frame producer on a worker thread so that a reader can overlap its own work with it. The
 * reader's waitFor raises wanted, which lets run fill chunks up to wanted plus ahead; run then
 * raises ready, which releases the reader. One mutex guards these marks and one condition variable
 * carries both signals.
 */
#include "AheadRunner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

bool AheadRunner::start (int from, int totalFrames, int chunk, int lookahead, Produce produce)
{
    stop();
    producer = std::move (produce);
    total = std::max (0, totalFrames);
    chunkFrames = std::max (1, chunk);
    ahead = std::max (0, lookahead);
    // No lock is needed here, since stop has joined any earlier worker and the new one starts
    // last.
    wanted = ready = std::clamp (from, 0, total);
    stopping = false;
    ended = ready >= total;
    // Without a thread the caller runs both stages itself.
    return threadStarter (worker, [this] { run(); });
}

void AheadRunner::run()
{
    // The same float environment as the render thread, so the frames are the
    // very frames the render thread would produce.
    juce::ScopedNoDenormals noDenormals;
    for (;;)
    {
        int from = 0, to = 0;
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return stopping || (! ended && ready < std::min (total, wanted + ahead)); });
            if (stopping)
                return;
            from = ready;
            // With total 1000, chunkFrames 256, ahead 512 and wanted 0, the worker makes 0..256
            // and 256..512, then sleeps until wanted rises.
            to = std::min ({ total, from + chunkFrames, wanted + ahead });
        }
        // The producer runs unlocked so that waitFor can raise wanted meanwhile.
        const int reached = std::clamp (producer (from, to), from, to);
        {
            std::lock_guard<std::mutex> lock (mutex);
            ready = reached;
            ended = reached < to || reached >= total;
        }
        changed.notify_all();
    }
}

int AheadRunner::waitFor (int end)
{
    std::unique_lock<std::mutex> lock (mutex);
    if (! worker.joinable())
        return ready;
    end = std::min (end, total);
    if (end > wanted)
    {
        wanted = end;
        changed.notify_all();
    }
    changed.wait (lock, [this, end] { return ready >= end || ended; });
    return ready;
}

void AheadRunner::stop()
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
