#pragma once

#include <algorithm>
#include <atomic>

// Offline passes over long buffers (an engine over a tail, a transposition,
// the print filters) look at their caller's stop request every
// stopCheckInterval frames: through the slowest engine that is well under a
// few milliseconds of work in a release build and a few tens under
// ThreadSanitizer, at any rate. Where a pass looks changes none of its samples.
namespace dsp
{
constexpr int stopCheckInterval = 16384;

inline bool isStopRequested (const std::atomic<bool>* stop) noexcept
{
    return stop != nullptr && stop->load();
}

// Calls work (from, to) over [0, total) a stretch of at most stopCheckInterval
// frames at a time, looking at stop before each; false when it stopped (the
// frames it did not reach are left as they were).
template <typename Work>
bool forEachStretch (int total, const std::atomic<bool>* stop, Work&& work)
{
    for (int from = 0; from < total; from += stopCheckInterval)
    {
        if (isStopRequested (stop))
            return false;
        work (from, std::min (total, from + stopCheckInterval));
    }
    return true;
}
} // namespace dsp
