#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own for preview renders that must not queue behind the
// render thread (a swell render may hold it and slotMutex for a long time).
// It runs the latest job handed to it: a new job raises the cancel flag of the
// one running and replaces one still waiting. The thread starts with the
// first job.
class PreviewWorker
{
public:
    using Job = std::function<void (const std::atomic<bool>& cancelled)>;

    PreviewWorker() = default;
    ~PreviewWorker() { stop(); }

    // False when no thread could be started, or the worker was stopped: the
    // job is dropped then.
    bool submit (Job job);

    // Cancels the job running, drops the one waiting and joins the thread;
    // from then on every job handed to it is dropped.
    void stop();

    // True from a submit until its job (or the job that replaced it) is done.
    bool isBusy() const noexcept { return busy.load(); }

private:
    void run();

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    Job waiting;
    bool stopping = false;
    std::atomic<bool> cancelRunning { false };
    std::atomic<bool> busy { false };

    PreviewWorker (const PreviewWorker&) = delete;
    PreviewWorker& operator= (const PreviewWorker&) = delete;
};
