#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace tessel
{
// What one decode of an untrusted file may spend, and what it has spent. The
// readers charge it for every byte they take from the file and tell it when
// audio comes out; once a limit is passed every further read is refused, so a
// hostile file ends its decode however the decoder loops. Time is counted on
// two clocks: the work of decoding, and the wait for the file's drive, each
// with its own allowance, so a slow drive is never taken for a hostile file.
// A budget is used on the thread that made it (the work clock is its CPU time).
class DecodeBudget
{
public:
    // Why a decode stopped early.
    enum class Stop
    {
        none,
        tooManyBytes,   // read far more than the file holds: a decoder going round in circles
        noAudio,        // too long without audio: junk after the audio, or packets that never decode
        tooSlow,        // the work of decoding took too long
        driveTooSlow,   // the file's drive could not give its bytes in time
        tooLarge,       // tables or figures that claim more than the file can hold
        tooManyFragments, // more fragments than an index of a load may list
        cancelled       // the caller stopped it (the plug-in is closing, or the load was replaced)
    };

    // The limits; the defaults are what every load uses, tests may tighten them.
    struct Limits
    {
        // Bytes a decode may read beyond the file read twice over (headers are
        // read again after a probe, seeks refill buffers).
        juce::int64 extraBytes = 1 << 20;
        // Bytes, or packets, without audio after which the rest of a file
        // counts as junk. A frame of any codec we read is far smaller.
        juce::int64 maxBytesWithoutAudio = 4 << 20;
        int maxPacketsWithoutAudio = 1000;
        // Work: a fixed part for any decode and a part that grows with the
        // bytes it has really read (the work of the region asked for, not the
        // size of the file it lies in), capped. Counted in the decoding
        // thread's CPU time: a busy machine that gives the thread less time,
        // or a wait for the disk, is no work.
        double baseSeconds = 5.0;
        double bytesPerSecondAllowance = 8.0 * 1024.0 * 1024.0;
        double maxSeconds = 60.0;
        // Waiting for the drive: the wall time spent inside the file's reads,
        // the same way round, with room for a network share or a busy USB
        // disk far slower than any local one.
        double readBaseSeconds = 30.0;
        double readBytesPerSecondAllowance = 128.0 * 1024.0;
        double maxReadSeconds = 600.0;
        // Called inside every read of the file, and counted as waiting for the
        // drive: tests stand in a slow drive with it. Empty in normal use.
        std::function<void()> beforeEachRead;
        // Raised by the caller to stop the decode at the reader's next look
        // at the budget (every read and every packet); may be null.
        const std::atomic<bool>* cancel = nullptr;
    };

    DecodeBudget (juce::int64 fileSize, const Limits& limits);

    // Charges bytes read from the file; false once a limit is passed.
    bool chargeBytes (juce::int64 bytes) noexcept;
    // A packet (or frame) went into a decoder; false once too many gave nothing.
    bool chargePacket() noexcept;
    // Decoded audio came out: the counts without audio start again.
    void noteAudio() noexcept;
    // The decoder's header stage is over; only what follows counts as audio
    // or junk (tags and pictures before the audio may be large).
    void startAudio() noexcept;
    // While a demuxer seeks, the bytes it reads count toward the total and
    // the clock but not as bytes without audio.
    void setSeeking (bool seeking) noexcept { inSeek = seeking; }
    // Time spent waiting inside a read of the file; false once the drive
    // has taken too long.
    bool chargeReadWait (double seconds) noexcept;
    // Checks both clocks and the caller's cancel flag; false once the decode
    // has taken too long or was cancelled.
    bool inTime() noexcept;
    // Records a stop for a reason found outside the budget (a table check).
    void stop (Stop reason) noexcept;

    bool exhausted() const noexcept { return reason != Stop::none; }
    Stop stopReason() const noexcept { return reason; }
    // A stop for junk after the audio ends the audio; the others fail the load.
    bool failed() const noexcept { return reason != Stop::none && reason != Stop::noAudio; }

    juce::int64 getFileSize() const noexcept { return fileSize; }
    juce::int64 getBytesRead() const noexcept { return bytesRead; }
    // Packets or frames that went into a decoder.
    juce::int64 getPacketsCharged() const noexcept { return packetsCharged; }
    juce::int64 getMaxBytes() const noexcept { return maxBytes; }
    // The work time allowed so far, for the bytes read so far.
    double getDeadlineSeconds() const noexcept;
    // The time allowed so far for waiting on the drive.
    double getReadDeadlineSeconds() const noexcept;
    double getReadSeconds() const noexcept { return readSeconds; }
    const Limits& getLimits() const noexcept { return limits; }

private:
    // Seconds of work so far: this thread's CPU time since the budget was made.
    double workSeconds() const noexcept;

    Limits limits;
    juce::int64 fileSize;
    juce::int64 maxBytes;
    double startedCpu;
    double readSeconds = 0.0;
    juce::int64 bytesRead = 0;
    juce::int64 bytesWithoutAudio = 0;
    juce::int64 packetsCharged = 0;
    int packetsWithoutAudio = 0;
    bool inAudio = false;
    bool inSeek = false;
    Stop reason = Stop::none;
};
} // namespace tessel
