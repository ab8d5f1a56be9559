// What a host save records right after the user changes the vault, and how
// user preset files written by other programs are read.
#include "TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"
#include "vault/UserFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
void writeStereoWav (const juce::File& file, double rate, int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate);
        audio.setSample (0, i, value);
        audio.setSample (1, i, -value);
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
}

// The host may ask for the state from any thread; this asks from a thread of
// its own, as many hosts do when they save in the background.
juce::var vaultSavedOffTheMessageThread (TesselProcessor& processor)
{
    juce::MemoryBlock chunk;
    std::thread hostThread ([&] { processor.getStateInformation (chunk); });
    hostThread.join();
    return juce::JSON::parse (chunk.toString()).getProperty ("vault", {});
}

const juce::var* findItem (const juce::var& vault, const char* bank, int slot)
{
    if (const auto* items = vault.getProperty (bank, {}).getArray())
        for (const auto& item : *items)
            if ((int) item.getProperty ("slot", -1) == slot)
                return &item;
    return nullptr;
}

class VaultHostSave : public ::testing::Test
{
public: // the steps below reach the fixture through a reference
    void SetUp() override
    {
        sourceFile = temporaryMusic.folder().getChildFile ("Snare take.wav");
        writeStereoWav (sourceFile, 44100.0, 4410);
        processor.prepareToPlay (44100.0, 512);
        processor.setParameterById ("reverb_flavor", 0.0f); // quick prints
        processor.setParameterById ("delay_flavor", 0.0f);
    }

    void recordCapture (int samples)
    {
        std::vector<float> l ((size_t) samples, 0.25f), r ((size_t) samples, -0.25f);
        processor.captureBuffer.recording = true;
        processor.captureBuffer.appendToCaptureBuffer (l.data(), r.data(), samples);
        processor.captureBuffer.recording = false;
    }

    TemporaryMusicFolder temporaryMusic { "vault-host-save" };
    juce::File sourceFile;
    TesselProcessor processor;
};

// Each vault change must be in the very next host save, whichever thread
// saves: a project saved right after an import must not lose the slot.
TEST_F (VaultHostSave, EveryVaultChangeIsInTheNextSaveFromAnyThread)
{
    struct Step
    {
        const char* what;
        std::function<void (VaultHostSave&)> change;
        std::function<void (const juce::var& vault, VaultHostSave&)> check;
    };

    const Step steps[] = {
        { "load a file",
          [] (VaultHostSave& t) { ASSERT_TRUE (t.processor.loadSourceFile (2, t.sourceFile, 441, 882).isNotEmpty()); },
          [] (const juce::var& vault, VaultHostSave& t)
          {
              const auto* item = findItem (vault, "sources", 2);
              ASSERT_NE (item, nullptr);
              EXPECT_EQ (item->getProperty ("file", {}).toString(), t.sourceFile.getFullPathName());
              EXPECT_EQ (item->getProperty ("name", {}).toString(), "Snare take");
              EXPECT_EQ ((int) item->getProperty ("start", {}), 441);
              EXPECT_EQ ((int) item->getProperty ("len", {}), 882);
          } },
        { "rename it",
          [] (VaultHostSave& t) { t.processor.renameSlot (false, 2, "  Lead Vox "); },
          [] (const juce::var& vault, VaultHostSave&)
          {
              const auto* item = findItem (vault, "sources", 2);
              ASSERT_NE (item, nullptr);
              EXPECT_EQ (item->getProperty ("name", {}).toString(), "Lead Vox");
          } },
        { "capture into the active slot",
          [] (VaultHostSave& t)
          {
              t.processor.selectSourceSlot (5);
              t.recordCapture (2000);
              t.processor.captureToSourceSlot();
          },
          [] (const juce::var& vault, VaultHostSave&)
          {
              const auto* item = findItem (vault, "sources", 5);
              ASSERT_NE (item, nullptr);
              EXPECT_EQ (item->getProperty ("name", {}).toString(), "Capture 6");
              const juce::File written (item->getProperty ("file", {}).toString());
              EXPECT_EQ (written.getParentDirectory(), tessel::getCapturesFolder());
          } },
        { "print the swell",
          [] (VaultHostSave& t)
          {
              t.processor.selectSourceSlot (2);
              ASSERT_TRUE (t.processor.printSwellToSlot().succeeded());
          },
          [] (const juce::var& vault, VaultHostSave& t)
          {
              const auto* item = findItem (vault, "prints", 0);
              ASSERT_NE (item, nullptr);
              EXPECT_EQ (item->getProperty ("file", {}).toString(), t.processor.printSlots[0].filePath);
              EXPECT_EQ ((int) item->getProperty ("status", {}), 3);
          } },
        { "clear the loaded slot and the print",
          [] (VaultHostSave& t)
          {
              t.processor.clearSourceSlot (2);
              t.processor.clearPrintSlot (0);
          },
          [] (const juce::var& vault, VaultHostSave&)
          {
              EXPECT_EQ (findItem (vault, "sources", 2), nullptr);
              EXPECT_EQ (findItem (vault, "prints", 0), nullptr);
              EXPECT_NE (findItem (vault, "sources", 5), nullptr); // the capture stays
          } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (*this);
        step.check (vaultSavedOffTheMessageThread (processor), *this);
    }
}

// A slot whose rename came while a render held the slots is still saved
// with its new name.
TEST_F (VaultHostSave, ARenameDuringARenderIsInTheSave)
{
    ASSERT_TRUE (processor.loadSourceFile (0, sourceFile, 0, 0).isNotEmpty());
    {
        // The rename takes the slot lock, so the window runs it on the render
        // thread: it waits there for the render and then lands.
        const std::lock_guard<std::mutex> renderHoldsTheSlots (processor.slotMutex);
        processor.runOnRenderThread ([this] { processor.renameSlot (false, 0, "Renamed"); });
        juce::Thread::sleep (20);
    }
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (processor.getPendingWindowJobs() > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    ASSERT_EQ (processor.getPendingWindowJobs(), 0);
    const auto vault = vaultSavedOffTheMessageThread (processor);
    const auto* item = findItem (vault, "sources", 0);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getProperty ("name", {}).toString(), "Renamed");
}

//==============================================================================
class PresetFilesFromOtherPrograms : public ::testing::Test
{
protected:
    void writePreset (const juce::String& fileName, const juce::MemoryBlock& bytes) const
    {
        const auto folder = tessel::getPresetsFolder();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    static juce::MemoryBlock withPrefix (const char* prefix, size_t prefixBytes, const juce::String& text)
    {
        juce::MemoryBlock bytes (prefix, prefixBytes);
        bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return bytes;
    }

    TemporaryMusicFolder temporaryMusic { "preset-files" };
};

// Text editors often save JSON with a UTF-8 byte-order mark; such a preset is
// listed and loads like any other.
TEST_F (PresetFilesFromOtherPrograms, AByteOrderMarkDoesNotHideAPreset)
{
    const char bom[] = { (char) 0xef, (char) 0xbb, (char) 0xbf };
    writePreset ("Edited.json", withPrefix (bom, sizeof (bom),
                                            R"({ "name": "Edited By Hand", "category": "Mine", "pitch": 5 })"));

    TesselProcessor processor;
    ASSERT_EQ (processor.getNumPresets(), 59);
    EXPECT_EQ (processor.getPresetName (58), "Edited By Hand");
    EXPECT_EQ (processor.getPresetCategory (58), "Mine");

    processor.loadPreset (58);
    EXPECT_FLOAT_EQ (processor.pitchSemis.load(), 5.0f);
}
} // namespace
