#pragma once

#include "vault/SidecarMetadata.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>

// What a vault slot holds.
enum class SlotStatus : int
{
    empty = 0,
    loadedSource = 1,
    print = 3,
    missingFile = 4
};

// A file as a slot last read it: its own rate and channel count, and its
// length in frames (-1 when its container does not state it). A session keeps
// them, so a file replaced since by another of the same name is noticed.
struct FileFacts
{
    double rate = 0.0; // 0: not known (a session saved without them)
    int channels = 0;
    juce::int64 frames = -1;

    bool isKnown() const noexcept { return rate > 0.0; }
    // Whether a file described by now is not the one these describe; facts
    // that are not known on either side differ in nothing.
    bool differFrom (const FileFacts& now) const noexcept
    {
        if (! isKnown() || ! now.isKnown())
            return false;
        return std::abs (rate - now.rate) > 0.5 || channels != now.channels
               || (frames >= 0 && now.frames >= 0 && frames != now.frames);
    }
};

// One vault slot: stereo audio and where it came from.
struct SlotRecord
{
    juce::AudioBuffer<float> audio;
    int numSamples = 0;
    juce::String name;
    SlotStatus status = SlotStatus::empty;
    double sampleRate = 44100.0;
    int routing = 0;          // the tail type a print was made with
    juce::String filePath;
    juce::int64 fileStart = 0; // region in the source file, in file samples
    juce::int64 fileLength = 0;
    FileFacts fileFacts;
    // A print's recipe: the settings of the render it was printed from (or,
    // restored from a session, what its own sidecar says); none when unknown.
    tessel::sidecar::Recipe recipe;
    bool hasRecipe = false;
    // A missing-file slot whose file is there but could not be read at the
    // restore (its drive too slow, its content damaged): why, in the user's
    // words ("\"take.wav\": its drive is too slow"). Empty when the file is
    // missing indeed.
    juce::String unreadReason;

    bool isInUse() const noexcept { return status != SlotStatus::empty; }

    // Empties the slot and frees its audio; the rate stays. Files on disk are
    // never touched.
    void clear()
    {
        audio.setSize (0, 0);
        numSamples = 0;
        name.clear();
        status = SlotStatus::empty;
        routing = 0;
        filePath.clear();
        fileStart = 0;
        fileLength = 0;
        fileFacts = {};
        recipe = {};
        hasRecipe = false;
        unreadReason.clear();
    }
};
