#include "DecodeBudget.h"

namespace tessel
{
DecodeBudget::DecodeBudget (juce::int64 size, const Limits& chosen)
    : limits (chosen),
      fileSize (juce::jmax<juce::int64> (size, 0)),
      maxBytes (2 * fileSize + limits.extraBytes),
      started (Clock::now())
{
}

double DecodeBudget::getDeadlineSeconds() const noexcept
{
    return juce::jmin (limits.maxSeconds, limits.baseSeconds + (double) bytesRead / limits.bytesPerSecondAllowance);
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

bool DecodeBudget::chargePacket() noexcept
{
    if (exhausted())
        return false;
    ++packetsCharged;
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
    if (reason == Stop::none && std::chrono::duration<double> (Clock::now() - started).count() > getDeadlineSeconds())
        reason = Stop::tooSlow;
    return ! exhausted();
}

void DecodeBudget::stop (Stop why) noexcept
{
    if (reason == Stop::none)
        reason = why;
}
} // namespace tessel
