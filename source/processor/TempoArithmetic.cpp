/*
 * Converts tempo, bar and knob settings into seconds, milliseconds and sample counts, without
 * keeping any state. The tempo helpers return values above 1, which suits the functions that
 * divide by bpm without checking it. Sample counts are worked out in floating point and limited
 * before or during the conversion to int.
 */
#include "TempoArithmetic.h"

#include "TesselParameters.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tessel::tempo
{
int truncToInt (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    // Checked before the cast, because converting a double outside the int range is undefined
    // behaviour.
    if (value >= (double) INT_MAX)
        return INT_MAX;
    if (value <= (double) INT_MIN)
        return INT_MIN;
    return (int) value;
}

double swellTempo (double hostBpm, double capturedBpm) noexcept
{
    if (hostBpm > 1.0)
        return hostBpm;
    if (capturedBpm > 1.0)
        return capturedBpm;
    return 120.0;
}

double delaySyncTempo (double hostBpm) noexcept
{
    return hostBpm > 1.0 ? hostBpm : 120.0;
}

double quarterNotesPerBar (int numerator, int denominator) noexcept
{
    const double num = numerator > 0 ? numerator : 4;
    const double den = denominator > 0 ? denominator : 4;
    return num * 4.0 / den;
}

// Indexes 0 to 4 are fixed beat counts, while 5 to 7 are 1, 2 and 4 bars that follow the time
// signature. Index 6 with 3 beats per bar is 6 beats, 3 s at 120 bpm, and 4.5 s with feel 1.
double liveSwellSeconds (double bpm, double beatsPerBar, int index, int feel) noexcept
{
    static constexpr double beatsTable[] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
    double beats = 0.125;
    if (index >= 0)
    {
        beats = beatsTable[std::min (index, 7)];
        if (index >= 5)
            beats = beatsPerBar * (beats * 0.25);
    }
    const double factor = feel == 1 ? 1.5 : feel == 2 ? 2.0 / 3.0 : 1.0;
    return factor * beats * 60.0 / bpm;
}

int liveIRLengthSamples (double seconds, double sampleRate) noexcept
{
    const int lo = truncToInt (0.05 * sampleRate);
    const int hi = truncToInt (5.0 * sampleRate);
    const double n = std::trunc (seconds * sampleRate);
    if (! (n >= lo)) // also catches NaN
        return lo;
    return n > hi ? hi : (int) n;
}

// One bar of 4 beats at 120 bpm and 48 kHz is 4 * 0.5 * 48000 = 96000 samples.
int barLengthSamples (double bpm, double beatsPerBar, double swellLengthBars, double sampleRate) noexcept
{
    const double n = beatsPerBar * (60.0 / bpm) * swellLengthBars * sampleRate;
    return std::max (truncToInt (n), 1);
}

float syncedDelayTimeMs (double bpm, int divisionIndex) noexcept
{
    const float t = (float) (60000.0 / bpm * params::syncDivisionToBeats (divisionIndex));
    return std::clamp (t, 1.0f, 2000.0f);
}

int delayTailSamples (int delayFlavor, float feedbackKnob, float timeKnobMs, double sampleRate) noexcept
{
    if (delayFlavor == 0)
        return 0;
    // The ceiling of 0.95 keeps the logarithm below away from 0, which would divide by zero.
    const double fb = std::isfinite (feedbackKnob) ? std::clamp ((double) feedbackKnob, 0.0, 0.95) : 0.0;
    // Counts the repeats needed to fall 60 dB: feedback 0.5 loses about 6.02 dB each time, so
    // nearly 10 repeats. At 500 ms, with one more added, that makes about 5.48 s.
    const double repeats = fb < 0.05 ? 1.0 : 60.0 / (-20.0 * std::log10 (fb));
    const double time = std::isfinite (timeKnobMs) ? (double) timeKnobMs : 0.0;
    const double seconds = std::clamp ((repeats + 1.0) * time / 1000.0, 0.3, 10.0);
    return truncToInt (seconds * sampleRate);
}

int reverbTailSamples (int reverbFlavor, float decayKnob, float preDelayMs, double sampleRate) noexcept
{
    if (reverbFlavor == 0)
        return 0;
    const double decay = std::isfinite (decayKnob) ? std::clamp ((double) decayKnob, 0.0, 1.0) : 0.0;
    const double preDelay = std::isfinite (preDelayMs) ? (double) preDelayMs : 0.0;
    // Decay 0.5 with 20 ms of pre-delay gives 5.8 + 0.4 + 0.02 + 0.3 = 6.52 s.
    const double seconds = decay * 11.6 + 0.4 + preDelay * 0.001 + 0.3;
    return truncToInt (seconds * sampleRate);
}

int ringoutSamples (float ringout, double sampleRate) noexcept
{
    // Written as a negation so that NaN also returns 0 before it reaches the clamp.
    if (! (ringout > 0.001f))
        return 0;
    return truncToInt ((double) ((float) sampleRate * std::clamp (ringout, 0.0f, 1.0f) * 3.0f));
}
} // namespace tessel::tempo
