#include "WindowRoadKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

using windowroad::waitUntil;

namespace
{
// The host's audio thread: blocks of a stopped transport, every few ms.
class HostAudioThread : public juce::Thread
{
public:
    explicit HostAudioThread (TesselProcessor& p) : juce::Thread ("host audio"), processor (p) {}
    ~HostAudioThread() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.setPlayHead (&head);
        while (! threadShouldExit())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            wait (5);
        }
        processor.setPlayHead (nullptr);
    }

private:
    TesselProcessor& processor;
    windowroad::ScriptedPlayHead head;
};

// The whole road a user walks, through the window's own widgets: import,
// region, Create Swell, Play Swell, Print, Export WAV, page switches, then the
// host saves the session and opens it again in a fresh plug-in.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TesselProcessor>();
        processor->prepareToPlay (44100.0, 512);
        editor = std::make_unique<TesselEditor> (*processor);
        audio = std::make_unique<HostAudioThread> (*processor);
        audio->startThread();
    }

    void TearDown() override
    {
        audio.reset();
        editor.reset();
        restoredEditor.reset();
        processor.reset();
        restored.reset();
    }

    juce::String status() { return label ("status").getText(); }

    juce::Label& label (const juce::String& id)
    {
        auto* found = editortest::findControlAs<juce::Label> (*editor, id);
        EXPECT_NE (found, nullptr) << id;
        static juce::Label missing;
        return found != nullptr ? *found : missing;
    }

    juce::Component& control (const juce::String& id)
    {
        auto* found = editortest::findControl (*editor, id);
        EXPECT_NE (found, nullptr) << id;
        return found != nullptr ? *found : *editor;
    }

    // Clicks and waits until the status line reads what the step should say;
    // the texts seen on the way are recorded.
    // As a user does, waits until the window is no longer busy, then clicks.
    bool clickWhenReady (const juce::String& id)
    {
        waitUntil ([&]
        {
            if (editor->isWindowBusy())
                return false;
            editor->timerCallback(); // a tick may hand work on (an audition) itself
            return ! editor->isWindowBusy();
        });
        return editortest::click (control (id));
    }

    bool clickAndExpect (const juce::String& id, const std::function<bool (const juce::String&)>& isExpected)
    {
        if (! clickWhenReady (id))
        {
            ADD_FAILURE() << id << " could not be clicked (disabled or hidden)";
            return false;
        }
        return waitFor (isExpected);
    }

    bool waitFor (const std::function<bool (const juce::String&)>& isExpected, int timeoutMs = 20000)
    {
        const bool seen = waitUntil ([&]
        {
            const auto text = status();
            if (seenTexts.isEmpty() || seenTexts[seenTexts.size() - 1] != text)
                seenTexts.add (text);
            return isExpected (text);
        }, timeoutMs);
        if (! seen)
            ADD_FAILURE() << "status stayed " << status().quoted() << "; seen: " << seenTexts.joinIntoString (" | ");
        return seen;
    }

    static juce::var readSidecar (const juce::File& wavFile)
    {
        return juce::JSON::parse (wavFile.getSiblingFile (wavFile.getFileNameWithoutExtension() + ".tsmeta.json"));
    }

    static int wavBitDepth (const juce::File& file, juce::int64& lengthOut)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return 0;
        lengthOut = reader->lengthInSamples;
        return (int) reader->bitsPerSample;
    }

    TemporaryMusicFolder musicFolder { "tessel-end-to-end" };
    std::unique_ptr<TesselProcessor> processor, restored;
    std::unique_ptr<TesselEditor> editor, restoredEditor;
    std::unique_ptr<HostAudioThread> audio;
    juce::StringArray seenTexts;
};

TEST_F (EndToEnd, ImportRegionSwellPrintExportSaveAndRestore)
{
    const auto loaded = [] (const juce::String& text) { return text == "Source loaded - Play Source or create a swell"; };

    // 1. Import through the chooser's completion, then a second file by a drop.
    const auto voice = musicFolder.folder().getChildFile ("takes").getChildFile ("voice.wav");
    const auto hit = musicFolder.folder().getChildFile ("takes").getChildFile ("hit.wav");
    ASSERT_TRUE (windowroad::writeToneWav (voice, 22050));
    ASSERT_TRUE (windowroad::writeToneWav (hit, 11025));

    ASSERT_TRUE (editortest::click (control ("openVault")));
    ASSERT_EQ (editor->getShownPage(), 1);
    editor->importChosenFile (voice);
    ASSERT_TRUE (waitFor (loaded));
    ASSERT_EQ (processor->sourceSlots[0].numSamples, 22050);

    ASSERT_TRUE (editor->isInterestedInFileDrag ({ hit.getFullPathName() }));
    editor->filesDropped ({ hit.getFullPathName() }, 100, 100);
    ASSERT_TRUE (waitFor (loaded));
    ASSERT_EQ (processor->sourceSlots[1].numSamples, 11025);
    ASSERT_EQ (processor->activeSource.load(), 1);

    // Back to the first take through its slot button.
    ASSERT_TRUE (clickWhenReady ("slot0"));
    ASSERT_TRUE (waitUntil ([&] { return processor->activeSource.load() == 0 && processor->getPendingWindowJobs() == 0; }));
    ASSERT_EQ (processor->trimOut.load(), 22050);

    // 2. The region: a press in the middle of the lane takes B (the nearer
    // marker at halfway) and the drag carries it to three quarters.
    auto& lane = control ("sourceLane");
    auto* waveform = dynamic_cast<WaveformCanvas*> (&lane);
    ASSERT_NE (waveform, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return waveform->sourceLength == 22050 && waveform->markerB == 22050; }));
    editortest::drag (lane, (float) lane.getWidth() * 0.25f, 0.0f);
    editortest::pumpMessages();
    const int regionEnd = processor->trimOut.load();
    EXPECT_EQ (processor->trimIn.load(), 0);
    EXPECT_NEAR (regionEnd, 22050 * 3 / 4, 22050 / 50);

    // 3. Create Swell renders and, with the host stopped, plays it.
    ASSERT_TRUE (clickAndExpect ("createSwell", [] (const juce::String& text)
    { return text == "Swell created - playing. Print / Export / Drag to use it."; }));
    EXPECT_TRUE (seenTexts.contains ("Rendering swell..."));
    EXPECT_TRUE (processor->swellReady.load());
    EXPECT_EQ (processor->getPlayingPreviewKind(), PreviewKind::swell);
    ASSERT_TRUE (waitUntil ([&] { return editortest::findControlAs<juce::TextButton> (*editor, "playSwell")->getButtonText() == "Stop"; }));

    // 4. Play Swell while it plays stops it; pressed again it plays the ready swell.
    ASSERT_TRUE (clickWhenReady ("playSwell"));
    ASSERT_TRUE (waitUntil ([&] { return ! processor->previewPlaying.load(); }));
    ASSERT_TRUE (clickAndExpect ("playSwell", [] (const juce::String& text) { return text == "Playing swell"; }));

    // 5. Print: a 24-bit WAV with its sidecar in the Captures folder, in print slot 1.
    ASSERT_TRUE (clickAndExpect ("print", [] (const juce::String& text)
    { return text == "Printed to Print Slot 1 - drag it to your DAW"; }));
    const juce::File printed (processor->printSlots[0].filePath);
    ASSERT_TRUE (printed.existsAsFile());
    EXPECT_EQ (printed.getParentDirectory().getFileName(), "Captures");
    EXPECT_EQ (editor->currentBank, 1);

    // 6. Export WAV: the swell into the Library folder.
    ASSERT_TRUE (clickAndExpect ("exportWav", [] (const juce::String& text) { return text.startsWith ("Exported: "); }));
    const auto exportedName = status().fromFirstOccurrenceOf ("Exported: ", false, false);
    const auto library = musicFolder.music().getChildFile ("Tessel").getChildFile ("Library");
    const auto exported = library.getChildFile (exportedName);
    ASSERT_TRUE (exported.existsAsFile()) << exported.getFullPathName();

    for (const auto& file : { printed, exported })
    {
        juce::int64 frames = 0;
        EXPECT_EQ (wavBitDepth (file, frames), 24) << file.getFileName();
        EXPECT_GT (frames, 0);
        const auto sidecar = readSidecar (file);
        ASSERT_TRUE (sidecar.isObject()) << file.getFileName();
        for (const auto* key : { "name", "created", "sampleRate", "samples", "seconds", "capture", "edit" })
            EXPECT_TRUE (sidecar.hasProperty (key)) << key << " in " << file.getFileName();
        EXPECT_EQ ((juce::int64) sidecar["samples"], frames);
        EXPECT_TRUE ((bool) sidecar["edit"]["reverse"]);
        EXPECT_EQ ((int) sidecar["edit"]["trimOut"], regionEnd);
    }

    // 7. Pages switch both ways and keep the vault.
    ASSERT_TRUE (clickWhenReady ("closeVault"));
    EXPECT_EQ (editor->getShownPage(), 0);
    ASSERT_TRUE (clickWhenReady ("openVault"));
    EXPECT_EQ (editor->getShownPage(), 1);

    // 8. The host saves; the window is closed and opened again on the same plug-in.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    editor.reset();
    editor = std::make_unique<TesselEditor> (*processor);
    editortest::pumpMessages();
    EXPECT_EQ (processor->sourceSlots[0].numSamples, 22050);
    EXPECT_TRUE (processor->swellReady.load());

    // 9. A fresh plug-in restores the session: slots, files and the swell.
    editor.reset();
    restored = std::make_unique<TesselProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    restored->prepareToPlay (44100.0, 512);
    restoredEditor = std::make_unique<TesselEditor> (*restored);
    ASSERT_TRUE (waitUntil ([&]
    {
        auto* line = editortest::findControlAs<juce::Label> (*restoredEditor, "status");
        return line != nullptr && line->getText() == "Vault restored from the session";
    }, 20000));

    EXPECT_EQ (restored->sourceSlots[0].status, SlotStatus::loadedSource);
    EXPECT_EQ (restored->sourceSlots[0].numSamples, 22050);
    EXPECT_EQ (restored->sourceSlots[0].filePath, voice.getFullPathName());
    EXPECT_EQ (restored->sourceSlots[1].filePath, hit.getFullPathName());
    EXPECT_EQ (restored->printSlots[0].status, SlotStatus::print);
    EXPECT_EQ (restored->printSlots[0].filePath, printed.getFullPathName());
    EXPECT_EQ (restored->activeSource.load(), 0);
    EXPECT_EQ (restored->trimOut.load(), regionEnd);
    // The restore ran on the render thread, which then serves the live rebuild
    // the restored settings asked for; Create Swell is ignored until it is done.
    ASSERT_TRUE (waitUntil ([&] { return ! restored->renderBusy.load(); }, 20000));

    // The swell comes back from the restored source and region.
    editor = std::move (restoredEditor);
    ASSERT_TRUE (clickWhenReady ("openVault"));
    ASSERT_TRUE (clickAndExpect ("createSwell", [] (const juce::String& text)
    { return text.startsWith ("Swell created") && ! text.endsWith ("..."); }));
    EXPECT_TRUE (restored->swellReady.load());
    EXPECT_GT (restored->swellLength.load(), 0);
    EXPECT_TRUE (printed.existsAsFile());
    EXPECT_TRUE (exported.existsAsFile());

    // The status line told each step.
    for (const auto* text : { "Source loaded - Play Source or create a swell", "Rendering swell...",
                              "Swell created - playing. Print / Export / Drag to use it.", "Playing swell",
                              "Printed to Print Slot 1 - drag it to your DAW" })
        EXPECT_TRUE (seenTexts.contains (text)) << text;
}
} // namespace
