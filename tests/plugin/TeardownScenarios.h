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

// A long swell render as a host meets one: a minute of noise, all of it
// selected, into a 32-bar swell (the engines are the caller's).
inline void setUpLongRender (TesselProcessor& p)
{
    fillMinuteOfNoise (p);
    p.swellLengthBars = 32.0f;
}

// Asks for a swell (Create Swell) and waits until its render runs; with
// queueSecond a second request waits behind it. False when it never began.
inline bool startLongRender (TesselProcessor& p, bool queueSecond)
{
    p.requestPrintRender (false);
    if (! swelltest::waitUntil ([&p] { return ! p.printRequested.load() && p.printRendering.load(); }, 60000))
        return false;
    if (queueSecond)
        p.requestPrintRender (false);
    return true;
}

// What ended a job of the render thread, recorded by the job itself as it
// ends: it outlives the processor, so a test reads it after a delete.
struct JobEnd
{
    std::atomic<bool> begun { false }, ended { false };
    std::atomic<TesselProcessor::RenderStop> renderStop { TesselProcessor::RenderStop::none };
    std::atomic<bool> swellReady { false };
    std::atomic<tessel::DecodeBudget::Stop> decodeStop { tessel::DecodeBudget::Stop::none };
    std::atomic<bool> vaultStillParked { false };
};

// Queues job on the render thread, recording what ended it.
inline std::shared_ptr<JobEnd> runRecordedJob (TesselProcessor& p, std::function<void (TesselProcessor&)> job)
{
    auto end = std::make_shared<JobEnd>();
    p.runOnRenderThread ([&p, end, job = std::move (job)]
    {
        end->begun = true;
        job (p);
        end->renderStop = p.lastRenderStop.load();
        end->swellReady = p.swellReady.load();
        end->decodeStop = p.lastDecodeStop.load();
        end->vaultStillParked = p.isRestoringVault();
        end->ended = true;
    });
    return end;
}

// A swell render run as a job of the render thread (as the window's Play
// Swell runs one), recording what ended it.
inline std::shared_ptr<JobEnd> runRenderJob (TesselProcessor& p)
{
    return runRecordedJob (p, [] (TesselProcessor& q) { q.buildSwellNow(); });
}

// A minute of 8 channels at 96 kHz as FLAC: its decode takes a while, however
// fast the machine. Written once per folder.
inline juce::File writeSlowFlac (const juce::File& folder)
{
    const auto file = folder.getChildFile ("eight-channels-96k.flac");
    if (file.existsAsFile())
        return file;
    constexpr double rate = 96000.0;
    constexpr int channels = 8, frames = 96000 * 60;
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 * (c + 1)) * i / rate));
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, channels, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return file;
}

// A host state whose vault holds one source slot read from file.
inline juce::String stateWithOneSourceFrom (const juce::File& file)
{
    return R"({"stateVersion": 2, "vault": {"sources": [{"slot": 0, "file": )" + juce::JSON::toString (file.getFullPathName())
           + "}]}}";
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
