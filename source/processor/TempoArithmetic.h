#pragma once

// Musical settings turned into seconds and samples. Pure functions: the
// processor feeds them its mirrors and the published host transport.
namespace tessel::tempo
{
// Host tempo when above 1, else the last capture's tempo when above 1, else 120.
double swellTempo (double hostBpm, double capturedBpm) noexcept;
// Host tempo when above 1, else 120.
double delaySyncTempo (double hostBpm) noexcept;
// Quarter notes per bar; a signature part that is not above 0 counts as 4.
double quarterNotesPerBar (int numerator, int denominator) noexcept;

double liveSwellSeconds (double bpm, double beatsPerBar, int liveTimeIndex, int liveFeelIndex) noexcept;
// Between 50 ms and 5 s of samples.
int liveIRLengthSamples (double seconds, double sampleRate) noexcept;
// The vault swell length in samples, at least 1 and never past the int range.
int barLengthSamples (double bpm, double beatsPerBar, double swellLengthBars, double sampleRate) noexcept;
// Delay time for a synced division, 1..2000 ms.
float syncedDelayTimeMs (double bpm, int divisionIndex) noexcept;

int delayTailSamples (int delayFlavor, float feedbackKnob, float timeKnobMs, double sampleRate) noexcept;
int reverbTailSamples (int reverbFlavor, float decayKnob, float preDelayMs, double sampleRate) noexcept;
int ringoutSamples (float ringout, double sampleRate) noexcept;

// Converts a double count of samples to int, truncating toward zero and
// saturating instead of overflowing (non-finite gives 0).
int truncToInt (double value) noexcept;
} // namespace tessel::tempo
