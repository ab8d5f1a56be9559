/*
 * Writes audio files and hand-built headers into a temporary folder, loads them with
 * loadSourceFile and inspects the source slot that results. A slot is filled at the processor's
 * rate, so tests that check lengths call prepareToPlay before they load. Refusals follow a set
 * order: occupySlotZero puts a known sound in place and clears the change flags, the load under
 * test must return an empty path, and expectSlotZeroUntouched then confirms that nothing moved.
 * The remaining tests compare lengths, levels, positions and tone frequencies with figures worked
 * out from the two rates.
 */
#include "MediaFixture.h"
#include "TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"
#include "readers/SlotResampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Writes channels (each a vector of samples) as an audio file of the format
// that the extension names.
void writeAudioFile (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels,
                     int bits = 24)
{
    // An extension not listed here is written as Ogg Vorbis, so a new format needs its own branch.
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

    // The output stream appends to a file that exists. Helpers reuse names such as occupant.wav,
    // so the old file has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, extension == ".ogg" ? 5 : 0));
    ASSERT_NE (writer, nullptr) << extension;
    // The writer owns the stream once it has been created. Releasing it only after the check means
    // the stream is still freed if no writer could be made, and is not freed twice if one was.
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    // The length comes from the first channel, so the others must be at least as long. An empty
    // first channel gives a file with a header and no frames. The writer completes the file when
    // it is destroyed on return.
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
}

std::vector<float> constant (int length, float value) { return std::vector<float> ((size_t) length, value); }

// A little-endian RIFF/WAVE header with whatever figures a crafted file claims.
juce::MemoryBlock craftedWavHeader (juce::uint32 rate, juce::uint16 channels, juce::uint16 bits, juce::uint32 dataBytes,
                                    int payloadBytes = 64)
{
    // The claimed data size and the bytes really written are separate arguments, so a tiny file
    // can claim gigabytes.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8 is 36, plus the
    // claimed data.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * channels * bits / 8));
    // Integer division, so one channel of 4 bits gives a frame of 0 bytes, while 1441 channels of
    // 32 bits give 5764.
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < payloadBytes; ++i)
        out.writeByte ((char) 0x40);
    return out.getMemoryBlock();
}

// A big-endian AIFF whose sound data chunk comes before its common chunk.
juce::MemoryBlock craftedAiffDataFirst (juce::uint16 channels, juce::uint16 bits, juce::uint32 frames)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // The form type, then the sound chunk with its header, two fields and 16 data bytes, then the
    // common chunk with its header: 62 bytes in all.
    out.writeIntBigEndian (4 + 8 + 8 + 16 + 8 + 18);
    out.write ("AIFF", 4);
    out.write ("SSND", 4);
    // The chunk size counts the offset and block size fields as well as the samples.
    out.writeIntBigEndian (8 + 16);
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    for (int i = 0; i < 16; ++i)
        out.writeByte ((char) 0x35);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);
    const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    // AIFF keeps the rate as a ten-byte extended float, which completes the 18 bytes of this
    // chunk: 2 + 4 + 2 + 10.
    out.write (rate44100, 10);
    return out.getMemoryBlock();
}

// A FLAC stream of nothing but its stream info block (42 bytes): no frames.
juce::MemoryBlock craftedFlacHeader (juce::uint32 rate, juce::uint64 totalSamples)
{
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    const unsigned char blockHeader[4] = { 0x80, 0, 0, 34 }; // last block, stream info, 34 bytes
    out.write (blockHeader, 4);
    out.writeShortBigEndian (4096);
    out.writeShortBigEndian (4096);
    for (int i = 0; i < 6; ++i)
        out.writeByte (0); // frame sizes unknown
    // The format packs these fields without byte boundaries and stores the channel count and bit
    // depth less one, so 0 means mono and 15 means 16 bits. The rate has 20 bits, which 1000000
    // still fits.
    const juce::uint64 packed = ((juce::uint64) rate << 44) | ((juce::uint64) 0 << 41) | ((juce::uint64) 15 << 36)
                                | (totalSamples & 0xfffffffffull); // mono, 16 bits
    // Most significant byte first, as FLAC requires. These 8 bytes bring the block to its 34: 4
    // for block sizes, 6 for frame sizes, 8 here and 16 for the checksum.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.writeByte ((char) ((packed >> shift) & 0xff));
    for (int i = 0; i < 16; ++i)
        out.writeByte (0); // no checksum
    return out.getMemoryBlock();
}

// The finite check is needed beside the bound, because a NaN compares false with everything and
// would slip through the comparison alone.
bool allFiniteWithin (const juce::AudioBuffer<float>& audio, int numSamples, float bound)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (audio.getSample (channel, i)) || std::abs (audio.getSample (channel, i)) > bound)
                return false;
    return true;
}

// Frequency of a steady tone from its rising zero crossings.
double measuredFrequency (const juce::AudioBuffer<float>& audio, int channel, int from, int to, double rate)
{
    // Counts whole periods between the first and the last rising crossing. Crossings at 100, 200
    // and 300 at 44.1 kHz give 2 * 44100 / 200 = 441 Hz.
    int first = -1, last = -1, crossings = 0;
    const auto* data = audio.getReadPointer (channel);
    // Starts at 1 at the earliest, since each step looks at the sample before it.
    for (int i = juce::jmax (from, 1); i < to; ++i)
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    // With fewer than two crossings there is no period to measure. The 0 returned then fails the
    // callers' comparisons instead of dividing by zero.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// GoogleTest builds the fixture anew for each test, so every test starts with a fresh folder and a
// fresh processor.
class AudioLoading : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.isDirectory()); }

    // Fills source slot 0 with a known occupant.
    void occupySlotZero()
    {
        // The file is written at the processor's current rate, so no resampling takes place: 500
        // frames stay 500 and the values stay exact.
        const auto path = processor.loadSourceFile (0, makeFile ("occupant.wav", processor.sampleRate.load(),
                                                                 { constant (500, 0.5f), constant (500, -0.5f) }),
                                                    0, 0);
        ASSERT_TRUE (path.isNotEmpty());
        // The load just made raises both flags, so they are cleared afterwards. If one is up
        // later, the load under test raised it.
        processor.slotsChanged = false;
        processor.swellDirty = false;
        // Values a load would not leave behind: a successful one sets the trim to 0 and the
        // length, and the tail start to -1. Any reset by a refused load therefore shows.
        processor.trimIn = 100;
        processor.trimOut = 200;
        processor.tailStart = 7;
    }

    // An assertion that fails while writing does not stop the caller; the path is returned anyway
    // and the load that follows fails.
    juce::File makeFile (const juce::String& name, double rate, const std::vector<std::vector<float>>& channels)
    {
        const auto file = folder.getChildFile (name);
        writeAudioFile (file, rate, channels);
        return file;
    }

    // Valid only after occupySlotZero. It covers the audio, the slot's name and status, the trim
    // points and the change flags, so a load that fails halfway is caught too.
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

    // Members are built in this order and destroyed in reverse, so the folder is there before the
    // processor is constructed and outlasts it.
    TemporaryMusicFolder temporaryMusic { "tessel-loading" };
    const juce::File& folder = temporaryMusic.folder();
    TesselProcessor processor;
};

// Expected lengths are frames times processor rate over file rate: 9600 at 48 kHz become 8820 at
// 44.1 kHz. The cap applies after that, so 90 s at 4 kHz would be 720000 frames at 8 kHz and stops
// at 480000.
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
        // Must come before the load, which converts to the rate in force at that moment.
        processor.prepareToPlay (c.processorRate, 512);
        const auto file = makeFile (c.name, c.fileRate, { constant (c.fileSamples, 0.25f) });
        ASSERT_EQ (processor.loadSourceFile (1, file, 0, 0), file.getFullPathName());

        const auto& slot = processor.sourceSlots[1];
        EXPECT_EQ (slot.numSamples, c.expected);
        EXPECT_EQ (slot.audio.getNumSamples(), c.expected);
        EXPECT_EQ (slot.audio.getNumChannels(), 2);
        EXPECT_EQ (slot.sampleRate, c.processorRate);
        // Read from the second channel of a mono file, so it also proves the duplication. The
        // middle of the slot is clear of edge effects, and the tolerance leaves room for lossy
        // coding.
        EXPECT_NEAR (slot.audio.getSample (1, c.expected / 2), 0.25f, 0.02f);
        file.deleteFile();
    }
}

TEST_F (AudioLoading, ARegionLongerThanASlotHoldsIsReportedCut)
{
    // Sixty seconds at the processor's 8 kHz is 480000 frames; one frame more
    // is cut, whatever the file's rate or format.
    struct Case { const char* name; double fileRate; int fileSamples; bool cut; };
    // One extra frame at 4 kHz is 480002 frames after conversion, and at 16 kHz 480000.5. The
    // latter counts as cut although the slot ends up with the same 480000 frames as an exact fit.
    const Case cases[] = {
        { "exact.wav", 8000.0, 60 * 8000, false },     { "over.wav", 8000.0, 60 * 8000 + 1, true },
        { "slowexact.wav", 4000.0, 60 * 4000, false }, { "slowover.wav", 4000.0, 60 * 4000 + 1, true },
        { "fastexact.wav", 16000.0, 60 * 16000, false }, { "fastover.wav", 16000.0, 60 * 16000 + 1, true },
        { "exact.flac", 8000.0, 60 * 8000, false },    { "over.flac", 8000.0, 60 * 8000 + 1, true },
        { "short.wav", 8000.0, 8000, false },
    };
    processor.prepareToPlay (8000.0, 512);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = makeFile (c.name, c.fileRate, { constant (c.fileSamples, 0.25f) });
        // Starts as the opposite of the expected answer, so a load that never writes the flag
        // fails the check.
        bool cut = ! c.cut;
        ASSERT_EQ (processor.loadSourceFile (1, file, 0, 0, nullptr, &cut), file.getFullPathName());
        EXPECT_EQ (cut, c.cut);
        EXPECT_EQ (processor.sourceSlots[1].numSamples, juce::jmin (60 * 8000, (int) (c.fileSamples * 8000.0 / c.fileRate)));
        file.deleteFile();
    }
}

// Length checks alone would miss a shift in time, so this one follows a single sample through the
// rate change.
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
        // Compares magnitudes, so a negative ripple larger than the impulse would be found as the
        // peak and then fail the check on its sign.
        const auto peak = std::max_element (data, data + audio.getNumSamples(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        // 4800 x 44100 / 48000, plus the interpolator's fixed lag of two input samples.
        EXPECT_NEAR ((double) (peak - data), (4800.0 + 2.0) * 44100.0 / 48000.0, 0.5);
        // Read with its sign, unlike the search: the impulse has to stay positive and keep nearly
        // all of its height.
        EXPECT_GT (*peak, 0.9f);
    }
}

TEST_F (AudioLoading, RegionsAreClampedAndTheRequestIsKept)
{
    processor.prepareToPlay (44100.0, 512);
    std::vector<float> ramp (1000);
    // Each sample encodes its own index in steps of 1 / 2048, so the first sample of a slot tells
    // where reading began: 900 / 2048 is about 0.4395.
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
        // The slot remembers the region as it was asked for, not as it was clamped: a start of
        // -100 stays -100 although reading began at 0.
        EXPECT_EQ (slot.fileStart, c.start);
        EXPECT_EQ (slot.fileLength, c.len);
        EXPECT_EQ (processor.trimOut.load(), c.expectedLength);
    }

    // 1000 is the first index past the 1000-sample file, so it pins the boundary; 5000 lies well
    // beyond it.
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
    // Each channel has its own level, so the result shows which ones were kept. Three channels
    // come out as 0.1 and 0.2; mixing in the third would raise them.
    const Case cases[] = {
        { "mono.wav", { constant (256, 0.3f) }, 0.3f, 0.3f },
        { "stereo.wav", { constant (256, 0.5f), constant (256, -0.25f) }, 0.5f, -0.25f },
        { "stereo.flac", { constant (256, 0.5f), constant (256, -0.125f) }, 0.5f, -0.125f },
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
    // Everything from here to the flags is set to a value the load has to change, so the checks
    // below cannot pass on leftovers.
    processor.activeSource = 0;
    processor.viewingPrint = true;
    processor.tailStart = 40;
    processor.swellDirty = false;
    processor.slotsChanged = false;
    const auto file = makeFile ("take.final.wav", 44100.0, { constant (300, 0.1f) });

    EXPECT_EQ (processor.loadSourceFile (5, file, 0, 0), file.getFullPathName());
    const auto& slot = processor.sourceSlots[5];
    // Just the last extension is dropped; the earlier dot belongs to the name.
    EXPECT_EQ (slot.name, "take.final");
    EXPECT_EQ (slot.status, SlotStatus::loadedSource);
    EXPECT_EQ (slot.filePath, file.getFullPathName());
    // Loading into a slot also selects it and leaves the print view.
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
    // A well-formed header with no frames, unlike the empty file, which has no header at all.
    const auto noSamples = makeFile ("nosamples.wav", 44100.0, { std::vector<float>() });

    const auto noiseMp3 = folder.getChildFile ("noise.mp3");
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (16);
    juce::MemoryOutputStream noise;
    for (int i = 0; i < 56; ++i)
        noise.writeByte ((char) random.nextInt (256));
    noiseMp3.replaceWithData (noise.getData(), noise.getDataSize());

    const juce::File cases[] = { textFile, emptyFile, noSamples, noiseMp3,
                                 folder.getChildFile ("absent.wav"), folder /* a folder, not a file */ };
    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFileName());
        // Filled again for each file, so damage done by one case does not show up under the name
        // of the next.
        occupySlotZero();
        EXPECT_TRUE (processor.loadSourceFile (0, file, 0, 0).isEmpty());
        expectSlotZeroUntouched();
    }
}

TEST_F (AudioLoading, ShortFilesGiveWhatTheyHold)
{
    processor.prepareToPlay (44100.0, 512);
    struct Case { const char* name; int frames; };
    const Case cases[] = { { "cut.wav", 20000 }, { "cut.aiff", 20000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A whole file cut in the middle of its data: the header claims more than is there.
        const auto whole = makeFile (juce::String ("whole-") + c.name, 44100.0, { constant (c.frames, 0.5f), constant (c.frames, -0.5f) });
        juce::MemoryBlock bytes;
        whole.loadFileAsData (bytes);
        const auto cut = folder.getChildFile (c.name);
        // The header is left as it was and still claims all 20000 frames.
        cut.replaceWithData (bytes.getData(), bytes.getSize() / 2 + 1); // ends inside a frame

        juce::String earlyEnd;
        // The two null arguments are the optional failure reason and cut flag, which this test
        // does not ask for.
        ASSERT_TRUE (processor.loadSourceFile (4, cut, 0, 0, nullptr, nullptr, &earlyEnd).isNotEmpty());
        EXPECT_TRUE (earlyEnd.startsWith ("the file ended early: ")) << "the loader's words come with the slot: " << earlyEnd;
        // The same string is passed again, so the load has to clear the message left by the
        // previous one.
        ASSERT_TRUE (processor.loadSourceFile (4, cut, 0, 100, nullptr, nullptr, &earlyEnd).isNotEmpty());
        EXPECT_TRUE (earlyEnd.isEmpty()) << "a region within what is there is whole";
        ASSERT_TRUE (processor.loadSourceFile (4, cut, 0, 0).isNotEmpty());
        const auto& slot = processor.sourceSlots[4];
        // A frame is two channels of 3 bytes. The whole size less the frames gives the header, and
        // what the cut file has beyond that is audio. With a 100-byte header, 120100 bytes are cut
        // to 60051, which leaves 59951 / 6 = 9991 frames.
        const int held = (int) ((bytes.getSize() / 2 + 1 - (bytes.getSize() - (size_t) c.frames * 6)) / 6);
        EXPECT_NEAR (slot.numSamples, held, 1) << "the header's figures give the data start";
        EXPECT_LT (slot.numSamples, c.frames * 6 / 10);
        // The slot has to end on real data; padding up to the claimed length would read 0 here.
        EXPECT_FLOAT_EQ (slot.audio.getSample (0, slot.numSamples - 1), 0.5f) << "no silence past the data";
        EXPECT_FLOAT_EQ (slot.audio.getSample (1, slot.numSamples - 1), -0.5f);

        // A region past what the file holds is an empty region.
        occupySlotZero();
        // Frame 19990 is inside the claimed length but past the roughly 10000 frames present, so
        // the refusal has to follow the data and not the header.
        EXPECT_TRUE (processor.loadSourceFile (0, cut, c.frames - 10, 0).isEmpty());
        expectSlotZeroUntouched();
    }

    // 2^31 one-byte frames claimed, 64 present: the 64 load, nothing large is made.
    const auto claimsTwoGiga = folder.getChildFile ("twogigaframes.wav");
    // 0x80000000 bytes of 8-bit mono is one frame per byte, a count that no longer fits a signed
    // 32-bit integer.
    const auto header = craftedWavHeader (44100, 1, 8, 0x80000000u);
    ASSERT_TRUE (claimsTwoGiga.replaceWithData (header.getData(), header.getSize()));
    ASSERT_TRUE (processor.loadSourceFile (4, claimsTwoGiga, 0, 0).isNotEmpty());
    EXPECT_EQ (processor.sourceSlots[4].numSamples, 64);
    EXPECT_EQ (processor.sourceSlots[4].audio.getNumSamples(), 64);
}

TEST_F (AudioLoading, CraftedHeadersAreRefusedBeforeAnythingLargeIsAllocated)
{
    processor.prepareToPlay (44100.0, 512);
    struct Case { const char* name; juce::MemoryBlock bytes; };
    // The rates are wrong at both ends, 5 MHz and 500 Hz, and the frame sizes as well, so a limit
    // on one side would not refuse them all.
    const Case cases[] = {
        { "fivemegahertz.wav", craftedWavHeader (5000000, 1, 16, 0x7ffffff0u) },
        { "fivehundredhertz.wav", craftedWavHeader (500, 1, 16, 64) },
        // A frame wider than the reader's chunk made it read no frame per pass, forever.
        { "widechannels.wav", craftedWavHeader (44100, 1441, 32, 1441 * 4 * 4, 1441 * 4 * 4) },
        { "manychannels.wav", craftedWavHeader (44100, 65, 16, 65 * 2 * 4, 65 * 2 * 4) },
        // Four-bit samples frame to zero bytes, which the reader divides by.
        { "fourbit.aiff", craftedAiffDataFirst (1, 4, 32) },
        { "fourbit.wav", craftedWavHeader (44100, 1, 4, 32) },
        // 42 bytes claiming 2^36 samples: at 1 MHz, and at a real rate with no frames.
        { "megahertz.flac", craftedFlacHeader (1000000, 1ull << 36) },
        { "noframes.flac", craftedFlacHeader (48000, 1ull << 36) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        // Asserted, because a file that could not be written would be refused too and make the
        // case pass for the wrong reason.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        occupySlotZero();
        EXPECT_TRUE (processor.loadSourceFile (0, file, 0, 0).isEmpty());
        expectSlotZeroUntouched();
    }
}

TEST_F (AudioLoading, HugeFloatSamplesComeOutFiniteAndBounded)
{
    std::vector<float> loud (4800);
    // Three samples up and four down, close to the largest float of about 3.4e38. An interpolator
    // that adds or scales such neighbours overflows to infinity unless they are limited first.
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i % 7 < 3 ? 3.0e38f : -3.0e38f);
    loud[100] = std::numeric_limits<float>::infinity();
    const auto file = folder.getChildFile ("loud.wav");
    // 32 bits are written as float, which can hold these values. The quiet second channel shows
    // that limiting the first leaves its neighbour alone.
    writeAudioFile (file, 48000.0, { loud, constant (4800, 0.25f) }, 32);

    const auto bound = tessel::resampling::maxSlotMagnitude;
    // At 44.1 kHz the file is resampled and at 48 kHz it is copied, so both paths have to bound
    // the samples.
    for (const double processorRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (processorRate);
        processor.prepareToPlay (processorRate, 512);
        ASSERT_TRUE (processor.loadSourceFile (0, file, 0, 0).isNotEmpty());
        const auto& slot = processor.sourceSlots[0];
        EXPECT_TRUE (allFiniteWithin (slot.audio, slot.numSamples, bound));
        EXPECT_GT (slot.audio.getMagnitude (0, 0, slot.numSamples), 1.0f) << "loud stays loud";
        EXPECT_NEAR (slot.audio.getSample (1, slot.numSamples / 2), 0.25f, 1.0e-3f);

        // The host changing rate converts the slot again.
        processor.prepareToPlay (processorRate * 2.0, 512);
        // The slot is the same object, converted in place, so its length is read anew here.
        EXPECT_TRUE (allFiniteWithin (slot.audio, slot.numSamples, bound));
    }
}

TEST_F (AudioLoading, CompressedFilesOfEveryMpegVersionAndContainerImport)
{
    processor.prepareToPlay (44100.0, 512);
    struct Case { const char* name; const char* container; const char* encoder; int rate; int channels; };
    const Case cases[] = {
        { "mpeg1.mp3", "mp3", "libmp3lame", 44100, 2 },
        { "mpeg2.mp3", "mp3", "libmp3lame", 22050, 1 },
        { "mpeg25.mp3", "mp3", "libmp3lame", 8000, 1 },
        { "aac.m4a", "ipod", "aac", 48000, 2 },
        { "alac.m4a", "ipod", "alac", 44100, 2 },
        { "pcm.caf", "caf", "pcm_s16be", 32000, 1 },
        { "alac.caf", "caf", "alac", 48000, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const int frames = c.rate * 2; // two seconds
        ASSERT_TRUE (tessel::testing::writeEncodedSine (file, c.container, c.encoder, c.rate, c.channels, frames, 440.0, 0.5f));

        ASSERT_EQ (processor.loadSourceFile (6, file, 0, 0), file.getFullPathName());
        const auto& slot = processor.sourceSlots[6];
        // Encoder delay and padding are trimmed by the containers' own records,
        // to within a frame of the codec.
        EXPECT_NEAR (slot.numSamples, 88200, 2400);
        EXPECT_TRUE (allFiniteWithin (slot.audio, slot.numSamples, 1.0f));
        // The third argument is a length, so this covers 0.5 s to 1.5 s, away from the codec's
        // edges. The frequency check takes an end position instead and covers the same stretch.
        EXPECT_NEAR (slot.audio.getMagnitude (1, 22050, 44100), 0.5f, 0.06f);
        EXPECT_NEAR (measuredFrequency (slot.audio, 0, 22050, 66150, 44100.0), 440.0, 2.0);

        // Regions follow the same rules as every other format.
        ASSERT_TRUE (processor.loadSourceFile (6, file, c.rate / 2, c.rate / 4).isNotEmpty());
        // The region is given in the file's own frames and the slot counts at 44.1 kHz. At 48 kHz
        // 12000 frames give 11025; at 22.05 kHz the quarter truncates to 5512 and gives 11024.
        EXPECT_EQ (slot.numSamples, (c.rate / 4) * 44100 / c.rate);
        EXPECT_EQ (slot.fileStart, c.rate / 2);
        occupySlotZero();
        EXPECT_TRUE (processor.loadSourceFile (0, file, (juce::int64) c.rate * 3, 0).isEmpty()) << "start past the end";
        expectSlotZeroUntouched();
    }
}

// 40 minutes of AAC in fragments of 100 ms, as a streaming recorder writes
// it: some 20,000 fragments of seven boxes each. It loads as any long file
// does: its first 60 s, or the region asked for.
TEST_F (AudioLoading, ALongFragmentedFileLoadsLikeAnyLongFile)
{
    processor.prepareToPlay (44100.0, 512);
    const auto file = folder.getChildFile ("fragmented.m4a");
    ASSERT_TRUE (tessel::testing::writeLongFragmentedAac (file, 44100, 2, 40 * 60, 100, 0.5f));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Counts the fragment boxes by their tag. This proves the fixture has the layout the test is
    // about, since an ordinary file would load without exercising it.
    int fragments = 0;
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        fragments += std::memcmp (static_cast<const char*> (bytes.getData()) + i, "moof", 4) == 0;
    ASSERT_GT (fragments, 20000) << "the fixture is written in fragments";

    // About 430.7 Hz: ten periods in every 1024 samples.
    const double tone = 44100.0 * 10.0 / 1024.0; // the fixture's frequency
    bool cut = false;
    juce::String reason;
    ASSERT_EQ (processor.loadSourceFile (3, file, 0, 0, &reason, &cut), file.getFullPathName()) << reason;
    const auto& slot = processor.sourceSlots[3];
    EXPECT_TRUE (cut);
    EXPECT_EQ (slot.numSamples, 60 * 44100);
    EXPECT_TRUE (allFiniteWithin (slot.audio, slot.numSamples, 1.0f));
    EXPECT_NEAR (slot.audio.getMagnitude (0, 44100, 44100 * 58), 0.5f, 0.06f);
    EXPECT_NEAR (measuredFrequency (slot.audio, 1, 44100, 44100 * 58, 44100.0), tone, 1.0);

    // A region 25 minutes in, as a host's clip or a session asks for it.
    const juce::int64 start = 25 * 60 * 44100;
    ASSERT_EQ (processor.loadSourceFile (3, file, start, 5 * 44100, &reason, &cut), file.getFullPathName()) << reason;
    // The flag speaks of the region asked for, not of the file. Five seconds fit in the slot, so
    // it has to go from true back to false.
    EXPECT_FALSE (cut);
    EXPECT_EQ (slot.numSamples, 5 * 44100);
    EXPECT_NEAR (slot.audio.getMagnitude (1, 4410, 44100 * 4), 0.5f, 0.06f);
    // Finding the same tone here shows that the region holds decoded audio and not silence or
    // debris from a bad seek.
    EXPECT_NEAR (measuredFrequency (slot.audio, 0, 4410, 44100 * 4, 44100.0), tone, 1.0);
}

TEST_F (AudioLoading, SlotIndexesOutsideTheBankAreIgnored)
{
    const auto file = makeFile ("fine.wav", 44100.0, { constant (100, 0.1f) });
    // Just below the bank, the first index past its eight slots, and far outside. The file itself
    // is good, so the index is the only ground for refusal.
    for (const int index : { -1, 8, 1000 })
    {
        processor.slotsChanged = false;
        processor.swellDirty = false;
        EXPECT_TRUE (processor.loadSourceFile (index, file, 0, 0).isEmpty());
        EXPECT_FALSE (processor.slotsChanged.load());
        EXPECT_FALSE (processor.swellDirty.load());
    }
    // No test step has filled a slot, so every one must still be empty; a write to a wrong slot
    // would show here.
    for (const auto& slot : processor.sourceSlots)
        EXPECT_EQ (slot.status, SlotStatus::empty);
}
} // namespace
