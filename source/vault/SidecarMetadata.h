#pragma once

#include "engines/EngineTypes.h"

#include <juce_core/juce_core.h>

// The small JSON file written beside every WAV the plug-in hands out: what the
// audio is and how it was made. Written for people and other tools; a print
// restored from a session reads its recipe back from it.
namespace tessel::sidecar
{
struct CaptureSnapshot
{
    int mode = 0;
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double ppqStart = 0.0, ppqEnd = 0.0;
    bool locatorLocked = false;
};

// The settings that made a piece of audio: the source region it came from,
// its transposition, tail type and engines. A swell keeps the recipe of the
// render that made it, so a file written later says what its audio is, not
// what the controls say by then.
struct Recipe
{
    int trimIn = 0, trimOut = 0, tailStart = -1;
    bool landAtSource = false;
    double pitchSemitones = 0.0;
    int tailType = 0;
    int delayType = 0;
    DelayParameters delayKnobs;
    int reverbType = 0;
    ReverbParameters reverbKnobs;

    bool operator== (const Recipe& other) const noexcept;
    bool operator!= (const Recipe& other) const noexcept { return ! (*this == other); }
};

struct Contents
{
    juce::String name;    // the WAV's name without extension
    juce::String created; // ISO 8601 with milliseconds and the local offset
    double sampleRate = 44100.0;
    int samples = 0;
    CaptureSnapshot capture;
    bool reverse = false;
    Recipe recipe;
};

// The object with its keys in their fixed order.
juce::var buildObject (const Contents& contents);

// Writes the object beside wavFile through a temporary file, replacing an
// older one; false when it could not be written.
bool writeBeside (const juce::File& wavFile, const juce::var& object);

// The sidecar beside wavFile read back into a recipe (a print restored from a
// session knows what made it only from there). It describes that WAV only
// when it names it ("name") and counts its frames ("samples" equal to
// wavFrames): a sidecar copied from another print, or left beside a file
// written over since, is refused. The file is untrusted: one larger than
// maxReadBytes, not a JSON object, or without an "edit" object is refused;
// unknown ids read as Off and knobs missing or out of range take the engine's
// default or are clamped into its range.
inline constexpr juce::int64 maxReadBytes = 64 * 1024;
bool readRecipeBeside (const juce::File& wavFile, juce::int64 wavFrames, Recipe& recipe);
} // namespace tessel::sidecar
