#pragma once

// What every fuzz target shares: the framework brought up once per process,
// a private Music folder, a scratch folder for input files, and a way to
// report a broken property (libFuzzer saves the input when the process aborts).
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C"
{
#include <libavutil/log.h>
}

namespace tessel::fuzz
{
// Lives for the whole process and is never destroyed: the framework's
// shutdown at exit would run after its own function-local statics are gone.
// The folders are left to the system's temporary-file clean-up.
class FuzzSession
{
public:
    FuzzSession()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("tessel-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                   + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        root.createDirectory();
        scratch().createDirectory();
        // The media libraries report every malformed frame on stderr; on
        // hostile input that is most of the run's output and time.
        av_log_set_level (AV_LOG_QUIET);
        // Before any processor exists: its constructor scans the Presets folder.
        tessel::platform::setMusicFolderOverride (root.getChildFile ("Music"));
    }

    // A folder for the input files of the target.
    juce::File scratch() const { return root.getChildFile ("inputs"); }

private:
    juce::ScopedJuceInitialiser_GUI framework;
    juce::File root;
};

inline FuzzSession& session()
{
    static auto* const instance = new FuzzSession();
    return *instance;
}

// One processor for the process, prepared like a host does, so a state's
// vault is restored as soon as it arrives.
inline TesselProcessor& preparedProcessor()
{
    session();
    static auto* const processor = []
    {
        auto* p = new TesselProcessor();
        p->setPlayConfigDetails (2, 2, 48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        return p;
    }();
    return *processor;
}

// A state's vault is read back on the render thread, queued behind whatever
// the thread is doing (often the live rebuild each state asks for). A target
// that looks at what the processor saves runs that same restore itself, on
// its own thread, and goes on once the parked vault is in the slots; the
// queued restore then finds nothing left to do.
inline void restoreVaultNow (TesselProcessor& processor)
{
    processor.applyPendingVaultState();
    while (processor.isRestoringVault())
        std::this_thread::yield();
}

[[noreturn]] inline void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "\n*** property broken: %s\n%s\n", what, detail.toRawUTF8());
    std::abort();
}
} // namespace tessel::fuzz
