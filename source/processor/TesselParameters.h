#pragma once

#include <array>
#include <string_view>

// The host parameters: IDs, ranges and the rules that turn an incoming value
// into the value the processor keeps. Plain data, usable without a processor.
namespace tessel::params
{
inline constexpr int numParameters = 30;

// Host order of the parameter IDs.
inline constexpr std::array<const char*, numParameters> allIds {
    "output", "mix", "live_mode", "live_wet", "live_dry", "live_pitch_blend", "live_time",
    "live_feel", "live_shape", "pitch_semis", "tail_type", "delay_flavor", "delay_sync",
    "delay_division", "delay_blend", "reverb_flavor", "reverb_blend", "delay_swell_pos",
    "delay_decay", "delay_stereo", "pull", "tail", "ghost", "damage", "reveal", "width",
    "ringout", "swell_level", "out_hpf", "out_lpf"
};

// The 29 parameters the processor mirrors and listens to, in listener and
// push order ("output" has no mirror).
inline constexpr std::array<const char*, numParameters - 1> mirroredIds {
    "mix", "live_mode", "live_wet", "live_dry", "live_pitch_blend", "live_time", "live_feel",
    "live_shape", "pitch_semis", "tail_type", "delay_flavor", "delay_sync", "delay_division",
    "delay_blend", "reverb_flavor", "reverb_blend", "delay_swell_pos", "delay_decay",
    "delay_stereo", "pull", "tail", "ghost", "damage", "reveal", "width", "ringout",
    "swell_level", "out_hpf", "out_lpf"
};

// What a change of a mirrored parameter makes stale.
enum class FollowUp
{
    none,         // a gain of the live path, read every block
    dirty,        // only the preset becomes modified
    changesSwell, // the rendered swell (and, in live mode, the live response) is stale
    liveRebuild,  // live mode toggled: the render thread re-evaluates the live response
    pullReshape,  // reshape the existing swell, then dirty
    playback      // only how the swell is played or written, then dirty
};

struct MirrorRule
{
    FollowUp followUp = FollowUp::none;
};

// Clamps an incoming plain value the way the mirror stores it. Booleans come
// back as 0 or 1 and choices as their (rounded) index. Returns false for an
// ID that has no mirror.
bool clampMirrorValue (std::string_view id, float incoming, float& stored, FollowUp& followUp) noexcept;

// Rounds to nearest with halves away from zero, saturating at the int range.
int roundToInt (float value) noexcept;

// One clamp for engine knob values that are not host parameters: non-finite
// becomes 0, then -24..20000 (the engine applies the knob's real range).
float clampEngineKnobValue (float value) noexcept;

// Delay division beats ("1/1" .. "1/16"), index clamped to 0..8.
double syncDivisionToBeats (int index) noexcept;

// Names of the fade curves, index clamped to 0..4.
const char* getFadeCurveName (int index) noexcept;
} // namespace tessel::params
