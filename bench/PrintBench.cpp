// Time from a print request to printDone on the render thread: per tail type
// with Reel Echo + Velvet Hall, then for every factory preset (its engines,
// tail type and knobs), all with a 4 s stereo source and a one-bar swell at
// 120 BPM. Each case renders with the render shortcuts off ("before": every
// pass over the whole tail, one core) and on ("after": with a second core for
// the chained and parallel stages; "1 core": without it) in the same run, so
// the ratios are fair on a busy machine; run it pinned to two cores
// (taskset -c N,M).
// Figures are multiples of real time of the swell (ring-out included).
// Goals, on one core: every tail type at least 40x, every preset at least 20x,
// and the swells the same or apart only below -120 dBFS (where two full renders
// already differ, the difference is shown beside that spread). The last line
// judges them on one core and with a second core.
// An argument limits the run to the rows whose name contains it.

#include "processor/TesselProcessor.h"
#include "vault/FactoryPresets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int sourceSeconds = 4;
constexpr int runsPerCase = 3;
constexpr double tailTypeGoal = 40.0;
constexpr double presetGoal = 20.0;
constexpr double differenceLimitDb = -120.0;

const char* const tailTypeNames[] = { "Reverb Swell", "Delay Swell", "Delay>Reverb", "Reverb>Delay", "Parallel", "Post Color" };

void loadSource (TesselProcessor& p)
{
    const int n = (int) sampleRate * sourceSeconds;
    juce::Random random (1234);
    std::lock_guard<std::mutex> lock (p.slotMutex);
    auto& slot = p.sourceSlots[0];
    slot.audio.setSize (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            // Decaying noise bursts every half second: a drum-like source.
            const float envelope = std::exp (-(float) (i % 24000) / 4000.0f);
            slot.audio.setSample (c, i, 0.5f * envelope * (random.nextFloat() * 2.0f - 1.0f));
        }
    slot.numSamples = n;
    slot.sampleRate = sampleRate;
    slot.status = SlotStatus::loadedSource;
    p.activeSource = 0;
    p.trimIn = 0;
    p.trimOut = n;
    p.tailStart = -1;
}

void selectDefaultEngines (TesselProcessor& p)
{
    p.delayFlavor = DelayType::tapeEcho;
    p.reverbFlavor = ReverbType::velvetHall;
    const auto delayKnobs = makeDefaultDelayParameters (DelayType::tapeEcho);
    const auto reverbKnobs = makeDefaultReverbParameters (ReverbType::velvetHall);
    for (int i = 0; i < kDelayKnobCount; ++i)
        p.delayValues[(size_t) i] = delayKnobs[i];
    for (int i = 0; i < kReverbKnobCount; ++i)
        p.reverbValues[(size_t) i] = reverbKnobs[i];
}

void waitUntilIdle (TesselProcessor& p)
{
    // A live rebuild asked for outside live mode only runs at the next wake-up.
    for (int i = 0; i < 2000 && (p.renderBusy.load() || p.printRequested.load()); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

double timePrint (TesselProcessor& p)
{
    waitUntilIdle (p);
    p.printDone = false;
    const auto start = std::chrono::steady_clock::now();
    p.requestPrintRender (false);
    // Sleeps rather than spins: the render may use both cores the bench is pinned to.
    while (! p.printDone.load())
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

struct Measured
{
    double beforeSeconds = 0.0, afterSeconds = 0.0, oneCoreSeconds = 0.0;
    double swellSeconds = 0.0;
    double beforeTailSeconds = 0.0, afterTailSeconds = 0.0; // engine frames over all passes
    double differenceDb = -1000.0;                          // -1000: identical; the worse of both "after" renders
    double runToRunDb = -1000.0;                            // two renders with the shortcuts off
    bool sameLength = true; // both "after" renders as long as "before"

    // Swells that already differ from one full render to the next are
    // compared by that spread, not by identity.
    bool variesByDesign() const { return runToRunDb > differenceLimitDb; }

    double beforeSpeed() const { return swellSeconds / beforeSeconds; }
    double afterSpeed() const { return swellSeconds / afterSeconds; }
    double oneCoreSpeed() const { return swellSeconds / oneCoreSeconds; }
};

// The largest sample difference of two swells in dBFS; -1000 when identical,
// +1000 when their lengths differ.
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return 1000.0;
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst > 0.0f ? 20.0 * std::log10 ((double) worst) : -1000.0;
}

// Median time of a few prints, with the swell and the engine frames of the
// last, and how far the last two swells lay apart (engines that carry state
// from render to render never give the same swell twice).
double medianPrint (TesselProcessor& p, bool shortcuts, juce::AudioBuffer<float>& swell, double& tailSeconds,
                    double& runToRunDb)
{
    p.renderShortcuts = shortcuts;
    timePrint (p); // warm-up: buffers grow once
    std::vector<double> times;
    juce::AudioBuffer<float> previous;
    for (int run = 0; run < runsPerCase; ++run)
    {
        times.push_back (timePrint (p));
        if (run == runsPerCase - 2)
            p.copySwell (previous);
    }
    std::sort (times.begin(), times.end());
    p.copySwell (swell);
    runToRunDb = differenceDb (previous, swell);
    tailSeconds = (double) p.lastTailFramesRendered.load() / sampleRate;
    return times[times.size() / 2];
}

Measured measure (TesselProcessor& p)
{
    Measured m;
    juce::AudioBuffer<float> before, after;
    double unused = 0.0, unusedTail = 0.0;
    juce::AudioBuffer<float> oneCore;
    m.beforeSeconds = medianPrint (p, false, before, m.beforeTailSeconds, m.runToRunDb);
    p.renderOnSecondCore = false;
    m.oneCoreSeconds = medianPrint (p, true, oneCore, unusedTail, unused);
    p.renderOnSecondCore = true;
    m.afterSeconds = medianPrint (p, true, after, m.afterTailSeconds, unused);
    m.swellSeconds = after.getNumSamples() / sampleRate;
    // The one-core render is held to the same output as the two-core one.
    m.sameLength = before.getNumSamples() == after.getNumSamples() && before.getNumSamples() == oneCore.getNumSamples();
    if (m.sameLength)
        m.differenceDb = std::max (differenceDb (before, after), differenceDb (before, oneCore));
    return m;
}

std::string describeDifference (const Measured& m)
{
    if (! m.sameLength)
        return "LENGTH DIFFERS";
    if (m.differenceDb <= -1000.0)
        return "identical";
    char text[80];
    if (m.variesByDesign())
        std::snprintf (text, sizeof (text), "%.1f dBFS (full renders: %.1f run to run)", m.differenceDb, m.runToRunDb);
    else
        std::snprintf (text, sizeof (text), "%.1f dBFS", m.differenceDb);
    return text;
}

bool differenceOk (const Measured& m)
{
    if (m.variesByDesign())
        return m.sameLength;
    return m.sameLength && m.differenceDb < differenceLimitDb;
}

void printHeader (const char* first)
{
    std::printf ("%-28s %7s %10s %10s %8s %8s %8s %8s %8s  %s\n", first, "swell s", "before ms", "after ms", "before x",
                 "after x", "1 core x", "tail s<", "tail s>", "max difference");
}

void printRow (const std::string& name, const Measured& m)
{
    std::printf ("%-28s %7.2f %10.1f %10.1f %8.1f %8.1f %8.1f %8.1f %8.1f  %s\n", name.c_str(), m.swellSeconds,
                 m.beforeSeconds * 1000.0, m.afterSeconds * 1000.0, m.beforeSpeed(), m.afterSpeed(),
                 m.oneCoreSpeed(), m.beforeTailSeconds, m.afterTailSeconds, describeDifference (m).c_str());
}

void setParameter (TesselProcessor& p, const char* id, float plainValue)
{
    if (auto* parameter = p.parameterState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace

int main (int argc, char** argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    auto wanted = [&filter] (const std::string& name) { return name.find (filter) != std::string::npos; };
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    juce::ScopedJuceInitialiser_GUI framework;
    TesselProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    loadSource (processor);

    std::printf ("Print render: %d s stereo source, 1 bar at 120 BPM, %.0f Hz; before = shortcuts off, after = on\n",
                 sourceSeconds, sampleRate);
    std::printf ("(tail s: engine frames over all passes, in seconds)\n\n");

    // The goals as the speed target names them (one core), and what a
    // machine with a free second core gets.
    bool metOnOneCore = true, metWithSecondCore = true;
    int casesRun = 0;
    auto judge = [&] (const Measured& m, double goal)
    {
        ++casesRun;
        metOnOneCore = metOnOneCore && m.oneCoreSpeed() >= goal && differenceOk (m);
        metWithSecondCore = metWithSecondCore && m.afterSpeed() >= goal && differenceOk (m);
    };
    printHeader ("tail type (Reel Echo + Velvet)");
    selectDefaultEngines (processor);
    processor.swellLengthBars = 1.0f;
    processor.pitchSemis = 0.0f;
    for (int type = 0; type < 6; ++type)
    {
        if (! wanted (tailTypeNames[type]))
            continue;
        processor.tailType = type;
        const auto m = measure (processor);
        printRow (tailTypeNames[type], m);
        judge (m, tailTypeGoal);
    }

    std::vector<tessel::presets::FactoryPreset> factory;
    tessel::presets::addFactoryPresets (factory);
    std::vector<std::pair<std::string, Measured>> presets;
    std::printf ("\n");
    printHeader ("factory preset");
    for (int index = 0; index < (int) factory.size(); ++index)
    {
        if (! wanted (processor.getPresetName (index).toStdString()))
            continue;
        waitUntilIdle (processor);
        processor.loadPreset (index);
        setParameter (processor, "live_mode", 0.0f); // the live preverb would rebuild on the same thread
        processor.swellLengthBars = 1.0f;
        loadSource (processor);
        waitUntilIdle (processor);
        const auto m = measure (processor);
        const auto name = processor.getPresetName (index).toStdString();
        printRow (name, m);
        presets.emplace_back (name, m);
        judge (m, presetGoal);
    }

    std::sort (presets.begin(), presets.end(),
               [] (const auto& a, const auto& b) { return a.second.oneCoreSpeed() < b.second.oneCoreSpeed(); });
    std::printf ("\nSlowest five presets (1 core):\n");
    printHeader ("factory preset");
    for (size_t i = 0; i < std::min<size_t> (5, presets.size()); ++i)
        printRow (presets[i].first, presets[i].second);

    if (casesRun == 0)
    {
        std::printf ("\nNo tail type or preset name contains \"%s\": nothing was measured.\n", filter.c_str());
        return 1;
    }
    std::printf ("\nGoals (tail types >= %.0fx, presets >= %.0fx, difference below %.0f dBFS): %s on one core, %s with "
                 "a second core\n",
                 tailTypeGoal, presetGoal, differenceLimitDb, metOnOneCore ? "met" : "NOT met",
                 metWithSecondCore ? "met" : "NOT met");
    return 0;
}
