#pragma once

// Processors caught in the middle of each kind of work the render thread and
// the preview worker do, for the teardown tests and the teardown benchmark:
// each scenario returns once its work is known to be running.
#include "NamedPipe.h"
#include "SwellTestKit.h"
#include "processor/TesselProcessor.h"
#include "vault/FileNaming.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace teardown
{
// A long stereo WAV (a minute at 96 kHz unless told), written once per folder.
inline juce::File writeLongWav (const juce::File& folder, double rate = 96000.0, int seconds = 60)
{
    const auto file = folder.getChildFile ("long-take-" + juce::String ((int) rate) + "-" + juce::String (seconds) + ".wav");
    if (file.existsAsFile())
        return file;
    const int n = (int) rate * seconds;
    juce::AudioBuffer<float> audio (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            audio.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, n);
    }
    return file;
}

// A host state whose vault fills all sixteen slots from one file.
inline juce::String stateFillingEverySlotFrom (const juce::File& file)
{
    juce::Array<juce::var> sources, prints;
    for (int slot = 0; slot < 8; ++slot)
    {
        for (auto* bank : { &sources, &prints })
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("slot", slot);
            item->setProperty ("name", "Take " + juce::String (slot + 1));
            item->setProperty ("status", bank == &prints ? 3 : 1);
            item->setProperty ("file", file.getFullPathName());
            item->setProperty ("start", 0);
            item->setProperty ("len", 0);
            bank->add (juce::var (item));
        }
    }
    auto* vault = new juce::DynamicObject();
    vault->setProperty ("activeSource", 0);
    vault->setProperty ("sources", sources);
    vault->setProperty ("prints", prints);
    auto* state = new juce::DynamicObject();
    state->setProperty ("schema", 1);
    state->setProperty ("stateVersion", 2);
    state->setProperty ("vault", juce::var (vault));
    return juce::JSON::toString (juce::var (state));
}

// The named pipes the scenarios made, each of which lets a reader left
// waiting on it go (a wrong open never hangs the run); whoever runs the
// scenarios checks that none was waited on, then drops them.
inline std::vector<std::unique_ptr<NamedPipe>>& namedPipes()
{
    static std::vector<std::unique_ptr<NamedPipe>> pipes;
    return pipes;
}

// A named pipe at file, made once (where the system has them).
inline void makeNamedPipe (const juce::File& file)
{
    for (const auto& pipe : namedPipes())
        if (pipe->getFile() == file)
            return;
    file.deleteFile();
    namedPipes().push_back (std::make_unique<NamedPipe> (file));
}

// Starts a restore of a state whose slots all name file (prints only, when
// asked) and returns once the given number of files is being read.
inline bool startRestoreOfEverySlotFrom (TesselProcessor& p, const juce::File& file, bool printsOnly = false,
                                         int filesBegun = 1)
{
    auto state = juce::JSON::parse (stateFillingEverySlotFrom (file));
    if (printsOnly)
        state["vault"].getDynamicObject()->setProperty ("sources", juce::Array<juce::var>());
    const auto text = juce::JSON::toString (state);
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    return swelltest::waitUntil ([&p, filesBegun] { return p.audioFilesDecoded.load() >= filesBegun; });
}

// A job queued on the render thread that says when it has begun.
inline std::shared_ptr<std::atomic<bool>> runMarkedJob (TesselProcessor& p, std::function<void (TesselProcessor&)> job)
{
    auto begun = std::make_shared<std::atomic<bool>> (false);
    p.runOnRenderThread ([&p, begun, job = std::move (job)]
    {
        *begun = true;
        job (p);
    });
    return begun;
}

// A minute of noise in source slot 0, all of it selected.
inline void fillMinuteOfNoise (TesselProcessor& p)
{
    juce::Random random (7);
    const int n = (int) p.sampleRate.load() * 60;
    swelltest::fillSourceSlot (p, 0, n, [&random] (int, int) { return 0.3f * (random.nextFloat() * 2.0f - 1.0f); });
}

struct Scenario
{
    std::string name;
    // Brings a prepared processor to the point where its work runs; false
    // when that point never came (a guard against a hang).
    std::function<bool (TesselProcessor&, const juce::File& folder)> start;
};

inline void PrintTo (const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

inline std::vector<Scenario> scenarios()
{
    using swelltest::waitUntil;
    return {
        { "vault restore decoding 16 slots of 60 s at 96 kHz",
          [] (TesselProcessor& p, const juce::File& folder)
          {
              const auto text = stateFillingEverySlotFrom (writeLongWav (folder));
              p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
              return waitUntil ([&p] { return p.audioFilesDecoded.load() >= 1; });
          } },
        { "vault restore from a drive that waits 20 ms on each read",
          [] (TesselProcessor& p, const juce::File& folder)
          {
              p.decodeLimits.beforeEachRead = [] { std::this_thread::sleep_for (std::chrono::milliseconds (20)); };
              return startRestoreOfEverySlotFrom (p, writeLongWav (folder));
          } },
        // The second print is read once the first one's sidecar was looked at.
        { "vault restore with a named pipe beside every print",
          [] (TesselProcessor& p, const juce::File& folder)
          {
              const auto print = writeLongWav (folder, 44100.0, 2);
              makeNamedPipe (tessel::naming::sidecarFileFor (print));
              return startRestoreOfEverySlotFrom (p, print, true, 2);
          } },
        { "vault restore with /dev/zero beside every print",
          [] (TesselProcessor& p, const juce::File& folder)
          {
              const auto print = writeLongWav (folder, 44100.0, 3);
              juce::File ("/dev/zero").createSymbolicLink (tessel::naming::sidecarFileFor (print), true);
              return startRestoreOfEverySlotFrom (p, print, true, 2);
          } },
        { "import of a named pipe called x.wav",
          [] (TesselProcessor& p, const juce::File& folder)
          {
              const auto pipe = folder.getChildFile ("x.wav");
              makeNamedPipe (pipe);
              auto begun = runMarkedJob (p, [pipe] (TesselProcessor& q) { q.loadSourceFile (2, pipe, 0, 0); });
              return waitUntil ([begun] { return begun->load(); });
          } },
        { "import decoding 60 s at 96 kHz",
          [] (TesselProcessor& p, const juce::File& folder)
          {
              const auto file = writeLongWav (folder);
              auto begun = runMarkedJob (p, [file] (TesselProcessor& q) { q.loadSourceFile (2, file, 0, 0); });
              return waitUntil ([begun] { return begun->load(); });
          } },
        { "swell render of a 60 s region (Ghost Shimmer, Parallel)",
          [] (TesselProcessor& p, const juce::File&)
          {
              fillMinuteOfNoise (p);
              swelltest::selectEngines (p, 1, 3);
              p.tailType = 4;
              p.swellLengthBars = 8.0f;
              p.requestPrintRender (false);
              return waitUntil ([&p] { return ! p.printRequested.load() && p.printRendering.load(); });
          } },
        { "live preview render of a 60 s region",
          [] (TesselProcessor& p, const juce::File&)
          {
              fillMinuteOfNoise (p);
              swelltest::selectEngines (p, 1, 3);
              auto begun = runMarkedJob (p, [] (TesselProcessor& q) { q.previewLiveSwell(); });
              return waitUntil ([begun] { return begun->load(); });
          } },
        { "forward tail preview of a 60 s region",
          [] (TesselProcessor& p, const juce::File&)
          {
              fillMinuteOfNoise (p);
              swelltest::selectEngines (p, 1, 3);
              TesselProcessor::SourceCopy copy;
              {
                  std::lock_guard<std::mutex> lock (p.slotMutex);
                  copy.audio = std::make_shared<const juce::AudioBuffer<float>> (p.sourceSlots[0].audio);
                  copy.length = p.sourceSlots[0].numSamples;
              }
              copy.start = 0;
              copy.end = copy.length;
              p.startForwardPreview (copy);
              return waitUntil ([&p] { return p.isForwardPreviewRendering(); });
          } },
    };
}
} // namespace teardown
