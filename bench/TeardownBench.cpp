// How long deleting the plug-in takes while each kind of its background work
// runs: a vault restore decoding, an import, a long swell render, a live
// preview render and a forward preview on the preview worker. A host deletes
// instances at any moment (closing a project, removing a track), so the goal
// is well under a second in every case. Three deletions per case; the
// longest is shown beside the median.
//
// Then the host's calls that must never wait for a render, during a long
// render of the slowest factory preset (a minute's region into 32 bars, a
// second render asked for behind it) and with nothing running, in one run:
// the delete, prepare-to-play at the same rate, at another rate and after
// release-resources, and a save. Each call lands at several points through the render
// (fractions of how long the render takes alone, the last one in the render
// queued behind it); the median and the longest are shown beside the idle time.
//
// Usage: TesselTeardownBench [filter]   only the rows whose name contains it
//        TesselTeardownBench --presets  times every factory preset's long
//                                       render, to find the slowest
#include "../tests/plugin/TeardownScenarios.h"
#include "../tests/plugin/TemporaryMusicFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
// The slowest factory preset over a minute's region into 32 bars (found with
// --presets: the passes of its decay search over the whole tail dominate).
const char* const slowestPreset = "Haunted Buffer";
constexpr double hostRate = 44100.0;
constexpr double goalMs = 500.0;

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

int findPreset (TesselProcessor& p, const juce::String& name)
{
    for (int index = 0; index < p.getNumPresets(); ++index)
        if (p.getPresetName (index) == name)
            return index;
    return -1;
}

void waitUntilIdle (TesselProcessor& p)
{
    // A live rebuild asked for outside live mode runs at the next wake-up.
    for (int i = 0; i < 4000 && (p.renderBusy.load() || p.liveIRRebuildRequested.load()); ++i)
    {
        p.wakeRenderThread();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// A prepared processor set up for the long render of a preset, nothing running.
std::unique_ptr<TesselProcessor> longRenderProcessor (int presetIndex)
{
    auto p = std::make_unique<TesselProcessor>();
    p->prepareToPlay (hostRate, 512);
    p->loadPreset (presetIndex);
    if (auto* parameter = p->parameterState.getParameter ("live_mode"))
        parameter->setValueNotifyingHost (0.0f);
    teardown::setUpLongRender (*p);
    waitUntilIdle (*p);
    return p;
}

double timeAloneMs (int presetIndex)
{
    auto p = longRenderProcessor (presetIndex);
    p->printDone = false;
    const auto start = std::chrono::steady_clock::now();
    p->requestPrintRender (false);
    while (! p->printDone.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return millisecondsSince (start);
}

void listPresetRenders()
{
    TesselProcessor names;
    std::printf ("%-32s %12s\n", "factory preset", "render ms");
    for (int index = 0; index < names.getNumPresets(); ++index)
        std::printf ("%-32s %12.1f\n", names.getPresetName (index).toRawUTF8(), timeAloneMs (index));
}

// One of the host's calls, timed on the calling thread (the host's).
struct HostCall
{
    const char* name;
    std::function<void (std::unique_ptr<TesselProcessor>&)> call;
};

void timeCallsDuringALongRender (const juce::String& filter)
{
    TesselProcessor names;
    const int preset = findPreset (names, slowestPreset);
    if (preset < 0)
    {
        std::printf ("\nNo factory preset \"%s\": the host calls were not measured.\n", slowestPreset);
        return;
    }
    const HostCall calls[] = {
        { "delete", [] (std::unique_ptr<TesselProcessor>& p) { p.reset(); } },
        { "prepare at the same rate", [] (std::unique_ptr<TesselProcessor>& p) { p->prepareToPlay (hostRate, 512); } },
        { "prepare at another rate (48 kHz)", [] (std::unique_ptr<TesselProcessor>& p) { p->prepareToPlay (48000.0, 512); } },
        { "prepare after release-resources", [] (std::unique_ptr<TesselProcessor>& p) { p->releaseResources(); p->prepareToPlay (hostRate, 256); } },
        { "save (get-state)", [] (std::unique_ptr<TesselProcessor>& p)
          {
              juce::MemoryBlock state;
              p->getStateInformation (state);
          } },
    };
    // When the call comes, in fractions of the time the render takes alone:
    // the last waits for the queued render to begin first.
    struct Point
    {
        double fraction;
        bool inQueuedRender;
    };
    const Point points[] = { { 0.02, false }, { 0.3, false }, { 0.6, false }, { 0.9, false }, { 0.3, true } };

    const double aloneMs = timeAloneMs (preset);
    std::printf ("\nHost calls during a long render of \"%s\" (60 s region, 32 bars, another render asked for behind\n"
                 "it; the render alone takes %.0f ms), called at 2, 30, 60 and 90 %% of that time and 30 %% into the\n"
                 "render queued behind it:\n",
                 slowestPreset, aloneMs);
    std::printf ("%-36s %10s %14s %10s %s\n", "host call", "idle ms", "rendering: med", "max ms", "");
    bool deleteMet = true;
    for (const auto& hostCall : calls)
    {
        if (filter.isNotEmpty() && ! juce::String (hostCall.name).containsIgnoreCase (filter))
            continue;
        // Idle: the same processor state, nothing running.
        auto idle = longRenderProcessor (preset);
        auto start = std::chrono::steady_clock::now();
        hostCall.call (idle);
        const double idleMs = millisecondsSince (start);
        idle.reset();

        std::vector<double> times;
        int missed = 0;
        for (const auto& point : points)
        {
            auto p = longRenderProcessor (preset);
            if (! teardown::startLongRender (*p, true)
                || (point.inQueuedRender && ! swelltest::waitUntil ([&p] { return ! p->printRequested.load(); }, 600000)))
            {
                ++missed;
                continue;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds ((int) (point.fraction * aloneMs)));
            if (! p->printRendering.load())
                ++missed; // the renders ended first: not a call during a render
            start = std::chrono::steady_clock::now();
            hostCall.call (p);
            times.push_back (millisecondsSince (start));
        }
        std::sort (times.begin(), times.end());
        const double longest = times.empty() ? 0.0 : times.back();
        if (juce::String (hostCall.name) == "delete")
            deleteMet = longest < goalMs;
        std::printf ("%-36s %10.1f %14.1f %10.1f %s\n", hostCall.name, idleMs, times.empty() ? 0.0 : times[times.size() / 2],
                     longest, missed > 0 ? "(some points found no render running)" : "");
    }
    std::printf ("goal: a delete during the render under %.0f ms: %s; a prepare as long as idle, give or take the stop\n",
                 goalMs, deleteMet ? "met" : "NOT met");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    TemporaryMusicFolder music { "teardown-bench" };
    const juce::String filter = argc > 1 ? juce::String (argv[1]) : juce::String();
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    if (filter == "--presets")
    {
        listPresetRenders();
        return 0;
    }
    bool allMet = true;

    std::printf ("%-58s %10s %10s\n", "work running at delete", "median ms", "max ms");
    for (const auto& scenario : teardown::scenarios())
    {
        if (filter.isNotEmpty() && ! juce::String (scenario.name).containsIgnoreCase (filter))
            continue;
        std::vector<double> times;
        for (int run = 0; run < 3; ++run)
        {
            auto processor = std::make_unique<TesselProcessor>();
            processor->prepareToPlay (44100.0, 512);
            swelltest::neutralSettings (*processor);
            if (! scenario.start (*processor, music.folder()))
            {
                std::printf ("%-58s never started\n", scenario.name.c_str());
                break;
            }
            // Let the work get well under way first.
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            const auto before = std::chrono::steady_clock::now();
            processor.reset();
            times.push_back (millisecondsSince (before));
        }
        if (times.empty())
            continue;
        std::sort (times.begin(), times.end());
        const double longest = times.back();
        allMet = allMet && longest < goalMs;
        std::printf ("%-58s %10.1f %10.1f\n", scenario.name.c_str(), times[times.size() / 2], longest);
    }
    std::printf ("goal: every delete under %.0f ms: %s\n", goalMs, allMet ? "met" : "NOT met");

    timeCallsDuringALongRender (filter);
    return 0;
}
