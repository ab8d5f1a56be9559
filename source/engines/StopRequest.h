#pragma once

#include <algorithm>
#include <atomic>

// Offline passes over long buffers (an engine over a tail, a transposition,
// the print filters) look at their caller's stop request every
// stopCheckInterval frames: through the slowest engine (the spring, about 100
// times real time at 48 kHz in a release build and under 2 times with
// ThreadSanitizer) that is under half a millisecond of work, and a few tens
// under ThreadSanitizer, at any rate. Where a pass looks changes none of its
// samples, and a look costs one atomic load.
namespace dsp
{
constexpr int stopCheckInterval = 2048;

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
