#pragma once

#include "EditorTestKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <optional>

// What the timer, capture, import and end-to-end tests share: waiting on the
// window with a time-out, a host transport the test moves, and WAV files.
namespace windowroad
{
// Runs the message loop (timers, async callbacks) until done() holds or the
// time runs out; true when it held. The time-out only guards against a hang:
// generous, as the sanitizer pass on two busy cores can starve a thread for
// seconds (10 s was seen to run out there).
inline bool waitUntil (const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

// Waits until the render thread has run every job the window gave it and
// their reports have reached the window.
inline bool waitForWindowJobs (TesselProcessor& processor, int timeoutMs = 10000)
{
    const bool drained = waitUntil ([&] { return processor.getPendingWindowJobs() == 0; }, timeoutMs);
    editortest::pumpMessages();
    return drained;
}

// A host transport a test sets by hand.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    bool playing = false;
    double ppq = 0.0;
    std::optional<std::pair<double, double>> loop;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        if (loop)
            info.setLoopPoints (LoopPoints { loop->first, loop->second });
        return info;
    }
};

// Runs blocks of a steady input tone through the processor, moving the play
// head on while it plays.
inline void runBlocks (TesselProcessor& processor, ScriptedPlayHead& head, int blocks, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor.setPlayHead (&head);
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.03f * (float) i));
        processor.processBlock (buffer, midi);
        if (head.playing)
            head.ppq += blockSize * head.bpm / (60.0 * processor.sampleRate.load());
    }
}

// Writes a decaying stereo tone as a WAV file; false when it could not.
inline bool writeToneWav (const juce::File& file, int numSamples, double sampleRate = 44100.0, int bits = 16)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, 0.6f * std::sin (0.05f * (float) i) * std::exp (-3.0f * (float) i / (float) numSamples));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
}

// The window opened on the vault page, where the capture block and the status
// line are, with the refresh timer ticked by hand.
class VaultPageFixture : public editortest::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE (editortest::click (control ("openVault")));
    }

    void tick() { editor->timerCallback(); }
    juce::String status() { return controlAs<juce::Label> ("status").getText(); }
};
} // namespace windowroad
