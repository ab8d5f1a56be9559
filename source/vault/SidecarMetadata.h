#pragma once

#include "engines/EngineTypes.h"

#include <juce_core/juce_core.h>

// The small JSON file written beside every WAV the plug-in hands out: what the
// audio is and how it was made. Written for people and other tools; never
// read back.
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

struct Contents
{
    juce::String name;    // the WAV's name without extension
    juce::String created; // ISO 8601 with milliseconds and the local offset
    double sampleRate = 44100.0;
    int samples = 0;
    CaptureSnapshot capture;
    int trimIn = 0, trimOut = 0, tailStart = -1;
    bool reverse = false;
    bool landAtSource = false;
    double pitchSemitones = 0.0;
    int tailType = 0;
    int delayType = 0;
    DelayParameters delayKnobs;
    int reverbType = 0;
    ReverbParameters reverbKnobs;
};

// The object with its keys in their fixed order.
juce::var buildObject (const Contents& contents);

// Writes the object beside wavFile through a temporary file, replacing an
// older one; false when it could not be written.
bool writeBeside (const juce::File& wavFile, const juce::var& object);
} // namespace tessel::sidecar
