/*
 * Keeps the running account of one decode and turns the first limit it passes into a stop reason
 * that nothing clears again. Each charge adds to a total and finishes in inTime(), which tests the
 * cancel flag, the drive wait and the work time in that order. Both time allowances grow with
 * bytesRead, so a decode earns time by reading.
 */
#include "DecodeBudget.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <time.h>
#endif

namespace tessel
{
namespace
{
// The calling thread's CPU time in seconds; the steady clock where the
// system has no such clock (a wait then counts as work, as it always did).
double threadCpuSeconds() noexcept
{
   #if JUCE_WINDOWS
    FILETIME created {}, exited {}, kernel {}, user {};
    if (GetThreadTimes (GetCurrentThread(), &created, &exited, &kernel, &user))
    {
        // A FILETIME counts ticks of 100 ns, split over two 32-bit halves.
        const auto toSeconds = [] (const FILETIME& t)
        { return (double) (((juce::uint64) t.dwHighDateTime << 32) | t.dwLowDateTime) * 1.0e-7; };
        return toSeconds (kernel) + toSeconds (user);
    }
   #else
    timespec now {};
    if (::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
   #endif
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// With the default limits a 10 MiB file may have 21 MiB read from it: twice its size and 1 MiB
// more.
DecodeBudget::DecodeBudget (juce::int64 size, const Limits& chosen)
    : limits (chosen),
      fileSize (juce::jmax<juce::int64> (size, 0)),
      maxBytes (2 * fileSize + limits.extraBytes),
      startedCpu (threadCpuSeconds())
{
}

double DecodeBudget::getDeadlineSeconds() const noexcept
{
    // By default 80 MiB read allows 5 + 10 = 15 seconds; the cap of 60 is reached at 440 MiB.
    return juce::jmin (limits.maxSeconds, limits.baseSeconds + (double) bytesRead / limits.bytesPerSecondAllowance);
}

double DecodeBudget::getReadDeadlineSeconds() const noexcept
{
    return juce::jmin (limits.maxReadSeconds, limits.readBaseSeconds + (double) bytesRead / limits.readBytesPerSecondAllowance);
}

double DecodeBudget::workSeconds() const noexcept
{
    return threadCpuSeconds() - startedCpu;
}

bool DecodeBudget::chargeBytes (juce::int64 bytes) noexcept
{
    if (exhausted())
        return false;
    bytesRead += bytes;
    if (inAudio && ! inSeek)
        bytesWithoutAudio += bytes;
    if (bytesRead > maxBytes)
        reason = Stop::tooManyBytes;
    else if (bytesWithoutAudio > limits.maxBytesWithoutAudio)
        reason = Stop::noAudio;
    return inTime();
}

bool DecodeBudget::chargeReadWait (double seconds) noexcept
{
    // A negative wait counts as zero, so it cannot give back time already spent.
    readSeconds += juce::jmax (seconds, 0.0);
    return inTime();
}

bool DecodeBudget::chargePacket() noexcept
{
    if (exhausted())
        return false;
    ++packetsCharged;
    // Packets before startAudio() are not counted here. At the default limit the 1001st in a row
    // without audio stops the decode.
    if (inAudio && ++packetsWithoutAudio > limits.maxPacketsWithoutAudio)
        reason = Stop::noAudio;
    return inTime();
}

void DecodeBudget::noteAudio() noexcept
{
    bytesWithoutAudio = 0;
    packetsWithoutAudio = 0;
}

void DecodeBudget::startAudio() noexcept
{
    inAudio = true;
    noteAudio();
}

bool DecodeBudget::inTime() noexcept
{
    if (reason == Stop::none && limits.cancel != nullptr && limits.cancel->load (std::memory_order_relaxed))
        reason = Stop::cancelled;
    if (reason == Stop::none && readSeconds > getReadDeadlineSeconds())
        reason = Stop::driveTooSlow;
    if (reason == Stop::none && workSeconds() > getDeadlineSeconds())
        reason = Stop::tooSlow;
    return ! exhausted();
}

void DecodeBudget::stop (Stop why) noexcept
{
    if (reason == Stop::none)
        reason = why;
}
} // namespace tessel
