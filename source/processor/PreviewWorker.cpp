/*
 * Runs the newest preview job on one long-lived thread: submit puts it in a single slot and wakes
 * run, which takes it out and calls it without the lock. The mutex guards the slot and stopping.
 * Raising the flag is all that cancels a running job, so jobs must poll it.
 */
#include "PreviewWorker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <system_error>

bool PreviewWorker::submit (Job job)
{
    if (job == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (stopping)
            return false;
        waiting = std::move (job);
        busy = true;
        cancelRunning = true; // whatever runs now is superseded
        if (! worker.joinable())
        {
            try
            {
                worker = std::thread ([this] { run(); });
            }
            catch (const std::system_error&) // out of threads
            {
                waiting = nullptr;
                busy = false;
                return false;
            }
        }
    }
    wake.notify_all();
    return true;
}

void PreviewWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        waiting = nullptr;
        cancelRunning = true;
    }
    wake.notify_all();
    // Joined without the lock, as run needs it to see stopping and leave.
    if (worker.joinable())
        worker.join();
    busy = false;
}

void PreviewWorker::run()
{
    // The render thread's float environment, so a preview sounds as it would there.
    juce::ScopedNoDenormals noDenormals;
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return stopping || waiting != nullptr; });
            if (stopping)
                return;
            job = std::move (waiting);
            waiting = nullptr;
            // Cleared under the lock that takes the job, so a later submit's cancel is not lost.
            cancelRunning = false;
        }
        job (cancelRunning);
        {
            std::lock_guard<std::mutex> lock (mutex);
            // A job submitted meanwhile keeps busy raised.
            if (waiting == nullptr)
                busy = false;
        }
    }
}
