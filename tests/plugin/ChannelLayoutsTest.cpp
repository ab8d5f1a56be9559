// Files of three to eight channels give a slot their front left and front
// right, found by each format's own channel order: the same signal, with a
// silent front right and a loud centre, goes through every reader.
#include "HostileAudioFixtures.h"
#include "MediaFixture.h"
#include "TemporaryMusicFolder.h"
#include "readers/AudioFileLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
using namespace tessel::testing::hostile;
using tessel::testing::Speaker;

constexpr int rate = 48000;
constexpr int frames = rate;
constexpr double leftHz = 440.0, centreHz = 1000.0, otherHz = 1500.0;

// Front left a 440 Hz sine, front right silence, the centre a 1 kHz sine and
// every other channel a 1.5 kHz sine.
float signalFor (Speaker speaker, int i)
{
    const double t = (double) i / rate;
    switch (speaker)
    {
        case Speaker::frontLeft: return 0.5f * (float) std::sin (2.0 * M_PI * leftHz * t);
        case Speaker::frontRight: return 0.0f;
        case Speaker::frontCentre: return 0.5f * (float) std::sin (2.0 * M_PI * centreHz * t);
        case Speaker::other: break;
    }
    return 0.3f * (float) std::sin (2.0 * M_PI * otherHz * t);
}

std::vector<std::vector<float>> channelsInOrder (const std::vector<Speaker>& order)
{
    std::vector<std::vector<float>> channels;
    for (const auto speaker : order)
    {
        std::vector<float> samples ((size_t) frames);
        for (int i = 0; i < frames; ++i)
            samples[(size_t) i] = signalFor (speaker, i);
        channels.push_back (std::move (samples));
    }
    return channels;
}

// Interleaved 16-bit PCM, big- or little-endian.
juce::MemoryBlock interleaved16 (const std::vector<std::vector<float>>& channels, bool bigEndian)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (const auto& channel : channels)
        {
            const auto value = (short) std::lround (channel[(size_t) i] * 32767.0f);
            if (bigEndian)
                out.writeShortBigEndian (value);
            else
                out.writeShort (value);
        }
    return out.getMemoryBlock();
}

// The orders each format uses for n channels; F/R/C name the three speakers
// the test tells apart.
constexpr auto L = Speaker::frontLeft, R = Speaker::frontRight, C = Speaker::frontCentre, O = Speaker::other;

// WAV speaker masks: the channels follow the mask's bits (FL, FR, FC, LFE, BL, BR, ...).
const juce::uint32 waveMasks[9] = { 0, 0, 0, 0x7, 0x33, 0x37, 0x3f, 0x70f, 0x63f };
std::vector<Speaker> waveOrder (int n)
{
    std::vector<Speaker> order;
    for (int bit = 0; bit < 32; ++bit)
        if ((waveMasks[n] >> bit) & 1)
            order.push_back (bit == 0 ? L : bit == 1 ? R : bit == 2 ? C : O);
    return order;
}

// FLAC: L R C, FL FR BL BR, FL FR FC BL BR, FL FR FC LFE ...
std::vector<Speaker> flacOrder (int n)
{
    std::vector<Speaker> order { L, R };
    for (int c = 2; c < n; ++c)
        order.push_back (c == 2 && n != 4 ? C : O);
    return order;
}

// Vorbis: L C R for 3, 5, 6, 7 and 8 channels; FL FR BL BR for 4.
std::vector<Speaker> vorbisOrder (int n)
{
    if (n == 4)
        return { L, R, O, O };
    std::vector<Speaker> order { L, C, R };
    order.resize ((size_t) n, O);
    return order;
}

// AIFF-C channel layouts that begin with the centre (or with L C R), by tag.
struct TaggedOrder
{
    juce::uint32 tag;
    std::vector<Speaker> order;
};
TaggedOrder aiffLayout (int n)
{
    switch (n)
    {
        case 3: return { 114u << 16 | 3, { C, L, R } };                // MPEG 3.0 B
        case 4: return { 116u << 16 | 4, { C, L, R, O } };             // MPEG 4.0 B
        case 5: return { 119u << 16 | 5, { L, C, R, O, O } };          // MPEG 5.0 C
        case 6: return { 124u << 16 | 6, { C, L, R, O, O, O } };       // MPEG 5.1 D
        case 7: return { 142u << 16 | 7, { C, L, R, O, O, O, O } };    // AAC 6.1
        default: return { 127u << 16 | 8, { C, O, O, L, R, O, O, O } }; // MPEG 7.1 B: C Lc Rc L R ...
    }
}

juce::MemoryBlock channelLayoutChunk (juce::uint32 tag, juce::uint32 bitmap, const std::vector<juce::uint32>& labels)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian ((int) tag);
    out.writeIntBigEndian ((int) bitmap);
    out.writeIntBigEndian ((int) labels.size());
    for (const auto label : labels)
    {
        out.writeIntBigEndian ((int) label);
        out.writeRepeatedByte (0, 16); // flags and coordinates
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffWithLayout (const std::vector<Speaker>& order, const juce::MemoryBlock& layout)
{
    const auto channels = channelsInOrder (order);
    return aiffFile ({ { "COMM", aiffCommon ((int) order.size(), frames, 16, rate, "NONE") },
                       { "CHAN", layout },
                       { "SSND", aiffSoundData (interleaved16 (channels, true)) } },
                     -1, "AIFC");
}

bool writeWithFramework (juce::AudioFormat& format, const juce::File& file, const std::vector<Speaker>& order)
{
    const auto channels = channelsInOrder (order);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) order.size(), 16, {}, format.getFormatName().contains ("Ogg") ? 8 : 0));
    if (writer == nullptr)
        return false;
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), frames);
}

// The amplitude of the frequency's sine in samples [from, to).
double amplitudeAt (const float* samples, int from, int to, double hz)
{
    std::complex<double> sum;
    for (int i = from; i < to; ++i)
        sum += (double) samples[i] * std::polar (1.0, -2.0 * M_PI * hz * i / rate);
    return 2.0 * std::abs (sum) / (to - from);
}

double rms (const float* samples, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / (to - from));
}

class ChannelLayouts : public ::testing::Test
{
protected:
    // Loads file and checks that the slot's left is the front left and its
    // right the silent front right; lossy codecs get a little room.
    void expectFrontPair (const juce::File& file, bool lossy)
    {
        juce::AudioBuffer<float> audio;
        int numSamples = 0;
        const auto report = tessel::AudioFileLoader::load (file, 0, 0, rate, audio, numSamples, tessel::DecodeBudget::Limits());
        ASSERT_TRUE (report.loaded) << report.describeFailure();
        ASSERT_GT (numSamples, 3 * rate / 4);
        const int from = rate / 4, to = rate / 4 + rate / 2;
        const auto* left = audio.getReadPointer (0);
        const auto* right = audio.getReadPointer (1);
        EXPECT_NEAR (amplitudeAt (left, from, to, leftHz), 0.5, lossy ? 0.05 : 0.01) << "the front left is the slot's left";
        EXPECT_LT (amplitudeAt (left, from, to, centreHz), 0.01) << "no centre in the left";
        EXPECT_LT (amplitudeAt (left, from, to, otherHz), 0.01);
        EXPECT_LT (rms (right, from, to), lossy ? 0.01 : 0.001) << "the silent front right is the slot's right";
    }

    TemporaryMusicFolder temporaryMusic { "channel-layouts" };
    const juce::File& folder = temporaryMusic.folder();
};

TEST_F (ChannelLayouts, EveryReaderGivesTheFrontPairForThreeToEightChannels)
{
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat vorbis;
    for (int n = 3; n <= 8; ++n)
    {
        SCOPED_TRACE (juce::String (n) + " channels");
        auto fileFor = [&] (const char* extension) { return folder.getChildFile ("n" + juce::String (n) + extension); };

        const auto wave = fileFor (".wav");
        const auto waveChannels = channelsInOrder (waveOrder (n));
        const auto waveBytes = riffFile ({ { "fmt ", extensibleWavFormat (n, rate, 16, waveMasks[n]) },
                                           { "data", interleaved16 (waveChannels, false) } });
        ASSERT_TRUE (wave.replaceWithData (waveBytes.getData(), waveBytes.getSize()));

        const auto aiff = fileFor (".aif");
        const auto tagged = aiffLayout (n);
        const auto aiffBytes = aiffWithLayout (tagged.order, channelLayoutChunk (tagged.tag, 0, {}));
        ASSERT_TRUE (aiff.replaceWithData (aiffBytes.getData(), aiffBytes.getSize()));

        const auto flacFile = fileFor (".flac");
        ASSERT_TRUE (writeWithFramework (flac, flacFile, flacOrder (n)));
        const auto ogg = fileFor (".ogg");
        ASSERT_TRUE (writeWithFramework (vorbis, ogg, vorbisOrder (n)));

        // The media decoder's containers, in the layouts their encoders take.
        const auto caf = fileFor (".caf");
        ASSERT_TRUE (tessel::testing::writeEncodedChannels (caf, "caf", "pcm_s16le", rate, n, frames, signalFor));
        const auto alac = fileFor ("-alac.m4a");
        ASSERT_TRUE (tessel::testing::writeEncodedChannels (alac, "ipod", "alac", rate, n, frames, signalFor));

        for (const auto& [file, lossy] : { std::pair<juce::File, bool> { wave, false }, { aiff, false }, { flacFile, false },
                                           { ogg, true }, { caf, false }, { alac, false } })
        {
            SCOPED_TRACE (file.getFileName());
            expectFrontPair (file, lossy);
        }
    }
}

TEST_F (ChannelLayouts, LayoutsByDescriptionsAndBitmapsAndLossyMultichannelFiles)
{
    // An AIFF-C layout that labels each channel: centre (3), right (2), left (1).
    const auto described = folder.getChildFile ("described.aif");
    const auto describedBytes = aiffWithLayout ({ C, R, L }, channelLayoutChunk (0, 0, { 3, 2, 1 }));
    ASSERT_TRUE (described.replaceWithData (describedBytes.getData(), describedBytes.getSize()));
    expectFrontPair (described, false);

    // A layout given as a speaker bitmap (FR, FC, FL would be FL, FR, FC in the file).
    const auto bitmap = folder.getChildFile ("bitmap.aif");
    const auto bitmapBytes = aiffWithLayout ({ L, R, C }, channelLayoutChunk (1u << 16, 0x7, {}));
    ASSERT_TRUE (bitmap.replaceWithData (bitmapBytes.getData(), bitmapBytes.getSize()));
    expectFrontPair (bitmap, false);

    // AAC 5.1 stores the centre first; the decoder's layout says where each channel is.
    const auto aac = folder.getChildFile ("surround.m4a");
    ASSERT_TRUE (tessel::testing::writeEncodedChannels (aac, "ipod", "aac", rate, 6, frames, signalFor));
    expectFrontPair (aac, true);
}
} // namespace
