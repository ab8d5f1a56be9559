#pragma once

// A named pipe (FIFO) in the way of code that must never wait on one. The
// open of a pipe for reading waits for a writer, for ever: should the code
// under test open it so anyway, the pipe plays the writer once a guard time
// has passed (it opens itself for writing and closes again, so the waiting
// reader gets past its open and reads an end of file) and says it had to.
// The test then fails instead of hanging. Made on POSIX systems only.
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

class NamedPipe
{
public:
    explicit NamedPipe (const juce::File& path, std::chrono::seconds guard = std::chrono::seconds (20)) : file (path)
    {
       #if ! JUCE_WINDOWS
        made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        if (made)
            guardThread = std::thread ([this, guard]
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (stopped.wait_for (lock, guard, [this] { return stopping; }))
                    return;
                // Past the guard: whoever waits on the pipe is let go, as often as it comes back.
                while (! stopped.wait_for (lock, std::chrono::milliseconds (20), [this] { return stopping; }))
                    releaseWaitingReader();
            });
       #endif
    }

    ~NamedPipe()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        stopped.notify_all();
        if (guardThread.joinable())
            guardThread.join();
        if (made)
        {
            // A reader still waiting now is let go before the pipe goes.
            for (int i = 0; i < 100 && releaseWaitingReader(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            file.deleteFile();
        }
    }

    bool wasMade() const noexcept { return made; }
    const juce::File& getFile() const noexcept { return file; }
    // Something had opened the pipe for reading and was waiting on it.
    bool wasWaitedOn() const noexcept { return waitedOn.load(); }

private:
    // Opens the pipe for writing (which succeeds only while a reader has it
    // open or waits in its open) and closes it again; true when a reader was there.
    bool releaseWaitingReader()
    {
       #if ! JUCE_WINDOWS
        const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            return false;
        ::close (writer);
        waitedOn = true;
        return true;
       #else
        return false;
       #endif
    }

    juce::File file;
    bool made = false;
    std::atomic<bool> waitedOn { false };
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::thread guardThread;

    JUCE_DECLARE_NON_COPYABLE (NamedPipe)
};
