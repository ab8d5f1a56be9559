#pragma once

#include "DecodeBudget.h"

#include <juce_core/juce_core.h>

namespace tessel
{
// A file opened for decoding: every byte read from it is charged to the
// decode's budget, and once the budget is spent every read gives nothing, so
// a decoder that keeps reading sees the end of the file.
class MeteredInput : public juce::InputStream
{
public:
    MeteredInput (const juce::File& file, DecodeBudget& budget);

    bool openedOk() const noexcept { return stream.openedOk(); }
    const juce::File& getFile() const noexcept { return stream.getFile(); }
    // A read failed in the file system (not for lack of budget).
    bool hasFailed() const noexcept { return stream.getStatus().failed(); }
    DecodeBudget& getBudget() noexcept { return budget; }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return budget.exhausted() || stream.isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool setPosition (juce::int64 newPosition) override;

private:
    juce::FileInputStream stream;
    DecodeBudget& budget;
    juce::int64 size;

    JUCE_DECLARE_NON_COPYABLE (MeteredInput)
};
} // namespace tessel
