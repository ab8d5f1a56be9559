#include "MeteredInput.h"

namespace tessel
{
MeteredInput::MeteredInput (const juce::File& file, DecodeBudget& decodeBudget)
    : stream (file), budget (decodeBudget), size (stream.openedOk() ? stream.getTotalLength() : 0)
{
}

int MeteredInput::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || budget.exhausted() || ! budget.inTime())
        return 0;
    const int bytes = stream.read (destBuffer, maxBytesToRead);
    if (bytes > 0 && ! budget.chargeBytes (bytes))
        return 0;
    return juce::jmax (bytes, 0);
}

bool MeteredInput::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0 || newPosition > size)
        return false;
    return stream.setPosition (newPosition);
}
} // namespace tessel
