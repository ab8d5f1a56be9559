#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

// Pure pieces of the swell render and the playback render, kept apart from the
// processor so each rule can be checked on its own.
namespace tessel::swell
{
// End of the audible tail in the first numSamples samples: one past the last
// sample above 1 % of the peak (at least 1e-5), searched from the end; 2 when
// nothing is found.
int audibleTailEnd (const juce::AudioBuffer<float>& tail, int numSamples);

// The adaptive decay search: render(decay) renders the tail and returns the
// audible length over the swell length (v), or a negative value when the
// render failed. Renders at most three times; stops when v lands in
// 0.9..1.2, when the next decay would move by less than 0.01, or when cancel
// is set. Returns the number of renders, -1 when a render failed.
int searchAdaptiveDecay (float firstDecay, const std::function<float (float decay)>& render,
                         const std::atomic<bool>* cancel = nullptr);

// The same search where every value is a measurement: a tail that ends
// before the landing gives a negative v, which asks for a longer decay.
int searchAdaptiveDecayMeasured (float firstDecay, const std::function<float (float decay)>& measure,
                                 const std::atomic<bool>* cancel = nullptr);

// The search's limits: at most this many renders, and the lowest decay it moves to.
constexpr int maxAdaptiveRenders = 3;
constexpr float adaptiveDecayFloor = 0.06f;

// The decay the search tries after a render with this decay gave v outside
// 0.9..1.2: up toward 0.97 for a short tail, down toward the floor for a long one.
float nextAdaptiveDecay (float decay, float v);

// The first decay the search tries for a swell of this many seconds.
float initialAdaptiveDecay (double seconds);

// "Delay Bloom" envelope of the delay blend at sample j of count.
float bloomEnvelope (int j, int count, float bloom);

// Gain of the "pull" shape at sample k of the reversed part (span samples).
float pullGain (float pull, int k, int span);

// The five fade curves at t in 0..1: 0 Linear, 1 Exp, 2 Log, 3 S-Curve, 4 Equal Pwr.
float fadeCurve (int curve, float t);

// Print-lane trims and fades.
struct LaneTrims
{
    int trimIn = 0;
    int trimOut = 0;
    int fadeIn = 0;
    int fadeOut = 0;
};

struct RestoredTrims
{
    bool pending = false;
    int trimIn = 0;
    int trimOut = 0;
    int length = 0;
};

// The trims after a build of count samples: restored trims that fit the new
// length first, then the current ones when the build kept the length (keep),
// else the whole swell with a 7 % fade-in and an 8 ms fade-out.
LaneTrims settleTrims (int count, double sampleRate, bool keep, const RestoredTrims& restored, const LaneTrims& current);

// Clearing or copying a minute of fresh memory costs the page faults of tens
// of megabytes: these do it a stretch at a time, looking at stop between
// stretches; false when it stopped them. The whole buffer is cleared; the copy
// takes the first numSamples frames of every channel of dest from source
// (its last channel repeated).
bool clearStoppably (juce::AudioBuffer<float>& buffer, const std::atomic<bool>* stop);
bool copyStoppably (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, int numSamples,
                    const std::atomic<bool>* stop);

// In place: linear fade-in over fadeIn samples (gain j / fadeIn) and fade-out
// over fadeOut samples ending at numSamples (gain j / fadeOut at numSamples - 1 - j).
void applyLinearFades (juce::AudioBuffer<float>& buffer, int numSamples, int fadeIn, int fadeOut);

// The playback render's "damage": drive plus level-dependent grain from a
// 48-bit generator seeded the same way every render. stop, when given, ends
// it early (false; the rest is left as it was), as it does the reveal.
bool applyDamage (juce::AudioBuffer<float>& buffer, int numSamples, float amount,
                  const std::atomic<bool>* stop = nullptr);

// The playback render's "reveal": two 12 dB low-pass sections, 650 Hz at 0
// up to 20 kHz at 1; nothing at 0.97 and above.
bool applyReveal (juce::AudioBuffer<float>& buffer, int numSamples, float reveal, double sampleRate,
                  const std::atomic<bool>* stop = nullptr);

// A peak at or below this (-80 dBFS) is silence to the playback render: it
// has nothing to normalise, and a swell this quiet is reported, not printed.
constexpr float silentPeak = 0.0001f;

// Largest magnitude over every channel of the first numSamples samples.
float peakOf (const juce::AudioBuffer<float>& buffer, int numSamples);
bool isSilent (const juce::AudioBuffer<float>& buffer, int numSamples);

// The gain normalisePeak applies to audio of this peak.
float normaliseGain (float peak);

// Scales the peak to 0.6 with at most +18 dB; a silent peak is left.
void normalisePeak (juce::AudioBuffer<float>& buffer, int numSamples);

// "swell_level" 0..1 as gain: -24..+6 dB.
float swellLevelGain (float level);
} // namespace tessel::swell
