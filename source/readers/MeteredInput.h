#pragma once

#include "DecodeBudget.h"
#include "RegularFileInput.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tessel
{
// A file opened for decoding: every byte read from it is charged to the
// decode's budget, and once the budget is spent every read gives nothing, so
// a decoder that keeps reading sees the end of the file. The time spent
// inside each read is charged as waiting for the drive. Only a regular file
// is opened, without blocking (RegularFileInput).
class MeteredInput : public juce::InputStream
{
public:
    MeteredInput (const juce::File& file, DecodeBudget& budget);
    // Meters a file already opened.
    MeteredInput (std::unique_ptr<RegularFileInput> opened, DecodeBudget& budget);

    bool openedOk() const noexcept { return stream->openedOk(); }
    RegularFileInput::Refusal getRefusal() const noexcept { return stream->getRefusal(); }
    const juce::File& getFile() const noexcept { return stream->getFile(); }
    // A read failed in the file system (not for lack of budget).
    bool hasFailed() const noexcept { return stream->hasFailed(); }
    DecodeBudget& getBudget() noexcept { return budget; }

    juce::int64 getTotalLength() override { return stream->getTotalLength(); }
    bool isExhausted() override { return budget.exhausted() || stream->isExhausted(); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return stream->setPosition (newPosition); }

private:
    std::unique_ptr<RegularFileInput> stream;
    DecodeBudget& budget;

    JUCE_DECLARE_NON_COPYABLE (MeteredInput)
};
} // namespace tessel
