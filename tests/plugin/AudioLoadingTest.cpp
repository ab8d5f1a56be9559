#include "TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Writes channels (each a vector of samples) as an audio file of the format
// that the extension names.
void writeAudioFile (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels,
                     int bits = 24)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto extension = file.getFileExtension();
    if (extension == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::OggVorbisAudioFormat>();

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, extension == ".ogg" ? 5 : 0));
    ASSERT_NE (writer, nullptr) << extension;
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
}

std::vector<float> constant (int length, float value) { return std::vector<float> ((size_t) length, value); }

// A little-endian RIFF/WAVE header with whatever figures a crafted file claims.
juce::MemoryBlock craftedWavHeader (juce::uint32 rate, juce::uint16 channels, juce::uint16 bits, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * channels * bits / 8));
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < 64; ++i)
        out.writeByte ((char) 0x40);
    return out.getMemoryBlock();
}

class AudioLoading : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.isDirectory()); }

    // Fills source slot 0 with a known occupant.
    void occupySlotZero()
    {
        const auto path = processor.loadSourceFile (0, makeFile ("occupant.wav", processor.sampleRate.load(),
                                                                 { constant (500, 0.5f), constant (500, -0.5f) }),
                                                    0, 0);
        ASSERT_TRUE (path.isNotEmpty());
        processor.slotsChanged = false;
        processor.swellDirty = false;
        processor.trimIn = 100;
        processor.trimOut = 200;
        processor.tailStart = 7;
    }

    juce::File makeFile (const juce::String& name, double rate, const std::vector<std::vector<float>>& channels)
    {
        const auto file = folder.getChildFile (name);
        writeAudioFile (file, rate, channels);
        return file;
    }

    void expectSlotZeroUntouched()
    {
        const auto& slot = processor.sourceSlots[0];
        EXPECT_EQ (slot.numSamples, 500);
        EXPECT_EQ (slot.audio.getNumSamples(), 500);
        EXPECT_FLOAT_EQ (slot.audio.getSample (0, 10), 0.5f);
        EXPECT_EQ (slot.name, "occupant");
        EXPECT_EQ (slot.status, SlotStatus::loadedSource);
        EXPECT_EQ (processor.trimIn.load(), 100);
        EXPECT_EQ (processor.trimOut.load(), 200);
        EXPECT_EQ (processor.tailStart.load(), 7);
        EXPECT_FALSE (processor.slotsChanged.load());
        EXPECT_FALSE (processor.swellDirty.load());
    }

    TemporaryMusicFolder temporaryMusic { "tessel-loading" };
    const juce::File& folder = temporaryMusic.folder();
    TesselProcessor processor;
};

TEST_F (AudioLoading, LengthsFollowTheRateAndTheSixtySecondCap)
{
    struct Case { const char* name; double fileRate, processorRate; int fileSamples; int expected; };
    const Case cases[] = {
        { "down.wav", 48000.0, 44100.0, 48000, 44100 },
        { "up.wav", 44100.0, 48000.0, 44100, 48000 },
        { "half.wav", 22050.0, 44100.0, 22050, 44100 },
        { "down.flac", 48000.0, 44100.0, 9600, 8820 },
        { "same.ogg", 44100.0, 44100.0, 22050, 22050 },
        // A fraction of a hertz away is copied, not resampled.
        { "near.aiff", 44100.5, 44100.0, 3000, 3000 },
        // Three minutes become sixty seconds, whatever the file's rate.
        { "long.wav", 8000.0, 8000.0, 180 * 8000, 60 * 8000 },
        { "slowlong.wav", 4000.0, 8000.0, 90 * 4000, 60 * 8000 },
        { "fastlong.wav", 16000.0, 8000.0, 90 * 16000, 60 * 8000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.prepareToPlay (c.processorRate, 512);
        const auto file = makeFile (c.name, c.fileRate, { constant (c.fileSamples, 0.25f) });
        ASSERT_EQ (processor.loadSourceFile (1, file, 0, 0), file.getFullPathName());

        const auto& slot = processor.sourceSlots[1];
        EXPECT_EQ (slot.numSamples, c.expected);
        EXPECT_EQ (slot.audio.getNumSamples(), c.expected);
        EXPECT_EQ (slot.audio.getNumChannels(), 2);
        EXPECT_EQ (slot.sampleRate, c.processorRate);
        EXPECT_NEAR (slot.audio.getSample (1, c.expected / 2), 0.25f, 0.02f);
        file.deleteFile();
    }
}

TEST_F (AudioLoading, AnImpulseLandsWhereTheRateRatioPutsIt)
{
    processor.prepareToPlay (44100.0, 512);
    auto impulse = constant (48000, 0.0f);
    impulse[4800] = 1.0f;
    const auto file = makeFile ("impulse.wav", 48000.0, { impulse });
    ASSERT_TRUE (processor.loadSourceFile (0, file, 0, 0).isNotEmpty());

    const auto& audio = processor.sourceSlots[0].audio;
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* data = audio.getReadPointer (channel);
        const auto peak = std::max_element (data, data + audio.getNumSamples(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        // 4800 x 44100 / 48000, plus the interpolator's fixed lag of two input samples.
        EXPECT_NEAR ((double) (peak - data), (4800.0 + 2.0) * 44100.0 / 48000.0, 0.5);
        EXPECT_GT (*peak, 0.9f);
    }
}

TEST_F (AudioLoading, RegionsAreClampedAndTheRequestIsKept)
{
    processor.prepareToPlay (44100.0, 512);
    std::vector<float> ramp (1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 2048.0f;
    const auto file = makeFile ("ramp.wav", 44100.0, { ramp });

    struct Case { juce::int64 start, len; int expectedLength; int expectedFirst; };
    const Case cases[] = {
        { 0, 0, 1000, 0 },
        { -100, 0, 1000, 0 },   // before the start reads from the first sample
        { 100, 200, 200, 100 },
        { 900, 500, 100, 900 }, // more than remains reads what remains
        { 0, -5, 1000, 0 },     // a length below 1 reads to the end
        { 999, 1, 1, 999 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " + " + juce::String (c.len));
        ASSERT_TRUE (processor.loadSourceFile (2, file, c.start, c.len).isNotEmpty());
        const auto& slot = processor.sourceSlots[2];
        EXPECT_EQ (slot.numSamples, c.expectedLength);
        EXPECT_NEAR (slot.audio.getSample (0, 0), (float) c.expectedFirst / 2048.0f, 1.0e-5f);
        EXPECT_EQ (slot.fileStart, c.start);
        EXPECT_EQ (slot.fileLength, c.len);
        EXPECT_EQ (processor.trimOut.load(), c.expectedLength);
    }

    for (const juce::int64 start : { juce::int64 (1000), juce::int64 (5000) })
    {
        occupySlotZero();
        EXPECT_TRUE (processor.loadSourceFile (0, file, start, 0).isEmpty()) << "start " << start;
        expectSlotZeroUntouched();
    }
}

TEST_F (AudioLoading, ChannelsAreDuplicatedKeptInOrderOrReducedToTwo)
{
    processor.prepareToPlay (44100.0, 512);
    struct Case { const char* name; std::vector<std::vector<float>> channels; float left, right; };
    const Case cases[] = {
        { "mono.wav", { constant (256, 0.3f) }, 0.3f, 0.3f },
        { "stereo.wav", { constant (256, 0.5f), constant (256, -0.25f) }, 0.5f, -0.25f },
        // Positive only: the framework's FLAC reader shifts negative integers,
        // which the undefined-behaviour sanitiser rejects.
        { "stereo.flac", { constant (256, 0.5f), constant (256, 0.125f) }, 0.5f, 0.125f },
        { "three.wav", { constant (256, 0.1f), constant (256, 0.2f), constant (256, 0.7f) }, 0.1f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (processor.loadSourceFile (3, makeFile (c.name, 44100.0, c.channels), 0, 0).isNotEmpty());
        const auto& audio = processor.sourceSlots[3].audio;
        ASSERT_EQ (audio.getNumChannels(), 2);
        EXPECT_NEAR (audio.getSample (0, 100), c.left, 1.0e-4f);
        EXPECT_NEAR (audio.getSample (1, 100), c.right, 1.0e-4f);
    }
}

TEST_F (AudioLoading, ASuccessfulLoadNamesAndSelectsTheSlot)
{
    processor.prepareToPlay (44100.0, 512);
    processor.activeSource = 0;
    processor.viewingPrint = true;
    processor.tailStart = 40;
    processor.swellDirty = false;
    processor.slotsChanged = false;
    const auto file = makeFile ("take.final.wav", 44100.0, { constant (300, 0.1f) });

    EXPECT_EQ (processor.loadSourceFile (5, file, 0, 0), file.getFullPathName());
    const auto& slot = processor.sourceSlots[5];
    EXPECT_EQ (slot.name, "take.final");
    EXPECT_EQ (slot.status, SlotStatus::loadedSource);
    EXPECT_EQ (slot.filePath, file.getFullPathName());
    EXPECT_EQ (processor.activeSource.load(), 5);
    EXPECT_FALSE (processor.viewingPrint.load());
    EXPECT_EQ (processor.trimIn.load(), 0);
    EXPECT_EQ (processor.trimOut.load(), 300);
    EXPECT_EQ (processor.tailStart.load(), -1);
    EXPECT_TRUE (processor.swellDirty.load());
    EXPECT_TRUE (processor.slotsChanged.load());
}

TEST_F (AudioLoading, BadFilesFailAndLeaveAnOccupiedSlotAsItWas)
{
    processor.prepareToPlay (44100.0, 512);

    const auto textFile = folder.getChildFile ("notes.wav");
    textFile.replaceWithText ("this is not audio at all, just some words in a file");
    const auto emptyFile = folder.getChildFile ("empty.wav");
    emptyFile.create();
    const auto noSamples = makeFile ("nosamples.wav", 44100.0, { std::vector<float>() });

    // A whole WAV cut in the middle of its data: the header claims more than is there.
    const auto whole = makeFile ("whole.wav", 44100.0, { constant (20000, 0.5f) });
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    const auto truncated = folder.getChildFile ("truncated.wav");
    truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);

    const auto otherExtension = folder.getChildFile ("clip.m4a");
    whole.copyFileTo (otherExtension);

    const juce::File cases[] = { textFile, emptyFile, noSamples, truncated, otherExtension,
                                 folder.getChildFile ("absent.wav"), folder /* a folder, not a file */ };
    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFileName());
        occupySlotZero();
        EXPECT_TRUE (processor.loadSourceFile (0, file, 0, 0).isEmpty());
        expectSlotZeroUntouched();
    }
}

TEST_F (AudioLoading, CraftedHeadersAreRefusedBeforeAnythingLargeIsAllocated)
{
    processor.prepareToPlay (44100.0, 512);
    struct Case { const char* name; juce::uint32 rate; juce::uint16 bits; juce::uint32 dataBytes; };
    const Case cases[] = {
        { "twogigaframes.wav", 44100, 8, 0x80000000u }, // 2^31 one-byte frames claimed, 64 present
        { "fivemegahertz.wav", 5000000, 16, 0x7ffffff0u },
        { "fivehundredhertz.wav", 500, 16, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto header = craftedWavHeader (c.rate, 1, c.bits, c.dataBytes);
        ASSERT_TRUE (file.replaceWithData (header.getData(), header.getSize()));
        occupySlotZero();
        EXPECT_TRUE (processor.loadSourceFile (0, file, 0, 0).isEmpty());
        expectSlotZeroUntouched();
    }
}

TEST_F (AudioLoading, SlotIndexesOutsideTheBankAreIgnored)
{
    const auto file = makeFile ("fine.wav", 44100.0, { constant (100, 0.1f) });
    for (const int index : { -1, 8, 1000 })
    {
        processor.slotsChanged = false;
        processor.swellDirty = false;
        EXPECT_TRUE (processor.loadSourceFile (index, file, 0, 0).isEmpty());
        EXPECT_FALSE (processor.slotsChanged.load());
        EXPECT_FALSE (processor.swellDirty.load());
    }
    for (const auto& slot : processor.sourceSlots)
        EXPECT_EQ (slot.status, SlotStatus::empty);
}
} // namespace
