#pragma once

#include "engines/DelayMachine.h"
#include "engines/ReverbSpace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Measuring helpers shared by the DSP tests: they turn rendered audio into
// properties (onset, decay, level, spectrum, finiteness) to assert on.
namespace testkit
{
using Signal = std::vector<float>;

struct StereoSignal
{
    Signal left;
    Signal right;

    StereoSignal() = default;
    explicit StereoSignal (int numSamples) : left (static_cast<size_t> (numSamples), 0.0f), right (static_cast<size_t> (numSamples), 0.0f) {}
    StereoSignal (Signal l, Signal r) : left (std::move (l)), right (std::move (r)) {}

    int size() const { return static_cast<int> (left.size()); }
    static StereoSignal mono (const Signal& s) { return { s, s }; }
};

//==============================================================================
// Generators

Signal makeImpulse (int numSamples, int at = 0, float amplitude = 1.0f);
// Deterministic uniform noise in [-amplitude, amplitude].
Signal makeNoise (int numSamples, std::uint32_t seed = 12345u, float amplitude = 1.0f);
Signal makeSine (int numSamples, double frequencyHz, double sampleRate, float amplitude = 1.0f);

//==============================================================================
// Measures

float peakOf (const Signal& s, int begin = 0, int end = -1);
float rmsOf (const Signal& s, int begin = 0, int end = -1);

// First index whose magnitude reaches relativeThreshold x the signal's peak,
// -1 for a silent signal.
int onsetIndex (const Signal& s, float relativeThreshold = 0.5f, int begin = 0);

// Schroeder backward-integrated energy decay curve in dB (0 dB at the start).
std::vector<double> energyDecayCurveDb (const Signal& s);

// RT60 estimated from the -5..-35 dB span of the decay curve (T30 x 2), in
// seconds; -1 when the curve never falls 35 dB or that span is not close to a
// straight line (r^2 < 0.9), as for a signal that does not decay at all.
double t30Seconds (const Signal& s, double sampleRate);

// Amplitude of the component at frequencyHz (Goertzel over [begin, end)).
double bandAmplitude (const Signal& s, double frequencyHz, double sampleRate, int begin = 0, int end = -1);

// Frequency from positive-going zero crossings with sub-sample interpolation.
double zeroCrossingFrequency (const Signal& s, double sampleRate, int begin = 0, int end = -1);

// The band [lowHz, highHz] of a signal: fourth-order Butterworth high-pass at
// lowHz then fourth-order low-pass at highHz (about 24 dB per octave outside).
Signal bandPass (const Signal& s, double lowHz, double highHz, double sampleRate);

// Normalised correlation of two equally long signals (1 identical, 0 unrelated).
double correlation (const Signal& a, const Signal& b, int begin = 0, int end = -1);

// Largest sample-wise difference.
float maxAbsDifference (const Signal& a, const Signal& b);

::testing::AssertionResult finiteAndBounded (const Signal& s, float bound);
::testing::AssertionResult finiteAndBounded (const StereoSignal& s, float bound);

//==============================================================================
// Engine drivers: reset, setParameters, then processSample per frame, as the
// renders call them.

StereoSignal runDelay (DelayMachine& engine, const DelayParameters& knobs, const StereoSignal& input);
StereoSignal runReverb (ReverbSpace& engine, const ReverbParameters& knobs, const StereoSignal& input);

// A fresh engine of a reverb type (nullptr for Off or an unknown type).
std::unique_ptr<ReverbSpace> makeReverb (int type);

using KnobOverrides = std::vector<std::pair<std::string, float>>;

// A record at the type's defaults with named knobs replaced; an unknown name
// fails the calling test.
DelayParameters makeDelayKnobs (int type, const KnobOverrides& overrides = {});
ReverbParameters makeReverbKnobs (int type, const KnobOverrides& overrides = {});
// The knob sets the engine tables sweep.
enum class KnobSet { minimum, maximum, defaults, outOfRange, nonFinite };

// Sets every knob of a record (already at its defaults) for the set: out of
// range alternates 1000 spans below the minimum and farAboveSpans spans above
// the maximum; non-finite cycles NaN, +inf, -inf.
template <typename Record>
void applyKnobSet (Record& knobs, const std::vector<EngineParameterSpec>& knobList, KnobSet set, float farAboveSpans)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };
    for (size_t i = 0; i < knobList.size(); ++i)
    {
        const auto& knobInfo = knobList[i];
        const float span = knobInfo.maxValue - knobInfo.minValue;
        switch (set)
        {
            case KnobSet::minimum: knobs[i] = knobInfo.minValue; break;
            case KnobSet::maximum: knobs[i] = knobInfo.maxValue; break;
            case KnobSet::defaults: break;
            case KnobSet::outOfRange:
                knobs[i] = (i % 2 == 0) ? knobInfo.minValue - 1000.0f * span : knobInfo.maxValue + farAboveSpans * span;
                break;
            case KnobSet::nonFinite: knobs[i] = nonFinite[i % 3]; break;
        }
    }
}
} // namespace testkit
