/*
 * Checks the tempo calculations against values worked out by hand: note and bar lengths in
 * seconds, samples or milliseconds, and the tail lengths of effects. The tests share no state and
 * run in any order. Many inputs lie outside the normal range, to pin down the fallbacks and limits
 * as well as the formulas.
 */
#include "processor/TempoArithmetic.h"
#include "processor/TesselParameters.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
using namespace tessel::tempo;

TEST (TempoArithmetic, LiveSwellLengths)
{
    // time is an index into the note lengths; feel 0 is straight, 1 multiplies by 1.5 and 2 by
    // 2/3. At 100 bpm a quarter note is 0.6 s, so dotted gives 0.9 s.
    struct Case { double bpm; int num, den, time, feel; double seconds; };
    const Case cases[] = {
        { 120.0, 4, 4, 3, 0, 0.5 },          // 1/4 straight
        { 100.0, 4, 4, 3, 1, 0.9 },          // 1/4 dotted
        { 300.0, 4, 4, 0, 2, 0.125 * 2.0 / 3.0 * 0.2 },
        { 120.0, 7, 8, 7, 0, 7.0 },          // 4 bars of 3.5 quarter notes
        { 60.0, 4, 4, 7, 0, 16.0 },
        { 120.0, 6, 8, 5, 0, 1.5 },          // one bar of 6/8
        { 120.0, 6, 8, 4, 0, 1.0 },          // "1/2" in 6/8: two quarter notes, not a share of the bar
        { 120.0, 4, 4, -1, 0, 0.0625 },      // negative index: 1/32
        { 120.0, 4, 4, 12, 0, 8.0 },         // index past the table: 4 bars
    };
    for (const auto& c : cases)
        EXPECT_NEAR (liveSwellSeconds (c.bpm, quarterNotesPerBar (c.num, c.den), c.time, c.feel), c.seconds, 1.0e-9)
            << c.bpm << " " << c.time << " " << c.feel;
}

TEST (TempoArithmetic, ImpulseLengthIsBetween50msAnd5s)
{
    EXPECT_EQ (liveIRLengthSamples (0.9, 44100.0), 39690);
    // 0.0167 s would be about 736 samples; the 50 ms floor raises it to 2205.
    EXPECT_EQ (liveIRLengthSamples (0.0167, 44100.0), 2205);
    EXPECT_EQ (liveIRLengthSamples (16.0, 44100.0), 220500);
    EXPECT_EQ (liveIRLengthSamples (1.0e12, 192000.0), 960000); // no overflow
}

TEST (TempoArithmetic, TempoFallbacks)
{
    EXPECT_EQ (swellTempo (0.0, 90.0), 90.0);
    // Both tempos are rejected here, which leaves the default of 120.
    EXPECT_EQ (swellTempo (0.5, 1.0), 120.0);
    EXPECT_EQ (swellTempo (130.0, 90.0), 130.0);
    EXPECT_EQ (delaySyncTempo (0.0), 120.0);
    EXPECT_EQ (quarterNotesPerBar (0, 0), 4.0);
    EXPECT_EQ (quarterNotesPerBar (6, 8), 3.0);
    EXPECT_EQ (quarterNotesPerBar (7, 8), 3.5); // floating point, not integer division
}

TEST (TempoArithmetic, BarLengthSamples)
{
    // A bar lasts 4 * 0.2 s = 0.8 s; 1/32 of it is 0.025 s, or 200 samples at 8 kHz.
    EXPECT_EQ (barLengthSamples (300.0, 4.0, 1.0 / 32.0, 8000.0), 200);
    EXPECT_EQ (barLengthSamples (120.0, 4.0, 2.0, 48000.0), 192000);
    EXPECT_EQ (barLengthSamples (1.0e9, 4.0, 1.0 / 32.0, 8000.0), 1); // 0 becomes 1
    // Extreme signature at very low tempo exceeds the int range: saturates.
    EXPECT_EQ (barLengthSamples (1.0, quarterNotesPerBar (64, 1), 8.0, 192000.0), INT_MAX);
}

TEST (TempoArithmetic, SyncedDelayTimes)
{
    EXPECT_NEAR (syncedDelayTimeMs (999.0, 8), 15.015f, 1.0e-3f);
    // Four beats at 20 bpm would be 12000 ms, so the 2000 ms ceiling applies.
    EXPECT_EQ (syncedDelayTimeMs (20.0, 0), 2000.0f);
    EXPECT_EQ (syncedDelayTimeMs (120.0, 3), 500.0f);
    EXPECT_NEAR (syncedDelayTimeMs (120.0, 7), 166.6667f, 1.0e-3f);
    // Out-of-range indices take the nearest end: 99 gives the same quarter beat as index 8 above.
    EXPECT_EQ (tessel::params::syncDivisionToBeats (-1), 4.0);
    EXPECT_EQ (tessel::params::syncDivisionToBeats (99), 0.25);
}

TEST (TempoArithmetic, TailEstimates)
{
    // Feedback of 0.5 needs about 9.97 repeats to fall by 60 dB: 4983 ms, plus one more delay of
    // 500 ms.
    EXPECT_NEAR (delayTailSamples (1, 0.5f, 500.0f, 1000.0), 5483, 2);
    // The same sum would exceed 67 s here, so the result stops at 10 s.
    EXPECT_EQ (delayTailSamples (1, 0.95f, 500.0f, 1000.0), 10000);
    EXPECT_EQ (delayTailSamples (1, 0.02f, 500.0f, 1000.0), 1000);
    EXPECT_EQ (delayTailSamples (0, 0.5f, 500.0f, 1000.0), 0);
    EXPECT_EQ (reverbTailSamples (1, 0.5f, 100.0f, 1000.0), (int) ((0.5 * 11.6 + 0.4 + 0.1 + 0.3) * 1000.0));
    EXPECT_EQ (reverbTailSamples (0, 0.5f, 100.0f, 1000.0), 0);
    EXPECT_EQ (ringoutSamples (0.001f, 48000.0), 0);
    // Three seconds at 48 kHz; a larger first argument adds nothing, as the next check shows.
    EXPECT_EQ (ringoutSamples (1.0f, 48000.0), 144000);
    EXPECT_EQ (ringoutSamples (5.0f, 48000.0), 144000);
}
} // namespace
