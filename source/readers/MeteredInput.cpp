#include "MeteredInput.h"

#include <chrono>

namespace tessel
{
MeteredInput::MeteredInput (const juce::File& file, DecodeBudget& decodeBudget)
    : MeteredInput (std::make_unique<RegularFileInput> (file), decodeBudget)
{
}

MeteredInput::MeteredInput (std::unique_ptr<RegularFileInput> opened, DecodeBudget& decodeBudget)
    : stream (std::move (opened)), budget (decodeBudget)
{
    jassert (stream != nullptr);
}

int MeteredInput::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || budget.exhausted() || ! budget.inTime())
        return 0;
    // The wait for the drive is timed apart from the work of decoding.
    const auto began = std::chrono::steady_clock::now();
    if (budget.getLimits().beforeEachRead)
        budget.getLimits().beforeEachRead();
    const int bytes = stream->read (destBuffer, maxBytesToRead);
    budget.chargeReadWait (std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count());
    // A spent budget (the wait included) gives nothing of what was read.
    if (bytes > 0 && ! budget.chargeBytes (bytes))
        return 0;
    return juce::jmax (bytes, 0);
}
} // namespace tessel
