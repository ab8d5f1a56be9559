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
// vault is restored at once on this (the message) thread.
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

[[noreturn]] inline void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "\n*** property broken: %s\n%s\n", what, detail.toRawUTF8());
    std::abort();
}
} // namespace tessel::fuzz
