// How long deleting the plug-in takes while each kind of its background work
// runs: a vault restore decoding, an import, a long swell render, a live
// preview render and a forward preview on the preview worker. A host deletes
// instances at any moment (closing a project, removing a track), so the goal
// is well under a second in every case. Three deletions per case; the
// longest is shown beside the median.
#include "../tests/plugin/TeardownScenarios.h"
#include "../tests/plugin/TemporaryMusicFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    TemporaryMusicFolder music { "teardown-bench" };
    const juce::String filter = argc > 1 ? juce::String (argv[1]) : juce::String();
    constexpr double goalMs = 500.0;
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
            times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count());
        }
        if (times.empty())
            continue;
        std::sort (times.begin(), times.end());
        const double longest = times.back();
        allMet = allMet && longest < goalMs;
        std::printf ("%-58s %10.1f %10.1f\n", scenario.name.c_str(), times[times.size() / 2], longest);
    }
    std::printf ("goal: every delete under %.0f ms: %s\n", goalMs, allMet ? "met" : "NOT met");
    return 0;
}
