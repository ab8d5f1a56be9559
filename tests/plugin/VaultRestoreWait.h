#pragma once

#include "processor/TesselProcessor.h"

#include <juce_core/juce_core.h>

// A host restore hands the vault's files to the render thread; tests that
// look at the slots afterwards wait until that restore has filled them.
// False when it has not within the time (a prepared processor always does).
inline bool waitForVaultRestore (TesselProcessor& processor, double timeoutSeconds = 120.0)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;
    while (processor.isRestoringVault() || processor.getPendingWindowJobs() > 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
