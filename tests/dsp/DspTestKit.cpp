/*
 * Makes test signals, measures them and runs the engines on them. The makers depend only on their
 * arguments and keep nothing between calls, so a test sees the same samples each time. Ranged
 * measures work from begin up to, but not including, end, and report an unanswerable question as a
 * value such as 0 or -1. For engine runs, knobs start as the defaults for a type and take
 * overrides by name; one shared loop then resets the engine, sets the knobs and feeds it sample by
 * sample.
 */
#include "DspTestKit.h"

#include "engines/EngineFactory.h"

#include <algorithm>
#include <cmath>

namespace testkit
{
namespace
{
// A negative end stands for the whole signal, and a larger one is cut to the size: with 100
// samples, -1 and 500 both give 100.
int endOf (const Signal& s, int end)
{
    const int n = static_cast<int> (s.size());
    return end < 0 ? n : std::min (end, n);
}
} // namespace

std::unique_ptr<ReverbSpace> makeReverb (int type)
{
    return makeReverbEngine (type);
}

Signal makeImpulse (int numSamples, int at, float amplitude)
{
    // A negative count would turn into a huge size_t, so it is raised to 0 and gives an empty
    // signal. An impulse position outside the signal leaves it silent.
    Signal s (static_cast<size_t> (std::max (0, numSamples)), 0.0f);
    if (at >= 0 && at < numSamples)
        s[static_cast<size_t> (at)] = amplitude;
    return s;
}

Signal makeNoise (int numSamples, std::uint32_t seed, float amplitude)
{
    // Counter-based hash, so nearby seeds give unrelated sequences.
    Signal s (static_cast<size_t> (std::max (0, numSamples)));
    std::uint32_t counter = (seed ^ 0x5BD1E995u) * 0x27D4EB2Fu;
    for (auto& x : s)
    {
        // Unsigned overflow wraps by definition, so the counter and the multiplications below give
        // the same sequence on every platform.
        std::uint32_t z = (counter += 0x9E3779B9u);
        z ^= z >> 16;
        z *= 0x85EBCA6Bu;
        z ^= z >> 13;
        z *= 0xC2B2AE35u;
        z ^= z >> 16;
        // Dropping 8 bits leaves 24, which float holds exactly. Dividing by 2^23 gives 0 up to
        // just under 2, so the noise covers -1 up to just under 1 before scaling.
        x = amplitude * (static_cast<float> (z >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

Signal makeSine (int numSamples, double frequencyHz, double sampleRate, float amplitude)
{
    Signal s (static_cast<size_t> (std::max (0, numSamples)));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequencyHz * static_cast<double> (i) / sampleRate));
    return s;
}

float peakOf (const Signal& s, int begin, int end)
{
    float peak = 0.0f;
    for (int i = std::max (0, begin); i < endOf (s, end); ++i)
        peak = std::max (peak, std::fabs (s[static_cast<size_t> (i)]));
    return peak;
}

float rmsOf (const Signal& s, int begin, int end)
{
    const int first = std::max (0, begin);
    const int last = endOf (s, end);
    if (last <= first)
        return 0.0f;
    double sum = 0.0;
    for (int i = first; i < last; ++i)
        sum += static_cast<double> (s[static_cast<size_t> (i)]) * s[static_cast<size_t> (i)];
    return static_cast<float> (std::sqrt (sum / (last - first)));
}

int onsetIndex (const Signal& s, float relativeThreshold, int begin)
{
    // The peak is taken from begin onward, so a louder part before it does not raise the
    // threshold. With a later peak of 0.64 and a ratio of 0.5, the first sample of at least 0.32
    // counts.
    const float peak = peakOf (s, begin);
    if (peak <= 0.0f)
        return -1;
    const float threshold = peak * relativeThreshold;
    for (int i = std::max (0, begin); i < static_cast<int> (s.size()); ++i)
        if (std::fabs (s[static_cast<size_t> (i)]) >= threshold)
            return i;
    return -1;
}

// Each entry is the energy from that sample to the end relative to the total, in dB, so the curve
// starts at 0 and does not rise. Two equal samples give 0 and about -3. Silence gives -300
// throughout, the same floor as the 1e-30 limit.
std::vector<double> energyDecayCurveDb (const Signal& s)
{
    std::vector<double> curve (s.size(), -300.0);
    double total = 0.0;
    for (float x : s)
        total += static_cast<double> (x) * x;
    if (total <= 0.0)
        return curve;

    double remaining = 0.0;
    // Testing before decrementing lets the unsigned index reach 0 and stop without wrapping.
    for (size_t i = s.size(); i-- > 0;)
    {
        remaining += static_cast<double> (s[i]) * s[i];
        curve[i] = 10.0 * std::log10 (std::max (remaining / total, 1.0e-30));
    }
    return curve;
}

// Fits a line to the decay curve between -5 and -35 dB and extends its slope to 60 dB. Returns -1
// when that span is missing or is not close to straight.
double t30Seconds (const Signal& s, double sampleRate)
{
    const auto curve = energyDecayCurveDb (s);
    int start = -1;
    int stop = -1;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        if (start < 0 && curve[i] <= -5.0)
            start = static_cast<int> (i);
        if (curve[i] <= -35.0)
        {
            stop = static_cast<int> (i);
            break;
        }
    }
    // Also catches silence, whose flat -300 dB curve puts start and stop both at index 0.
    if (start < 0 || stop <= start)
        return -1.0;

    // Least-squares slope of the curve over the span, in dB per sample.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int n = stop - start + 1;
    for (int i = start; i <= stop; ++i)
    {
        const double x = i;
        const double y = curve[static_cast<size_t> (i)];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    double syy = 0;
    for (int i = start; i <= stop; ++i)
        syy += curve[static_cast<size_t> (i)] * curve[static_cast<size_t> (i)];
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // This is the correlation between sample index and level; its square is 1 for a perfectly
    // straight line.
    const double fit = (n * sxy - sx * sy) / std::sqrt ((n * sxx - sx * sx) * (n * syy - sy * sy));
    // A curve that is not close to a straight line in dB is no exponential
    // decay (steady noise only drops at the very end of its integral).
    if (slope >= 0.0 || fit * fit < 0.9)
        return -1.0;
    // A slope of -0.0025 dB per sample needs 24000 samples for 60 dB, which is 0.5 s at 48000 Hz.
    return (-60.0 / slope) / sampleRate;
}

// Goertzel's method: a resonator tuned to one frequency runs over the range, and its last two
// states give the strength there.
double bandAmplitude (const Signal& s, double frequencyHz, double sampleRate, int begin, int end)
{
    const int first = std::max (0, begin);
    const int last = endOf (s, end);
    const int n = last - first;
    if (n <= 0)
        return 0.0;
    const double w = 2.0 * M_PI * frequencyHz / sampleRate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = first; i < last; ++i)
    {
        const double s0 = s[static_cast<size_t> (i)] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude A over whole cycles leaves a magnitude of A * n / 2, so 2 / n restores
    // A. Rounding can push a tiny power below zero, which the square root must not see.
    return 2.0 * std::sqrt (std::max (power, 0.0)) / n;
}

double zeroCrossingFrequency (const Signal& s, double sampleRate, int begin, int end)
{
    // Starts at 1 or later because each step looks at the sample before.
    const int first = std::max (1, begin);
    const int last = endOf (s, end);
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;
    for (int i = first; i < last; ++i)
    {
        const float a = s[static_cast<size_t> (i - 1)];
        const float b = s[static_cast<size_t> (i)];
        if (a < 0.0f && b >= 0.0f)
        {
            // Places the crossing between the samples by a straight line: -0.25 followed by 0.75
            // crosses a quarter of the way along. Only rising crossings count, one per cycle of a
            // sine.
            const double at = (i - 1) + static_cast<double> (-a) / (static_cast<double> (b) - a);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // N crossings enclose N - 1 cycles, so at least two are needed.
    return (crossings - 1) * sampleRate / (lastCrossing - firstCrossing);
}

namespace
{
// Second-order Butterworth section (bilinear, Q = 1/sqrt 2), transposed direct form II.
struct ButterworthSection
{
    // The coefficients are already divided by a0; z1 and z2 are the memory, so one section can
    // serve only one signal at a time.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    ButterworthSection (bool highPass, double frequencyHz, double sampleRate)
    {
        const double w = 2.0 * M_PI * frequencyHz / sampleRate;
        const double alpha = std::sin (w) / std::sqrt (2.0);
        const double c = std::cos (w);
        const double a0 = 1.0 + alpha;
        // The low-pass form passes 0 Hz at gain 1, and the high-pass form cancels it, since 0.5 -
        // 1 + 0.5 = 0.
        b0 = b2 = (highPass ? (1.0 + c) : (1.0 - c)) * 0.5 / a0;
        b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const double y = b0 * x + z1;
        // z1 needs the old z2, so it must be updated first.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace

Signal bandPass (const Signal& s, double lowHz, double highHz, double sampleRate)
{
    // Two sections per edge give 24 dB per octave and about 6 dB of loss at each corner. They are
    // built anew for each call, so filtering starts from rest.
    ButterworthSection sections[] = { { true, lowHz, sampleRate }, { true, lowHz, sampleRate },
                                      { false, highHz, sampleRate }, { false, highHz, sampleRate } };
    Signal out (s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        double x = s[i];
        for (auto& section : sections)
            x = section.process (x);
        out[i] = static_cast<float> (x);
    }
    return out;
}

double correlation (const Signal& a, const Signal& b, int begin, int end)
{
    const int first = std::max (0, begin);
    const int last = std::min (endOf (a, end), endOf (b, end));
    double ab = 0, aa = 0, bb = 0;
    for (int i = first; i < last; ++i)
    {
        const double x = a[static_cast<size_t> (i)];
        const double y = b[static_cast<size_t> (i)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // Two silent signals count as identical, while silence against sound counts as unrelated; both
    // avoid dividing by zero.
    if (aa <= 0.0 || bb <= 0.0)
        return (aa <= 0.0 && bb <= 0.0) ? 1.0 : 0.0;
    return ab / std::sqrt (aa * bb);
}

float maxAbsDifference (const Signal& a, const Signal& b)
{
    // Infinity fails any finite tolerance, so signals of different length cannot pass as equal.
    if (a.size() != b.size())
        return INFINITY;
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));
    return worst;
}

::testing::AssertionResult finiteAndBounded (const Signal& s, float bound)
{
    for (size_t i = 0; i < s.size(); ++i)
    {
        // Must come before the bound check, because a NaN compared with > gives false and would
        // slip through.
        if (! std::isfinite (s[i]))
            return ::testing::AssertionFailure() << "non-finite sample at " << i;
        if (std::fabs (s[i]) > bound)
            return ::testing::AssertionFailure() << "sample " << s[i] << " at " << i << " exceeds " << bound;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult finiteAndBounded (const StereoSignal& s, float bound)
{
    if (auto left = finiteAndBounded (s.left, bound); ! left)
        return left << " (left)";
    if (auto right = finiteAndBounded (s.right, bound); ! right)
        return right << " (right)";
    return ::testing::AssertionSuccess();
}

namespace
{
template <typename Engine, typename Knobs>
StereoSignal runEngine (Engine& engine, const Knobs& knobs, const StereoSignal& input)
{
    StereoSignal out (input.size());
    // Reset comes before the knobs and the samples, so an engine used for several runs goes
    // through the same start each time.
    engine.reset();
    engine.setParameters (knobs);
    for (int i = 0; i < input.size(); ++i)
    {
        const auto k = static_cast<size_t> (i);
        engine.processSample (input.left[k], input.right[k], &out.left[k], &out.right[k]);
    }
    return out;
}

template <typename Knobs>
void applyOverrides (Knobs& knobs, const EngineParameterSpecList& knobList, const KnobOverrides& overrides)
{
    for (const auto& [name, value] : overrides)
    {
        const int index = findKnobIndex (knobList, name);
        if (index < 0)
        {
            // An unknown name fails the test but does not stop it; skipping the entry avoids
            // writing at a negative index.
            ADD_FAILURE() << "no knob named \"" << name << "\"";
            continue;
        }
        knobs[index] = value;
    }
}
} // namespace

StereoSignal runDelay (DelayMachine& engine, const DelayParameters& knobs, const StereoSignal& input)
{
    return runEngine (engine, knobs, input);
}

StereoSignal runReverb (ReverbSpace& engine, const ReverbParameters& knobs, const StereoSignal& input)
{
    return runEngine (engine, knobs, input);
}

DelayParameters makeDelayKnobs (int type, const KnobOverrides& overrides)
{
    auto knobs = makeDefaultDelayParameters (type);
    applyOverrides (knobs, getDelayParameterSpecs (type), overrides);
    return knobs;
}

ReverbParameters makeReverbKnobs (int type, const KnobOverrides& overrides)
{
    auto knobs = makeDefaultReverbParameters (type);
    // The specs must be those of the same type as the defaults, since a knob's place in that list
    // is its index in the parameters.
    applyOverrides (knobs, getReverbParameterSpecs (type), overrides);
    return knobs;
}
} // namespace testkit
