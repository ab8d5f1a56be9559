#pragma once

#include "DecodeBudget.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tessel
{
// Decodes a region of an audio file into stereo at targetRate, at most 60 s.
// Files are untrusted (a saved project loads them with no user action), so no
// framework reader parses them. The reader is chosen by the file's first bytes
// (a renamed file loads as what it is), by its extension only when those name
// no format: WAV and AIFF go through a reader of ours that
// looks only at the format and data chunks, FLAC and Ogg Vorbis through the
// system's reference decoders, MP3, .m4a and .caf through the media decoder
// after a check of their tables. Every decode runs on a budget of bytes,
// packets without audio and wall time, and memory grows only as decoded
// audio really arrives.
class AudioFileLoader
{
public:
    // Rates a real audio file can have; anything else is a corrupt header.
    static constexpr double minFileRate = 1000.0;
    static constexpr double maxFileRate = 384000.0;
    static constexpr double maxSeconds = 60.0;
    // More channels than any real recording has.
    static constexpr int maxChannels = 64;

    // Why a file was refused, when its decode was not stopped by the budget.
    enum class Failure
    {
        none,
        unreadable,          // the file could not be opened or read
        folder,              // the name is a folder's, a pipe's or a device's,
        pipe,                // refused before anything is read from it
        device,
        notAudio,            // its content is no format the loader reads
        notWhatItsNameSays,  // nor the format its name says
        damagedHeader,
        unsupportedEncoding, // a format it reads, an encoding or figures it does not
        noAudio,
        regionPastEnd        // the region asked for starts after the audio ends
    };

    // What a load did, for the status line and the tests.
    struct Report
    {
        bool loaded = false;
        // Why the decode stopped early, if it did.
        DecodeBudget::Stop stop = DecodeBudget::Stop::none;
        // Why the file was refused otherwise, and the encoding it names when
        // that is why.
        Failure failure = Failure::none;
        juce::String encoding;
        juce::String fileName;
        juce::int64 bytesRead = 0;
        // Packets (or frames) that went into the decoder: the work done.
        juce::int64 packetsDecoded = 0;
        juce::int64 framesDecoded = 0;
        // The region held more than 60 s; only its first 60 s are in result.
        bool cutAtLimit = false;
        // The file ended before its headers say it does, and before the region
        // asked for did: result holds what was there. framesHeld is where its
        // audio ended and framesClaimed where its headers claim it ends, in
        // the file's frames (-1 where unknown, also without an early end).
        bool endedEarly = false;
        juce::int64 framesHeld = -1, framesClaimed = -1;
        // The file as a whole, once its headers were read: its own rate and
        // channel count, and its length in frames when the container states
        // it exactly (-1 when only decoding to the end would tell).
        double fileRate = 0.0;
        int fileChannels = 0;
        juce::int64 fileFrames = -1;

        // The user's words for why a load failed; empty after a success.
        juce::String describeFailure() const;
        // The same naming the file: "name.wav": reason.
        juce::String describeFailureOfFile() const;
        // The user's words for a file that ended early ("the file ended early:
        // 0.1 s of its 75 s"); empty when it did not.
        juce::String describeEarlyEnd() const;
    };

    // Reads [start, start + len) of file (start < 0 reads from 0, len < 1 to the
    // end) into result as two channels at targetRate; a mono file fills both.
    // A file holding less than its header claims gives what it holds (the
    // report says so). On failure returns false and leaves result alone.
    // cutAtLimit, when given, is set when the region held more than 60 s.
    static bool load (const juce::File& file, juce::int64 start, juce::int64 len, double targetRate,
                      juce::AudioBuffer<float>& result, int& resultSamples, bool* cutAtLimit = nullptr);

    // The same with a report, on the given limits.
    static Report load (const juce::File& file, juce::int64 start, juce::int64 len, double targetRate,
                        juce::AudioBuffer<float>& result, int& resultSamples, const DecodeBudget::Limits& limits);
};
} // namespace tessel
