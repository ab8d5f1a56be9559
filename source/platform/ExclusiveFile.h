#pragma once

#include <juce_core/juce_core.h>

namespace tessel::platform
{
enum class ExclusiveCreateResult
{
    created,       // a new empty file now exists and belongs to the caller
    alreadyExists, // something of that name was there first
    failed         // no such folder, no permission, disk full, ...
};

// Creates an empty file only if nothing of that name exists, in one step the
// file system performs atomically, so two writers can never claim one name.
ExclusiveCreateResult createFileExclusively (const juce::File& file);
} // namespace tessel::platform
