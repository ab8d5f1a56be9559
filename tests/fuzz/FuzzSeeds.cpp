// Writes the fuzz targets' seed corpora and the state dictionary:
//   TesselFuzzSeeds <folder>
// makes <folder>/state, <folder>/preset, <folder>/audio, <folder>/state.dict
// and <folder>/files (audio the state seeds' vaults point at, so a restore
// really decodes). Every seed is small and loads cleanly today.
#include "ContainerMutator.h"
#include "FuzzSupport.h"
#include "HostileAudioFixtures.h"
#include "MediaFixture.h"
#include "vault/PluginState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <set>

namespace
{
// Channel 0 carries 440 Hz, channel 1 carries 880 Hz and so on, so swapped or merged channels give
// different audio. The peak is 0.5 at any rate, which leaves headroom for lossy encoders, and the
// phase starts at zero in each channel.
juce::AudioBuffer<float> makeTone (int numChannels, int numSamples, double rate)
{
    juce::AudioBuffer<float> tone (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            tone.setSample (channel, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (channel + 1) * i / rate));
    return tone;
}

// Encodes the tone in memory with one of the framework's own writers. The result is empty when the
// format refuses this combination of rate, channels and bits.
juce::MemoryBlock encode (juce::AudioFormat& format, int numChannels, double rate, int bits, int numSamples)
{
    // The block must outlive the inner scope: the writer finishes the headers and the stream trims
    // the block to its real length only when they are destroyed, so reading it any earlier could
    // give an unfinished file.
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) numChannels, bits, {}, bits == 32 ? 0 : 4));
        // A writer that was created owns the stream and deletes it. When creation fails the stream
        // still belongs to this function, hence the delete by hand here and nowhere else.
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        const auto tone = makeTone (numChannels, numSamples, rate);
        writer->writeFromAudioSampleBuffer (tone, 0, numSamples);
    }
    return bytes;
}

// Creates the folder on demand, so callers can name a corpus folder that does not exist yet. A
// file of the same name from an earlier run is replaced.
bool writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    return folder.getChildFile (name).replaceWithData (data, size);
}

// The audio target's input: extension index, rate-and-region byte, then the file.
void writeAudioSeed (const juce::File& folder, const juce::String& name, uint8_t extension, uint8_t rateAndRegion,
                     const juce::MemoryBlock& file)
{
    // The two leading bytes must stay in this order, because the audio target takes byte 0 as the
    // extension and byte 1 as rate and region, and writes everything from byte 2 on to its input
    // file.
    juce::MemoryBlock seed;
    seed.append (&extension, 1);
    seed.append (&rateAndRegion, 1);
    seed.append (file.getData(), file.getSize());
    writeSeed (folder, name, seed.getData(), seed.getSize());
}

// Compressed audio made by the media libraries' own encoders, through a file
// the encoder writes; empty when this system's build lacks the encoder.
juce::MemoryBlock encodeMedia (const juce::File& folder, const char* name, const char* container,
                               const char* encoder, int rate, int numChannels, int numFrames, const char* options)
{
    // The name serves only for the time of the call. The file is deleted whether or not encoding
    // worked, so a partly written one does not stay behind, and a failure leaves the returned
    // block empty.
    const auto file = folder.getChildFile (name);
    juce::MemoryBlock bytes;
    if (tessel::testing::writeEncodedSine (file, container, encoder, rate, numChannels, numFrames, 440.0, 0.5f, options))
        file.loadFileAsData (bytes);
    file.deleteFile();
    return bytes;
}

// Walks objects and arrays to any depth and keeps property names only; plain values add nothing.
// The set drops names that repeat across presets and keeps them sorted, so the dictionary's order
// does not depend on the order of the calls.
void collectKeys (const juce::var& value, std::set<juce::String>& keys)
{
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
        {
            keys.insert (property.name.toString());
            collectKeys (property.value, keys);
        }
    else if (auto* array = value.getArray())
        for (const auto& item : *array)
            collectKeys (item, keys);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // A relative argument is resolved against the working directory, while an absolute one is
    // taken as it is, because getChildFile returns an absolute path unchanged.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.createDirectory();
    auto& processor = tessel::fuzz::preparedProcessor();

    // Audio: each reader's common shapes, a few hundred frames each.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto audio = out.getChildFile ("audio");
    writeAudioSeed (audio, "wav16-mono-44k", 0, 0, encode (wav, 1, 44100.0, 16, 300));
    // The second byte is the rate index plus 4 times the region index. Here 1 + 4 * 2 = 9: 9 % 4 =
    // 1 picks 48000 Hz, and 9 / 4 = 2 picks the region that starts at 0 and is 1000 long. The
    // factor must match the number of target rates in the audio target.
    writeAudioSeed (audio, "wav24-stereo-48k", 0, 1 + 4 * 2, encode (wav, 2, 48000.0, 24, 300));
    writeAudioSeed (audio, "wav32f-stereo-48k", 0, 1 + 4 * 1, encode (wav, 2, 48000.0, 32, 300));
    writeAudioSeed (audio, "wav8-mono-22k", 0, 3, encode (wav, 1, 22050.0, 8, 300));
    writeAudioSeed (audio, "aiff16-stereo-44k", 1, 1, encode (aiff, 2, 44100.0, 16, 300));
    writeAudioSeed (audio, "aiff24-mono-96k", 1, 2, encode (aiff, 1, 96000.0, 24, 300));
    writeAudioSeed (audio, "flac16-stereo-48k", 2, 1, encode (flac, 2, 48000.0, 16, 600));
    writeAudioSeed (audio, "flac24-mono-44k", 2, 0 + 4 * 2, encode (flac, 1, 44100.0, 24, 600));
    writeAudioSeed (audio, "ogg-stereo-44k", 3, 0, encode (ogg, 2, 44100.0, 16, 2000));
    writeAudioSeed (audio, "ogg-mono-22k", 3, 3 + 4 * 2, encode (ogg, 1, 22050.0, 16, 2000));
    writeAudioSeed (audio, "flac24-stereo-96k", 2, 2 + 4 * 1, encode (flac, 2, 96000.0, 24, 600));

    // Layouts the framework's writers do not make, built chunk by chunk.
    {
        using namespace tessel::testing::hostile;
        const auto pcm = pcm16 (2, 300, false);
        // The 64-bit sizes of an RF64 file, little-endian and in fixed order: RIFF size (left at
        // 0), data size, sample count, then a table length of 0, which makes 28 bytes.
        juce::MemoryOutputStream ds64;
        ds64.writeInt64 (0);
        ds64.writeInt64 ((juce::int64) pcm.getSize());
        ds64.writeInt64 (300);
        ds64.writeInt (0);
        // In RF64 a 32-bit size of 0xffffffff means that the real one is in ds64, so both the
        // outer chunk and data carry it, and ds64 comes before them both in use.
        writeAudioSeed (audio, "rf64-16-stereo", 0, 1, riffFile ({ { "ds64", ds64.getMemoryBlock() }, { "fmt ", wavFormat (1, 2, 48000, 16) },
                                                                  { "data", pcm, 0xffffffffll } }, 0xffffffffll, "RF64"));
        // Two channels of 24 bits take 6 bytes a frame, so the 900 zero bytes are 150 silent
        // frames.
        writeAudioSeed (audio, "wav-extensible-24", 0, 2, riffFile ({ { "fmt ", extensibleWavFormat (2, 44100, 24, 3) },
                                                                     { "data", juce::MemoryBlock (900, true) } }));
        // The block size of 8 gives each of the two channels a 4-byte slot for its 24 bits, so
        // 2400 bytes hold 300 frames. A reader that derived the frame size from the bit depth
        // would step by 6 and lose its place.
        writeAudioSeed (audio, "wav-24-in-4-byte-slots", 0, 1, riffFile ({ { "fmt ", wavFormat (1, 2, 44100, 24, 8) },
                                                                          { "data", juce::MemoryBlock (2400, true) } }));
        // Format tag 3 is floating point; 800 bytes of 8-byte samples make 100 mono frames.
        writeAudioSeed (audio, "wav-float64", 0, 0, riffFile ({ { "fmt ", wavFormat (3, 1, 44100, 64) }, { "data", juce::MemoryBlock (800, true) } }));
        juce::MemoryOutputStream cue;
        // A cue chunk is a count followed by 24 bytes for each point, so the count of 1 matches
        // the one zeroed point.
        cue.writeInt (1);
        cue.writeRepeatedByte (0, 24);
        // Both metadata chunks stand before the samples, so a reader has to step over them to
        // reach data.
        writeAudioSeed (audio, "wav-with-metadata", 0, 0, riffFile ({ { "fmt ", wavFormat (1, 2, 44100, 16) }, { "cue ", cue.getMemoryBlock() },
                                                                     { "LIST", juce::MemoryBlock (12, true) }, { "data", pcm } }));
        // The sowt type marks little-endian samples, the same byte order as WAV, which is why the
        // block made for the WAV seeds can be used again here.
        writeAudioSeed (audio, "aifc-sowt", 1, 0, aiffFile ({ { "COMM", aiffCommon (2, 300, 16, 44100.0, "sowt") },
                                                              { "SSND", aiffSoundData (pcm) } }, -1, "AIFC"));
        writeAudioSeed (audio, "aifc-fl32", 1, 1, aiffFile ({ { "COMM", aiffCommon (1, 200, 32, 48000.0, "fl32") },
                                                              { "SSND", aiffSoundData (juce::MemoryBlock (800, true)) } }, -1, "AIFC"));
        // The two zero bytes of MARK are a marker count of 0, and 300 bytes of 8-bit mono match
        // the 300 frames that COMM declares.
        writeAudioSeed (audio, "aiff-8-marks", 1, 0, aiffFile ({ { "COMM", aiffCommon (1, 300, 8, 22050.0) }, { "MARK", juce::MemoryBlock (2, true) },
                                                                 { "SSND", aiffSoundData (juce::MemoryBlock (300, true)) } }));
        // The shapes of the hostile-files findings, for the fuzzer to start from.
        writeAudioSeed (audio, "finding-fmt-divides", 0, 0, dividingFormatWav());
        writeAudioSeed (audio, "finding-cue-past-end", 0, 0, cueBeyondRiffEndWav());
        writeAudioSeed (audio, "finding-marks-past-end", 1, 0, markersBeyondFormEndAiff());
        writeAudioSeed (audio, "finding-ixml", 0, 0, xmlOverrunWav ("iXML"));
        writeAudioSeed (audio, "finding-cate", 1, 0, shortCategoryAiff());
        writeAudioSeed (audio, "finding-channels", 0, 0, manyChannelsMaskZeroWav());
        // From here the extension byte follows the container, 5 for .m4a and 6 for .caf. The
        // readers are chosen by extension, so a wrong index would send the bytes to another
        // parser.
        writeAudioSeed (audio, "finding-mp4-table", 5, 0, hugeSampleTableM4a());
        writeAudioSeed (audio, "finding-mp4-packets", 5, 0, undecodablePacketsM4a (20, 5));
        writeAudioSeed (audio, "finding-mp4-edit-list", 5, 0, editListMultipliedM4a (30000, 2500));
        writeAudioSeed (audio, "finding-mp4-stray-tables", 5, 0, withStrayEmptyTables (editListMultipliedM4a (30000, 2500)));
        writeAudioSeed (audio, "finding-caf-packets", 6, 0, cafWithPacketTable (1000000000ll, 4));
        writeAudioSeed (audio, "mp4-empty-fragments", 5, 0, emptyFragmentsM4a (1000));
    }

    // The media decoder's formats: every MPEG version, AAC and ALAC in .m4a, .caf.
    const auto work = out.getChildFile ("work");
    // Kept apart from the audio folder, since a fuzzer takes every file in a corpus folder as an
    // input and these have no leading selector bytes.
    work.createDirectory();
    // The name is used both for the temporary file and for the seed, so it must be unique. It has
    // no extension, so the container is given separately.
    struct MediaSeed { const char* name; uint8_t extension, rateAndRegion; const char* container; const char* encoder; int rate, channels, frames; const char* options; };
    // The sample rate decides the MPEG version of an MP3: 44100 Hz is MPEG-1, 22050 Hz MPEG-2 and
    // 8000 Hz MPEG-2.5. The fragment duration of 20000 microseconds is shorter than one AAC frame
    // (1024 / 44100 is about 23 ms), so fragments are cut about as finely as the frames allow.
    const MediaSeed mediaSeeds[] = {
        { "mp3-mpeg1-stereo-44k", 4, 1, "mp3", "libmp3lame", 44100, 2, 3000, nullptr },
        { "mp3-mpeg2-mono-22k", 4, 0 + 4 * 2, "mp3", "libmp3lame", 22050, 1, 3000, nullptr },
        { "mp3-mpeg25-mono-8k", 4, 3 + 4 * 1, "mp3", "libmp3lame", 8000, 1, 3000, nullptr },
        { "mp3-id3-tagged", 4, 0, "mp3", "libmp3lame", 44100, 1, 2000, "title=Tagged take" },
        { "m4a-aac-stereo-48k", 5, 1, "ipod", "aac", 48000, 2, 3000, nullptr },
        { "m4a-aac-mono-22k", 5, 3, "ipod", "aac", 22050, 1, 3000, "title=Tagged take" },
        { "m4a-aac-fragmented", 5, 0, "mp4", "aac", 44100, 2, 4000, "movflags=frag_keyframe+empty_moov" },
        { "m4a-aac-frame-fragments", 5, 1, "mp4", "aac", 44100, 1, 8000, "movflags=empty_moov:frag_duration=20000" },
        { "m4a-alac-mono-44k", 5, 2 + 4 * 2, "ipod", "alac", 44100, 1, 3000, nullptr },
        { "caf-pcm-mono-32k", 6, 0, "caf", "pcm_s16be", 32000, 1, 1000, nullptr },
        { "caf-alac-stereo-48k", 6, 1 + 4 * 1, "caf", "alac", 48000, 2, 2000, nullptr },
    };
    for (const auto& seed : mediaSeeds)
    {
        const auto bytes = encodeMedia (work, seed.name, seed.container, seed.encoder, seed.rate, seed.channels, seed.frames, seed.options);
        // Without this check a missing encoder would still produce a seed of just the two selector
        // bytes. It is reported and skipped, and the run goes on to succeed with a smaller corpus.
        if (bytes.getSize() > 0)
            writeAudioSeed (audio, seed.name, seed.extension, seed.rateAndRegion, bytes);
        else
            std::fprintf (stderr, "no %s seed: the %s encoder is missing\n", seed.name, seed.encoder);
    }
    work.deleteRecursively();

    // Files a state's vault points at.
    const auto files = out.getChildFile ("files");
    // Unlike the work folder this one stays after the run, because the vault seed refers to the
    // files in it.
    files.createDirectory();
    const auto take = files.getChildFile ("take.wav");
    const auto takeBytes = encode (wav, 2, 48000.0, 16, 2400);
    take.replaceWithData (takeBytes.getData(), takeBytes.getSize());
    const auto mono = files.getChildFile ("mono.flac");
    const auto monoBytes = encode (flac, 1, 44100.0, 16, 2400);
    mono.replaceWithData (monoBytes.getData(), monoBytes.getSize());
    const auto compressed = files.getChildFile ("take.mp3");
    // Written directly, since encodeMedia deletes its file after reading it.
    tessel::testing::writeEncodedSine (compressed, "mp3", "libmp3lame", 44100, 2, 4000, 440.0, 0.5f);

    // States: every built-in preset, then one with a filled vault.
    const auto state = out.getChildFile ("state");
    const auto preset = out.getChildFile ("preset");
    std::set<juce::String> keys;
    juce::MemoryBlock chunk;
    // Each preset gives two seeds: the chunk a host would store, for the state target, and a text
    // document, for the preset target.
    for (int i = 0; i < processor.getNumPresets(); ++i)
    {
        processor.loadPreset (i);
        processor.getStateInformation (chunk);
        writeSeed (state, "preset-" + juce::String (i), chunk.getData(), chunk.getSize());

        auto presetState = processor.buildState (false);
        // The object is shared by reference, so properties set through this pointer appear in
        // presetState. They have to be set before the keys are collected and the text is made, or
        // name and category would be missing from both.
        if (auto* object = presetState.getDynamicObject())
        {
            object->setProperty ("name", processor.getPresetName (i));
            object->setProperty ("category", processor.getPresetCategory (i));
        }
        collectKeys (presetState, keys);
        const auto text = tessel::state::toDocumentText (presetState);
        // The byte count leaves out the terminating null, so the seed ends with the last character
        // of the document.
        writeSeed (preset, "preset-" + juce::String (i), text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // The loop above leaves the last preset loaded, and the sources are added on top of it. The
    // three files differ in format, rate and channel count, and two of them use only part of their
    // audio.
    processor.loadSourceFile (0, take, -1, 0);
    processor.loadSourceFile (3, mono, 100, 1200);
    processor.loadSourceFile (5, compressed, 500, 2000);
    processor.getStateInformation (chunk);
    writeSeed (state, "vault", chunk.getData(), chunk.getSize());
    // Adds the names that appear only once the vault holds something, which the preset documents
    // may not show.
    collectKeys (tessel::state::parseDocument (chunk.getData(), chunk.getSize()), keys);

    // A preset saved by a text editor as UTF-16 with a byte-order mark.
    {
        const auto text = tessel::state::toDocumentText (processor.buildState (false));
        juce::MemoryOutputStream utf16;
        // The two flags ask for UTF-16 and for the byte-order mark; the null line ending leaves
        // the newlines as they are.
        utf16.writeText (text, true, true, nullptr);
        writeSeed (preset, "utf16-bom", utf16.getData(), utf16.getDataSize());
    }

    juce::String dictionary;
    // Each line is one quoted entry in the fuzzer's dictionary syntax. The inner escaped quotes
    // belong to the token, so a key named gain is inserted with its JSON quotes around it.
    for (const auto& key : keys)
        dictionary << "\"\\\"" << key << "\\\"\"\n";
    for (const char* token : { "true", "false", "null", "-1", "1e308", "0.5", "[]", "{}", "\\u00e9", "\\ud83c\\udfb8" })
        dictionary << "\"" << juce::String (token).replace ("\\", "\\\\") << "\"\n";
    out.getChildFile ("state.dict").replaceWithText (dictionary);

    // The audio target's dictionary: chunk and box names.
    juce::String audioDictionary;
    // Taking the names from the mutator keeps the dictionary in step with it when a name is added
    // there. Whole names matter because random byte edits would rarely spell four matching
    // letters.
    for (const auto* name : ContainerMutator::knownNames())
        audioDictionary << "\"" << name << "\"\n";
    for (const char* name : { "RIFF", "RF64", "WAVE", "FORM", "AIFF", "AIFC", "caff", "fLaC", "OggS", "ID3", "Xing", "Info", "LAME", "sowt", "fl32", "NONE" })
        audioDictionary << "\"" << name << "\"\n";
    out.getChildFile ("audio.dict").replaceWithText (audioDictionary);

    std::printf ("seeds written to %s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
