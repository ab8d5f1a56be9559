#pragma once

#include <string>
#include <string_view>
#include <vector>

// Engine type numbers equal the choice index of "delay_flavor" / "reverb_flavor";
// 0 means no engine.
namespace DelayType
{
constexpr int off = 0;
constexpr int tapeEcho = 1;
constexpr int pedalDigital = 2;
constexpr int magneticDrum = 3;
constexpr int tapeWitness = 4;
constexpr int coldRack = 5;
constexpr int vaultDelay = 6;
constexpr int count = 6; // highest valid type
} // namespace DelayType

namespace ReverbType
{
constexpr int off = 0;
constexpr int velvetHall = 1;
constexpr int modernSpace = 2;
constexpr int shimmerVerb = 3;
constexpr int plateVerb = 4;
constexpr int springVerb = 5;
constexpr int count = 5; // highest valid type
} // namespace ReverbType

// Every engine is prepared at this rate on construction, so none is ever unprepared.
constexpr double kDefaultEngineSampleRate = 44100.0;

constexpr int kDelayKnobCount = 8;
constexpr int kReverbKnobCount = 10;

// One knob of an engine type, in the knob's own unit (ms for "Time" and
// "PreDly", dB for "Output", otherwise a 0..1 amount). An empty name marks a
// padding entry.
struct EngineParameterSpec
{
    std::string name;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
};

using EngineParameterSpecList = std::vector<EngineParameterSpec>;

// Raw knob values in the order of the type's knob list; engines clamp them.
struct DelayParameters
{
    float values[kDelayKnobCount] {};

    float& operator[] (int index) { return values[index]; }
    float operator[] (int index) const { return values[index]; }
    const float* data() const { return values; }
};

struct ReverbParameters
{
    float values[kReverbKnobCount] {};

    float& operator[] (int index) { return values[index]; }
    float operator[] (int index) const { return values[index]; }
    const float* data() const { return values; }
};

// Always exactly 8 (delay) or 10 (reverb) entries; unknown types give padding
// entries (empty name, range 0..1, default 0).
EngineParameterSpecList getDelayParameterSpecs (int type);
EngineParameterSpecList getReverbParameterSpecs (int type);

// Id strings stored in presets, state and sidecars; "off" for anything unknown.
std::string getDelayTypeId (int type);
std::string getReverbTypeId (int type);

// Choice texts of the flavour parameters; "Off" for anything unknown.
std::string getDelayDisplayName (int type);
std::string getReverbDisplayName (int type);

// Index of a knob in a knob list, -1 when absent. Padding entries never match.
int findKnobIndex (const EngineParameterSpecList& knobList, std::string_view name, bool ignoreCase = false);

// Records holding every knob at its default (padding entries give 0).
DelayParameters makeDefaultDelayParameters (int type);
ReverbParameters makeDefaultReverbParameters (int type);

// Non-finite knob values take the knob's default; finite ones are left for the
// engine to clamp. Works from static tables, so it allocates nothing.
DelayParameters sanitiseDelayParameters (int type, const DelayParameters& raw);
ReverbParameters sanitiseReverbParameters (int type, const ReverbParameters& raw);

// The same rule against any knob list (values has knobList.size() entries).
void sanitiseKnobValues (float* values, const EngineParameterSpecList& knobList);
