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
    FileFacts fileFacts;
    juce::String unreadReason; // shown, never saved
};

using BankCopy = std::array<SlotCopy, 8>;

SlotCopy copyOf (const SlotRecord& slot);

// The slot items of one bank: one object per slot in use, in slot order.
juce::var slotItemsToVar (const BankCopy& bank, bool withRouting);

// The facts a slot item keeps about its file; unknown when the item has none
// (or none a real file could have).
FileFacts fileFactsFromItem (const juce::var& item);

// True when a saved path may be opened: an absolute path naming an existing,
// non-empty regular file (on Windows also no device namespace and no reserved
// device name). Any character may be in it: a path is opened, never run, and
// whatever could be imported must restore. A FIFO or a device could block
// the thread that reads it, so those read as missing.
bool isOpenableAudioPath (const juce::String& path);

// A path as the state document keeps it, and back. A name that is not valid
// UTF-8 (a Latin-1 file name on Linux) cannot go into JSON text as it is:
// each byte of it that is not part of a valid UTF-8 sequence is written as
// the code point U+DC00 + byte, which no valid name contains, and turned back
// into that byte when read. Valid names are written unchanged.
juce::String pathForDocument (const juce::String& path);
juce::String pathFromDocument (const juce::String& text);
} // namespace tessel::vaultstate
