// Swell hash: builds the swell of every tail type and every factory preset
// over one fixed source and prints a 64-bit hash of its samples, of the
// playback render the print writes from it, and of the written-level lift the
// window draws it with. Run it before and after a change to the render that
// must leave every swell bit-identical (where a pass looks at its stop
// request, how a pass is split up): every line has to match.
// Not a test: it asserts nothing, and the hashes change whenever a swell does.
//
// Each case takes a fresh processor at 48 kHz (the engines' random walks start
// from their seeds), a 4 s stereo source of decaying noise bursts and a
// one-bar swell at 120 BPM, built on the calling thread. The tail types run
// Reel Echo into Velvet Hall with the render shortcuts on and off; a few
// cases add a transposition, a delay blend, print-lane filter motion and the
// playback shaping, a tail marker, a swell longer than its tail; then every
// factory preset with its live preverb off.
//
// Usage: TesselSwellHash [substring]   only the cases whose name contains it.
#include "../tests/plugin/SwellTestKit.h"
#include "../tests/plugin/TemporaryMusicFolder.h"
#include "SampleHash.h"
#include "vault/FactoryPresets.h"

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int sourceSeconds = 4;

std::uint64_t hashOf (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    SampleHash hash;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            hash.add (buffer.getSample (c, i));
    return hash.value;
}

// Decaying noise bursts every half second: a drum-like source.
void loadSource (TesselProcessor& p)
{
    juce::Random random (1234);
    swelltest::fillSourceSlot (p, 0, (int) sampleRate * sourceSeconds, [&random] (int, int i)
    { return 0.5f * std::exp (-(float) (i % 24000) / 4000.0f) * (random.nextFloat() * 2.0f - 1.0f); });
}

using swelltest::selectEngines;

void setParameter (TesselProcessor& p, const char* id, float plainValue)
{
    if (auto* parameter = p.parameterState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The render thread's live rebuilds run the same engines (and walk their
// random lines on): each case lets them run and waits for them, so it always
// renders after the same ones. (Outside live mode a rebuild waits for a
// wake-up.)
void waitUntilIdle (TesselProcessor& p)
{
    for (int i = 0; i < 2000 && (p.renderBusy.load() || p.liveIRRebuildRequested.load()); ++i)
    {
        p.wakeRenderThread();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

void hashCase (const std::string& name, const std::function<void (TesselProcessor&)>& setUp)
{
    TesselProcessor p;
    p.prepareToPlay (sampleRate, 512);
    waitUntilIdle (p);
    loadSource (p);
    p.swellLengthBars = 1.0f;
    setUp (p);
    setParameter (p, "live_mode", 0.0f);
    waitUntilIdle (p);

    const bool ready = p.buildSwellNow();
    juce::AudioBuffer<float> swell, playback;
    const int swellLength = p.copySwell (swell);
    const int playbackLength = p.renderPlaybackBuffer (playback);
    SampleHash liftHash;
    liftHash.add (p.swellWrittenLift.load());
    std::printf ("%-34s %s %7d %016" PRIx64 " %7d %016" PRIx64 " %08" PRIx32 "\n", name.c_str(), ready ? "ready" : "none ",
                 swellLength, hashOf (swell, swellLength), playbackLength, hashOf (playback, playbackLength),
                 (std::uint32_t) liftHash.value);
}
} // namespace

int main (int argc, char** argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    juce::ScopedJuceInitialiser_GUI framework;
    TemporaryMusicFolder music { "swell-hash" }; // no user presets
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    auto run = [&filter] (const std::string& name, const std::function<void (TesselProcessor&)>& setUp)
    {
        if (name.find (filter) != std::string::npos)
            hashCase (name, setUp);
    };

    std::printf ("%-34s %-5s %7s %-16s %7s %-16s %s\n", "case", "swell", "frames", "swell hash", "frames",
                 "playback hash", "lift");
    const char* const tailTypes[] = { "Reverb Swell", "Delay Swell", "Delay>Reverb", "Reverb>Delay", "Parallel", "Post Color" };
    for (int shortcuts = 1; shortcuts >= 0; --shortcuts)
        for (int type = 0; type < 6; ++type)
            run (std::string (tailTypes[type]) + (shortcuts ? "" : " (full passes)"),
                 [type, shortcuts] (TesselProcessor& p)
                 {
                     selectEngines (p, DelayType::tapeEcho, ReverbType::velvetHall);
                     p.tailType = type;
                     p.renderShortcuts = shortcuts != 0;
                 });

    run ("Reverb Swell +7 st, ring-out", [] (TesselProcessor& p)
         {
             selectEngines (p, DelayType::tapeEcho, ReverbType::velvetHall);
             p.pitchSemis = 7.0f;
             p.ringout = 0.8f;
         });
    run ("Parallel, delay blend, ring-out", [] (TesselProcessor& p)
         {
             selectEngines (p, DelayType::pedalDigital, ReverbType::shimmerVerb);
             p.tailType = 4;
             p.delayBlend = 0.6f;
             p.ringout = 0.6f;
         });
    run ("Reverb Swell, filter motion, shaping", [] (TesselProcessor& p)
         {
             selectEngines (p, 0, ReverbType::plateVerb);
             p.filterOn = true;
             p.filterMotion = true;
             p.hpfStart = 400.0f;
             p.hpfEnd = 40.0f;
             p.lpfStart = 2000.0f;
             p.lpfEnd = 16000.0f;
             p.reveal = 0.4f;
             p.damage = 0.5f;
             p.width = 1.0f;
             p.outHpf = 80.0f;
         });

    run ("Delay Swell, tail marker, ring-out", [] (TesselProcessor& p)
         {
             selectEngines (p, DelayType::coldRack, 0);
             p.tailType = 1;
             p.ringout = 0.5f;
             p.tailStart = (int) sampleRate;
         });
    run ("Reverb Swell, 4 bars, pitch not kept", [] (TesselProcessor& p)
         {
             selectEngines (p, 0, ReverbType::springVerb);
             p.swellLengthBars = 4.0f;
             p.keepPitch = false;
             p.tailStart = 0;
         });

    std::vector<tessel::presets::FactoryPreset> factory;
    tessel::presets::addFactoryPresets (factory);
    for (int index = 0; index < (int) factory.size(); ++index)
        run ("preset " + factory[(size_t) index].name.toStdString(), [index] (TesselProcessor& p) { p.loadPreset (index); });
    return 0;
}
