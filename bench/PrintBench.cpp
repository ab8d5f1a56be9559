// Time from a print request to printDone on the render thread, per tail type,
// with the default engines (Velvet Hall + Reel Echo): a 4 s stereo source and
// a one-bar swell at 120 BPM. Figures are multiples of real time of the
// rendered swell (ring-out included). Goal: at least 200x.

#include "processor/TesselProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int sourceSeconds = 4;
constexpr int runsPerType = 5;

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

// Samples the swell render lets the engines run over (region plus room for the tails).
int tailRenderLength (TesselProcessor& p)
{
    const int region = p.trimOut.load() - p.trimIn.load();
    const int count = p.getBarLengthSamples();
    const int room = std::max (p.getDelayTailSamples() + p.getReverbTailSamples() + (int) (0.5 * sampleRate),
                               count + (int) (0.7 * sampleRate) + p.getRingoutSamples());
    return std::min (region + room, std::max ((int) (30.0 * sampleRate), region + 1));
}

// One pass of the tail stages over the tail length, as the render runs them.
double timeOnePass (TesselProcessor& p, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    {
        std::lock_guard<std::mutex> lock (p.slotMutex);
        p.copySourceRegion (buffer);
    }
    const auto start = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock (p.slotMutex);
        p.applyTailRouting (buffer, length, p.tailType.load(), 2.0, -1.0f, 0.0f);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double timePrint (TesselProcessor& p)
{
    p.printDone = false;
    const auto start = std::chrono::steady_clock::now();
    p.requestPrintRender (false);
    while (! p.printDone.load())
        std::this_thread::yield();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    TesselProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    selectDefaultEngines (processor);
    processor.swellLengthBars = 1.0f;
    processor.pitchSemis = 0.0f;
    loadSource (processor);

    std::printf ("Print render: %d s stereo source, 1 bar at 120 BPM, %.0f Hz, Reel Echo + Velvet Hall\n",
                 sourceSeconds, sampleRate);
    std::printf ("%-14s %9s %10s %12s %12s %14s %12s\n", "tail type", "swell s", "tail s", "median ms",
                 "x real time", "one pass ms", "passes");

    for (int type = 0; type < 6; ++type)
    {
        processor.tailType = type;
        timePrint (processor); // warm-up: buffers grow once
        std::vector<double> times;
        for (int run = 0; run < runsPerType; ++run)
            times.push_back (timePrint (processor));
        std::sort (times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double swellSeconds = processor.swellLength.load() / sampleRate;
        const int tailLength = tailRenderLength (processor);
        const double pass = timeOnePass (processor, tailLength);
        std::printf ("%-14s %9.2f %10.2f %12.1f %12.0f %14.1f %12.1f\n", tailTypeNames[type], swellSeconds,
                     tailLength / sampleRate, median * 1000.0, swellSeconds / median, pass * 1000.0, median / pass);
    }
    return 0;
}
