/*
 * Brings raw parameter values into the range the rest of the program may use, and maps choice
 * indexes to beats and names. A table holds one rule per parameter id; clampMirrorValue finds the
 * row, stores the corrected value and reports which follow-up the change calls for. Non-finite
 * input is turned into ordinary numbers along the way. The index lookups clamp for themselves,
 * since some choice parameters are stored without a range.
 */
#include "TesselParameters.h"

#include <cmath>
#include <climits>

namespace tessel::params
{
namespace
{
bool isFinite (float x) noexcept { return std::isfinite (x); }

// non-finite -> fallback; below lo -> lo; above hi -> hi
float clampWithFallback (float x, float fallback, float lo, float hi) noexcept
{
    // Must come first: NaN fails both comparisons below and would otherwise come out as hi.
    if (! isFinite (x))
        return fallback;
    if (x < lo)
        return lo;
    return x < hi ? x : hi;
}

// Rounds before clamping, so 1.6 selects 2 and NaN, which rounds to 0, is still held within
// lo..hi.
float roundedIndex (float x, int lo, int hi) noexcept
{
    int v = roundToInt (x);
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return (float) v;
}

// The rows below fill these members by position, so their order is part of the table. Only bounded
// rows use the fallback, and only bounded and choiceClamped rows use lo and hi; editing those
// numbers on other rows changes nothing.
struct Rule
{
    const char* id;
    enum Kind { bounded, boolean, choiceClamped, choiceRaw } kind;
    float fallback, lo, hi;
    FollowUp followUp;
};

// One row per mirrored parameter. Unit rows fall back to their default when the
// value is not finite (damage, reveal, width and swell_level included, so a NaN
// never reaches the renders).
constexpr Rule rules[] = {
    { "mix",              Rule::bounded,       0.25f,  0.0f,   1.0f,     FollowUp::dirty },
    { "live_mode",        Rule::boolean,       0.0f,   0.0f,   1.0f,     FollowUp::liveRebuild },
    { "live_wet",         Rule::bounded,       1.0f,   0.0f,   1.5f,     FollowUp::none },
    { "live_dry",         Rule::bounded,       1.0f,   0.0f,   1.0f,     FollowUp::none },
    { "live_pitch_blend", Rule::bounded,       1.0f,   0.0f,   1.0f,     FollowUp::none },
    { "live_time",        Rule::choiceClamped, 0.0f,   0.0f,   7.0f,     FollowUp::changesSwell },
    { "live_feel",        Rule::choiceClamped, 0.0f,   0.0f,   2.0f,     FollowUp::changesSwell },
    { "live_shape",       Rule::bounded,       0.5f,   0.0f,   1.0f,     FollowUp::changesSwell },
    { "pitch_semis",      Rule::bounded,       0.0f,  -24.0f,  24.0f,    FollowUp::changesSwell },
    { "tail_type",        Rule::choiceRaw,     0.0f,   0.0f,   0.0f,     FollowUp::changesSwell },
    { "delay_flavor",     Rule::choiceRaw,     0.0f,   0.0f,   0.0f,     FollowUp::changesSwell },
    { "delay_sync",       Rule::boolean,       0.0f,   0.0f,   1.0f,     FollowUp::changesSwell },
    { "delay_division",   Rule::choiceRaw,     0.0f,   0.0f,   0.0f,     FollowUp::changesSwell },
    { "delay_blend",      Rule::bounded,       0.0f,   0.0f,   1.0f,     FollowUp::changesSwell },
    { "reverb_flavor",    Rule::choiceRaw,     0.0f,   0.0f,   0.0f,     FollowUp::changesSwell },
    { "reverb_blend",     Rule::bounded,       1.0f,   0.0f,   1.0f,     FollowUp::changesSwell },
    { "delay_swell_pos",  Rule::bounded,       0.5f,   0.0f,   1.0f,     FollowUp::changesSwell },
    { "delay_decay",      Rule::bounded,       0.4f,   0.0f,   1.0f,     FollowUp::changesSwell },
    { "delay_stereo",     Rule::choiceClamped, 0.0f,   0.0f,   3.0f,     FollowUp::changesSwell },
    { "pull",             Rule::bounded,       0.5f,   0.0f,   1.0f,     FollowUp::pullReshape },
    { "tail",             Rule::bounded,       0.35f,  0.0f,   1.0f,     FollowUp::changesSwell },
    { "ghost",            Rule::bounded,       0.0f,   0.0f,   1.0f,     FollowUp::changesSwell },
    { "damage",           Rule::bounded,       0.0f,   0.0f,   1.0f,     FollowUp::playback },
    { "reveal",           Rule::bounded,       1.0f,   0.0f,   1.0f,     FollowUp::playback },
    { "width",            Rule::bounded,       0.7f,   0.0f,   1.0f,     FollowUp::playback },
    { "ringout",          Rule::bounded,       0.35f,  0.0f,   1.0f,     FollowUp::changesSwell },
    { "swell_level",      Rule::bounded,       0.8f,   0.0f,   1.0f,     FollowUp::playback },
    { "out_hpf",          Rule::bounded,       20.0f,  20.0f,  2000.0f,  FollowUp::dirty },
    { "out_lpf",          Rule::bounded,       20000.0f, 200.0f, 20000.0f, FollowUp::dirty },
};
} // namespace

int roundToInt (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    // Done in double because INT_MAX has no exact float value, and the limit checks below depend
    // on an exact comparison.
    const double r = std::round ((double) value); // halves away from zero
    if (r >= (double) INT_MAX)
        return INT_MAX;
    if (r <= (double) INT_MIN)
        return INT_MIN;
    return (int) r;
}

// Returns false for an id without a row and then leaves stored and followUp as they were, so the
// caller must test the result before using them. For example, "out_lpf" at 100 is stored as 200,
// and NaN there as 20000.
bool clampMirrorValue (std::string_view id, float x, float& stored, FollowUp& followUp) noexcept
{
    for (const auto& rule : rules)
    {
        if (id != rule.id)
            continue;

        followUp = rule.followUp;
        // There is no default case: a new kind without its own case would return true with stored
        // unchanged.
        switch (rule.kind)
        {
            case Rule::bounded:       stored = clampWithFallback (x, rule.fallback, rule.lo, rule.hi); break;
            // NaN compares false and so reads as off; exactly 0.5 is off as well.
            case Rule::boolean:       stored = x > 0.5f ? 1.0f : 0.0f; break;
            case Rule::choiceClamped: stored = roundedIndex (x, (int) rule.lo, (int) rule.hi); break;
            // Keeps whatever whole number arrives, negative ones included, so code that reads
            // these choices has to handle numbers outside its list.
            case Rule::choiceRaw:     stored = (float) roundToInt (x); break;
        }
        return true;
    }
    return false;
}

// Takes no id, so a single wide range serves every knob passed in. Infinity gives 0 here, not the
// upper limit, because the finite check comes first.
float clampEngineKnobValue (float value) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;
    if (value < -24.0f)
        return -24.0f;
    return value < 20000.0f ? value : 20000.0f;
}

// The unit is a quarter note, matching the 60000 / bpm in tempo::syncedDelayTimeMs: index 3 is 1
// beat, 500 ms at 120 bpm, and index 5 is 0.75 beats, 375 ms.
double syncDivisionToBeats (int index) noexcept
{
    static constexpr double beats[] = { 4.0, 2.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25 };
    // "delay_division" is stored without a range, so this clamp is what keeps the table read in
    // bounds; 12 reads as the last entry.
    if (index < 0)
        index = 0;
    if (index > 8)
        index = 8;
    return beats[index];
}

// The order follows the curve numbers of swell::fadeCurve, so the two must change together. The
// returned text is static and must not be freed; -1 gives "Linear" and 9 gives "Equal Pwr".
const char* getFadeCurveName (int index) noexcept
{
    static constexpr const char* names[] = { "Linear", "Exp", "Log", "S-Curve", "Equal Pwr" };
    if (index < 0)
        index = 0;
    if (index > 4)
        index = 4;
    return names[index];
}
} // namespace tessel::params
