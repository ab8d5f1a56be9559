#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// An atomic flag that counts how often it was raised, so work that began while
// it was up (a render of settings that had changed) can lower it at its end
// only when nothing raised it again meanwhile. Reads and writes as an atomic
// bool does.
class RaisedFlag
{
public:
    explicit RaisedFlag (bool initial) noexcept : flag (initial) {}

    RaisedFlag& operator= (bool value) noexcept
    {
        store (value);
        return *this;
    }

    void store (bool value) noexcept
    {
        if (value)
            ++raises;
        flag.store (value);
    }

    bool exchange (bool value) noexcept
    {
        if (value)
            ++raises;
        return flag.exchange (value);
    }

    bool load() const noexcept { return flag.load(); }
    operator bool() const noexcept { return load(); }

    juce::uint64 timesRaised() const noexcept { return raises.load(); }

    // Lowers the flag unless it was raised after timesRaised() gave `seen`.
    // A raise racing with this ends with the flag up: the raiser counts
    // before it sets the flag, and the count is looked at after lowering.
    void lowerUnlessRaisedSince (juce::uint64 seen) noexcept
    {
        flag.store (false);
        if (raises.load() != seen)
            flag.store (true);
    }

private:
    std::atomic<bool> flag;
    std::atomic<juce::uint64> raises { 0 };

    JUCE_DECLARE_NON_COPYABLE (RaisedFlag)
};
