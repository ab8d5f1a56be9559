// Measures what loading one hostile input costs, for before-and-after
// figures (run each under /usr/bin/time -v for the peak memory):
//
//   TesselLoadProbe make <folder>         writes the inputs of the hostile-files findings
//   TesselLoadProbe load <file> [rate]    decodes one file as an import does
//   TesselLoadProbe region <file> <start s> <length s>
//                                         decodes a region of it, as a restore or a host clip asks
//   TesselLoadProbe longmp3 <file> <minutes>
//                                         writes a mono MP3 of a 440 Hz sine of that length
//   TesselLoadProbe longm4a <file> <minutes> <fragment ms>
//                                         writes stereo AAC of that length in fragments of that
//                                         duration (0: not fragmented)
//   TesselLoadProbe quickm4a <file> <minutes> <fragment ms>
//                                         the same in a moment: a few frames encoded, then repeated
//   TesselLoadProbe import <file>         imports it through the window (under Xvfb where there
//                                         is no display) and prints the status line it shows
//   TesselLoadProbe restore <file>        imports it, saves the session, restores it in a new instance
//   TesselLoadProbe presets <music>       builds the preset list from <music>/Tessel/Presets, then rescans
//
// Each prints what happened and the wall time it took. Not a test.
#include "HostileAudioFixtures.h"
#include "MediaFixture.h"
#include "editor/TesselEditor.h"
#include "platform/KnownFolders.h"
#include "processor/TesselProcessor.h"
#include "readers/AudioFileLoader.h"
#include "readers/MediaContainerCheck.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// The process's peak address space: what it asked for, even where the system
// has not yet backed it with memory (a large zeroed allocation).
juce::String peakAddressSpace()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("VmPeak:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return "unknown";
}

bool write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::File writeWav (const juce::File& file)
{
    using namespace tessel::testing::hostile;
    write (file, riffFile ({ { "fmt ", wavFormat (1, 2, 44100, 16) }, { "data", pcm16 (2, 44100, false) } }));
    return file;
}

int make (const juce::File& folder)
{
    using namespace tessel::testing::hostile;
    folder.createDirectory();
    write (folder.getChildFile ("f1-dividing.wav"), dividingFormatWav());
    write (folder.getChildFile ("f2a-cue-points.wav"), cueBeyondRiffEndWav());
    write (folder.getChildFile ("f2b-cue-length.wav"), hugeCueLengthWav());
    write (folder.getChildFile ("f2c-markers.aiff"), markersBeyondFormEndAiff());
    write (folder.getChildFile ("f3a-ixml.wav"), xmlOverrunWav ("iXML"));
    write (folder.getChildFile ("f3b-axml.wav"), xmlOverrunWav ("axml"));
    write (folder.getChildFile ("f3c-cate.aiff"), shortCategoryAiff());
    write (folder.getChildFile ("f4-channels.wav"), manyChannelsMaskZeroWav());
    write (folder.getChildFile ("f5a-table.m4a"), hugeSampleTableM4a());
    write (folder.getChildFile ("f5b-table.mp3"), hugeSampleTableM4a());
    write (folder.getChildFile ("f5c-table.caf"), hugeSampleTableM4a());
    write (folder.getChildFile ("f6-chunks.m4a"), repeatedChunksM4a());
    write (folder.getChildFile ("f10a-edits.m4a"), editListMultipliedM4a (30000, 2500));
    write (folder.getChildFile ("f10b-edits.m4a"), editListMultipliedM4a (1000000, 300));
    // As many empty movie fragments as the container check lets through, and one more.
    {
        const auto edge = (int) ((tessel::MediaContainerCheck::maxIndexEntries - 100) / tessel::MediaContainerCheck::entriesPerFragment);
        write (folder.getChildFile ("f12a-fragments-at-the-edge.m4a"), emptyFragmentsM4a (edge));
        write (folder.getChildFile ("f12b-fragments-past-the-edge.m4a"), emptyFragmentsM4a (edge + 1));
    }

    // 100,000 ID3 text frames before a short MP3: the demuxer's dictionary
    // of tags is searched through for each one it adds.
    {
        juce::MemoryOutputStream frames;
        for (int i = 0; i < 100000; ++i)
        {
            frames.write ("TXXX", 4);
            frames.writeIntBigEndian (11);
            frames.writeShort (0);
            frames.writeByte (0);
            frames.write (("d" + juce::String (i).paddedLeft ('0', 7)).toRawUTF8(), 8);
            frames.writeByte (0);
            frames.writeByte ('v');
        }
        const auto size = (int) frames.getDataSize();
        juce::MemoryOutputStream tagged;
        tagged.write ("ID3\x03\x00\x00", 6);
        for (const int shift : { 21, 14, 7, 0 })
            tagged.writeByte ((char) ((size >> shift) & 0x7f));
        tagged << frames.getMemoryBlock();
        const auto audio = folder.getChildFile ("f11-audio.mp3");
        tessel::testing::writeEncodedSine (audio, "mp3", "libmp3lame", 44100, 1, 44100, 440.0, 0.5f);
        juce::MemoryBlock audioBytes;
        audio.loadFileAsData (audioBytes);
        tagged << audioBytes;
        write (folder.getChildFile ("f11-id3-frames.mp3"), tagged.getMemoryBlock());
    }

    for (const auto& [name, tail] : { std::pair<const char*, juce::int64> { "f7a-tail-512m.mp3", (juce::int64) 512 << 20 },
                                      std::pair<const char*, juce::int64> { "f7b-tail-4g.mp3", (juce::int64) 4 << 30 } })
    {
        const auto file = folder.getChildFile (name);
        tessel::testing::writeEncodedSine (file, "mp3", "libmp3lame", 44100, 2, 44100 / 3, 440.0, 0.5f);
        extendWithZeros (file, file.getSize() + tail);
    }

    // Sources whose names hold a tab, a line feed, an escape, 0x01, or a Latin-1 byte.
    const auto paths = folder.getChildFile ("f8");
    paths.createDirectory();
    for (const char* raw : { "tab\there.wav", "line\nfeed.wav", "esc\x1b.wav", "one\x01.wav", "caf\xe9.wav" })
        writeWav (juce::File (paths.getFullPathName() + "/" + juce::String (juce::CharPointer_UTF8 (raw), juce::CharPointer_UTF8 (raw + std::strlen (raw)))));

    const auto presets = folder.getChildFile ("f9-music").getChildFile ("Tessel").getChildFile ("Presets");
    presets.createDirectory();
    presets.getChildFile ("Heavy.json").replaceWithText (oversizedPresetText (4000000));

    std::printf ("inputs written to %s\n", folder.getFullPathName().toRawUTF8());
    return 0;
}

int load (const juce::File& file, double rate)
{
    juce::AudioBuffer<float> audio;
    int numSamples = 0;
    const auto start = Clock::now();
    const bool loaded = tessel::AudioFileLoader::load (file, 0, 0, rate, audio, numSamples);
    std::printf ("%s: %s, %d samples, %.3f s, peak address space %s\n", file.getFileName().toRawUTF8(),
                 loaded ? "loaded" : "refused", numSamples, secondsSince (start), peakAddressSpace().toRawUTF8());
    return 0;
}

int region (const juce::File& file, double startSeconds, double seconds)
{
    juce::AudioBuffer<float> audio;
    int numSamples = 0;
    const auto started = Clock::now();
    const auto report = tessel::AudioFileLoader::load (file, (juce::int64) (startSeconds * 44100.0), (juce::int64) (seconds * 44100.0),
                                                       44100.0, audio, numSamples, tessel::DecodeBudget::Limits());
    std::printf ("%s: %s, %d samples, %lld packets decoded, %lld bytes read, %.3f s%s%s\n", file.getFileName().toRawUTF8(),
                 report.loaded ? "loaded" : "refused", numSamples, (long long) report.packetsDecoded, (long long) report.bytesRead,
                 secondsSince (started), report.loaded ? "" : ": ", report.describeFailure().toRawUTF8());
    return 0;
}

int longMp3 (const juce::File& file, double minutes)
{
    const auto frames = (int) (minutes * 60.0 * 44100.0);
    const bool written = tessel::testing::writeEncodedSine (file, "mp3", "libmp3lame", 44100, 1, frames, 440.0, 0.5f);
    std::printf ("%s %s\n", file.getFullPathName().toRawUTF8(), written ? "written" : "not written");
    return written ? 0 : 1;
}

int longM4a (const juce::File& file, double minutes, int fragmentMs)
{
    const auto frames = (int) (minutes * 60.0 * 44100.0);
    const auto options = fragmentMs > 0 ? "movflags=empty_moov:frag_duration=" + juce::String (fragmentMs * 1000) : juce::String();
    const bool written = tessel::testing::writeEncodedSine (file, "mp4", "aac", 44100, 2, frames, 440.0, 0.5f,
                                                            options.isEmpty() ? nullptr : options.toRawUTF8());
    std::printf ("%s %s\n", file.getFullPathName().toRawUTF8(), written ? "written" : "not written");
    return written ? 0 : 1;
}

int quickM4a (const juce::File& file, double minutes, int fragmentMs)
{
    const bool written = tessel::testing::writeLongFragmentedAac (file, 44100, 2, minutes * 60.0, fragmentMs, 0.5f);
    std::printf ("%s %s\n", file.getFullPathName().toRawUTF8(), written ? "written" : "not written");
    return written ? 0 : 1;
}

// The window's own road: Import into source slot 1, then the status line once
// the render thread has reported back.
int import (const juce::File& file)
{
    const auto music = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessel-probe-music", {}, false);
    music.createDirectory();
    tessel::platform::setMusicFolderOverride (music);
    {
        TesselProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        TesselEditor editor (processor);
        const auto start = Clock::now();
        editor.importFiles ({ file.getFullPathName() }, 0);
        while (editor.statusLine.getText() == "Importing..." && secondsSince (start) < 120.0)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        const auto& slot = processor.sourceSlots[0];
        std::printf ("%s: \"%s\" (%d samples in slot 1, RMS %.3f / %.3f, %.3f s)\n", file.getFileName().toRawUTF8(),
                     editor.statusLine.getText().toRawUTF8(), slot.numSamples,
                     slot.numSamples > 0 ? slot.audio.getRMSLevel (0, 0, slot.numSamples) : 0.0f,
                     slot.numSamples > 0 ? slot.audio.getRMSLevel (1, 0, slot.numSamples) : 0.0f, secondsSince (start));
    }
    music.deleteRecursively();
    return 0;
}

int restore (const juce::File& file)
{
    juce::MemoryBlock session;
    {
        TesselProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        if (processor.loadSourceFile (0, file, 0, 0).isEmpty())
        {
            std::printf ("import failed\n");
            return 1;
        }
        processor.getStateInformation (session);
    }
    TesselProcessor reopened;
    reopened.prepareToPlay (44100.0, 512);
    const auto start = Clock::now();
    reopened.setStateInformation (session.getData(), (int) session.getSize());
    while (! reopened.vaultRestored.load() && secondsSince (start) < 60.0)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    const auto status = (int) reopened.sourceSlots[0].status;
    std::printf ("restored slot status %d (%s), %.3f s\n", status,
                 status == 1 ? "loaded" : status == 4 ? "missing" : "other", secondsSince (start));
    return 0;
}

int presets (const juce::File& music)
{
    tessel::platform::setMusicFolderOverride (music);
    const auto start = Clock::now();
    TesselProcessor processor;
    for (int i = 0; i < 3; ++i)
        processor.rescanUserPresets();
    std::printf ("%d presets listed, %.3f s for the list and three rescans\n", processor.getNumPresets(), secondsSince (start));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::String mode = argc > 1 ? argv[1] : "";
    const auto argument = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File();
    if (mode == "make" && argc > 2)
        return make (argument);
    if (mode == "load" && argc > 2)
        return load (argument, argc > 3 ? juce::String (argv[3]).getDoubleValue() : 44100.0);
    if (mode == "region" && argc > 4)
        return region (argument, juce::String (argv[3]).getDoubleValue(), juce::String (argv[4]).getDoubleValue());
    if (mode == "longmp3" && argc > 3)
        return longMp3 (argument, juce::String (argv[3]).getDoubleValue());
    if (mode == "longm4a" && argc > 4)
        return longM4a (argument, juce::String (argv[3]).getDoubleValue(), juce::String (argv[4]).getIntValue());
    if (mode == "quickm4a" && argc > 4)
        return quickM4a (argument, juce::String (argv[3]).getDoubleValue(), juce::String (argv[4]).getIntValue());
    if (mode == "import" && argc > 2)
        return import (argument);
    if (mode == "restore" && argc > 2)
        return restore (argument);
    if (mode == "presets" && argc > 2)
        return presets (argument);
    std::fprintf (stderr, "usage: %s make|load|region|longmp3|longm4a|quickm4a|import|restore|presets <path> [...]\n", argv[0]);
    return 2;
}
