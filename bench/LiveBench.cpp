// The live preverb's cost: the plug-in's processBlock with the longest live
// response (5 s at 48 kHz) against zita-convolver, the reference partitioned
// convolver, on the same response in the same run. Times are CPU time of the
// whole process, so work on helper threads counts too.
#include "processor/TesselProcessor.h"

#include <zita-convolver.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// At 48 kHz this is 960000 frames: 7500 blocks of 128, or 1875 blocks of 512.
constexpr double secondsMeasured = 20.0;

// std::clock sums the processor time of all threads, so only the difference between two readings
// means anything here, and it can exceed the wall time.
double cpuSeconds() { return (double) std::clock() / CLOCKS_PER_SEC; }

// nextFloat lies in 0 to 1, so samples stay within about -0.1 to 0.1. Both measurements refill the
// block each time because processing may overwrite it.
void fillNoise (juce::AudioBuffer<float>& block, juce::Random& random)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
}

// A processor in live mode with the 5 s response loaded in both stages.
std::unique_ptr<TesselProcessor> makeLiveProcessor (int blockSize)
{
    auto processor = std::make_unique<TesselProcessor>();
    processor->prepareToPlay (rate, blockSize);
    processor->setParameterById ("reverb_flavor", 1.0f);
    processor->setParameterById ("live_time", 7.0f); // "4 Bars": 8 s at 120 bpm, capped at 5 s
    processor->setParameterById ("live_mode", 1.0f);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // Loading runs in the background, so silent blocks keep the processor going while the sleep
    // leaves time to other threads. After 60000 attempts, at least a minute, the processor is
    // returned even if the response has not arrived.
    for (int attempt = 0; attempt < 60000; ++attempt)
    {
        block.clear();
        processor->processBlock (block, midi);
        // 240000 is 5 s at 48 kHz. Both slots must hold the latest response and the render must
        // have ended, or loading work would spill into the timed run.
        if (processor->loadedIRLength.load() == 240000 && processor->convolutionSlots[0].hasInstalledLatestResponse()
            && processor->convolutionSlots[1].hasInstalledLatestResponse() && ! processor->renderBusy.load())
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return processor;
}

// Seed 1 gives the same noise as measureZita, and filling it is timed in both, so the shared
// overhead pulls the ratio slightly towards 1.
double measurePlugin (TesselProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    const int blocks = (int) (secondsMeasured * rate / blockSize);
    const double start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        fillNoise (block, random);
        processor.processBlock (block, midi);
    }
    return cpuSeconds() - start;
}

double measureZita (const juce::AudioBuffer<float>& response, int blockSize)
{
    Convproc convolver;
    const int length = response.getNumSamples();
    // Quantum and smallest partition both equal the block size, so output is due within the same
    // block. A failed setup returns -1 instead of a time.
    if (convolver.configure (2, 2, (uint32_t) length, (uint32_t) blockSize, (uint32_t) blockSize, Convproc::MAXPART, 0.0f) != 0)
        return -1.0;
    // Left feeds left and right feeds right, with no cross paths.
    for (int c = 0; c < 2; ++c)
        convolver.impdata_create ((uint32_t) c, (uint32_t) c, 1, const_cast<float*> (response.getReadPointer (c)), 0, length);
    convolver.start_process (0, SCHED_OTHER);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (1);
    const int blocks = (int) (secondsMeasured * rate / blockSize);
    float sink = 0.0f;
    const double start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        fillNoise (block, random);
        for (int c = 0; c < 2; ++c)
            std::copy (block.getReadPointer (c), block.getReadPointer (c) + blockSize, convolver.inpdata ((uint32_t) c));
        convolver.process (true); // wait for every partition level: all work is done in the block
        sink += convolver.outdata (0)[0];
    }
    // Read before stopping the convolver, so teardown is not timed.
    const double elapsed = cpuSeconds() - start;
    convolver.stop_process();
    convolver.cleanup();
    // Printing something that depends on sink keeps the convolver's output in use.
    std::printf ("%s", sink == 12345.0f ? " " : "");
    return elapsed;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::printf ("Live preverb, 5 s stereo response at 48 kHz, %.0f s of audio per figure\n", secondsMeasured);
    std::printf ("%-6s %-22s %10s %10s %8s\n", "block", "plug-in stages", "plug-in s", "zita s", "ratio");

    for (int blockSize : { 128, 512 })
    {
        auto processor = makeLiveProcessor (blockSize);
        // The wait may have run out, so the length is checked again before anything is timed.
        if (processor->loadedIRLength.load() != 240000)
        {
            std::printf ("the live response did not load\n");
            return 1;
        }
        juce::AudioBuffer<float> response (2, 240000);
        {
            // The lock covers only the copy of the response and is released before timing starts.
            std::lock_guard<std::mutex> lock (processor->slotMutex);
            processor->renderLiveImpulse (response);
        }
        const double zita = measureZita (response, blockSize);

        for (bool feedAlways : { false, true })
        {
            processor->feedIdleStageAlways = feedAlways;
            const double plugin = measurePlugin (*processor, blockSize);
            // A ratio above 1 means the plug-in costs more: 3 s against 2 s prints 1.50x. Both
            // rows share one zita figure.
            std::printf ("%-6d %-22s %10.3f %10.3f %7.2fx\n", blockSize,
                         feedAlways ? "both fed (always)" : "idle rests", plugin, zita, plugin / zita);
        }
    }
    return 0;
}
