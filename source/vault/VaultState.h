#pragma once

#include "vault/SlotRecord.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tessel::vaultstate
{
// What a host save needs of one slot, copied so that a save on the host's
// thread never reads the slots themselves.
struct SlotCopy
{
    int status = 0;
    juce::String name;
    juce::String file;
    juce::int64 start = 0;
    juce::int64 len = 0;
    double seconds = 0.0;
    int routing = 0;
};

using BankCopy = std::array<SlotCopy, 8>;

SlotCopy copyOf (const SlotRecord& slot);

// The slot items of one bank: one object per slot in use, in slot order.
juce::var slotItemsToVar (const BankCopy& bank, bool withRouting);

// True when a saved path may be opened: an absolute local path (no network
// share or device namespace, no reserved device name) naming an existing,
// non-empty regular file. Anything else would be read as missing; a FIFO or
// a device could block the message thread.
bool isOpenableAudioPath (const juce::String& path);
} // namespace tessel::vaultstate
