// Sound report: renders every engine at its defaults and at a few named knob
// settings and prints the figures a DSP change is judged by, so one run shows
// what a change did to the sound. Not a test: it asserts nothing.
//
// All renders are wet only (Mix 1, Duck 0) at 48 kHz:
//   (the impulse response is the output for a unit impulse less the output
//   for silence, which leaves out hiss and hum)
//   first ms   first output sample reaching -40 dB of the response's peak
//   RT60 s     T30 x 2 of the impulse response in the 125 Hz, 1 kHz and 8 kHz
//              octave bands ("-" when the band never falls 35 dB)
//   corr       L/R correlation of the impulse response, 125 Hz band and broadband
//   peak       output peak for half a second of full-scale noise
//   step       largest sample-to-sample step on a 220 Hz sine, as a multiple of
//              a clean sine's step at the output's own level (clicks show up
//              well above 1)
//   rep ms, dB/rep   delays only: median spacing of the first repeats and their
//              mean level change per repeat
//
// Usage: TesselSoundReport [substring]   reports only engines whose name contains it.
#include "engines/ColdRack.h"
#include "engines/MagneticDrum.h"
#include "engines/ModernSpace.h"
#include "engines/PedalDigital.h"
#include "engines/PlateVerb.h"
#include "engines/ShimmerVerb.h"
#include "engines/SpringVerb.h"
#include "engines/TapeEcho.h"
#include "engines/TapeWitness.h"
#include "engines/VaultDelay.h"
#include "engines/VelvetHall.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
using Signal = std::vector<float>;

struct Stereo
{
    Signal left, right;
};

//==============================================================================
// Filters and measures

struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    static Biquad make (bool highPass, double frequency)
    {
        const double w = 2.0 * M_PI * frequency / rate;
        const double alpha = std::sin (w) / (2.0 * std::sqrt (0.5));
        const double c = std::cos (w);
        const double a0 = 1.0 + alpha;
        Biquad q;
        if (highPass)
        {
            q.b0 = (1.0 + c) * 0.5 / a0;
            q.b1 = -(1.0 + c) / a0;
        }
        else
        {
            q.b0 = (1.0 - c) * 0.5 / a0;
            q.b1 = (1.0 - c) / a0;
        }
        q.b2 = q.b0;
        q.a1 = -2.0 * c / a0;
        q.a2 = (1.0 - alpha) / a0;
        return q;
    }

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Octave band around centre: fourth-order Butterworth high- and low-pass at
// the band edges.
Signal octaveBand (const Signal& s, double centre)
{
    const double low = centre / std::sqrt (2.0);
    const double high = centre * std::sqrt (2.0);
    Biquad stages[] = { Biquad::make (true, low), Biquad::make (true, low),
                        Biquad::make (false, std::min (high, 0.45 * rate)), Biquad::make (false, std::min (high, 0.45 * rate)) };
    Signal out (s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        double x = s[i];
        for (auto& stage : stages)
            x = stage.process (x);
        out[i] = static_cast<float> (x);
    }
    return out;
}

Signal sumOf (const Stereo& s)
{
    Signal out (s.left.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * (s.left[i] + s.right[i]);
    return out;
}

float peakOf (const Signal& s, size_t begin = 0, size_t end = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = begin; i < std::min (end, s.size()); ++i)
        peak = std::max (peak, std::fabs (s[i]));
    return peak;
}

double correlation (const Signal& a, const Signal& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += static_cast<double> (a[i]) * b[i];
        aa += static_cast<double> (a[i]) * a[i];
        bb += static_cast<double> (b[i]) * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// RT60 from the -5..-35 dB span of the backward-integrated energy; -1 when the
// curve does not reach -35 dB.
double t30Seconds (const Signal& s)
{
    std::vector<double> curve (s.size());
    double remaining = 0.0;
    for (size_t i = s.size(); i-- > 0;)
    {
        remaining += static_cast<double> (s[i]) * s[i];
        curve[i] = remaining;
    }
    if (s.empty() || curve[0] <= 0.0)
        return -1.0;
    const double total = curve[0];
    long start = -1, stop = -1;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const double db = 10.0 * std::log10 (std::max (curve[i] / total, 1.0e-30));
        curve[i] = db;
        if (start < 0 && db <= -5.0)
            start = static_cast<long> (i);
        if (db <= -35.0)
        {
            stop = static_cast<long> (i);
            break;
        }
    }
    if (start < 0 || stop <= start)
        return -1.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double> (stop - start + 1);
    for (long i = start; i <= stop; ++i)
    {
        sx += i;
        sy += curve[static_cast<size_t> (i)];
        sxx += static_cast<double> (i) * i;
        sxy += i * curve[static_cast<size_t> (i)];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return slope < 0.0 ? -60.0 / slope / rate : -1.0;
}

int firstOutput (const Signal& s)
{
    const float threshold = 0.01f * peakOf (s);
    for (size_t i = 0; i < s.size(); ++i)
        if (threshold > 0.0f && std::fabs (s[i]) >= threshold)
            return static_cast<int> (i);
    return -1;
}

// Repeats of an impulse through a delay of `delay` samples: the peak of each
// window around k x delay (k = 1..5).
void repeats (const Signal& s, int delay, double& spacingMs, double& dbPerRepeat)
{
    std::vector<std::pair<int, float>> peaks;
    for (int k = 1; k <= 5; ++k)
    {
        const long from = static_cast<long> (k) * delay - delay / 4;
        const long to = static_cast<long> (k) * delay + delay / 4;
        int where = -1;
        float level = 0.0f;
        for (long i = std::max (0L, from); i < std::min (to, static_cast<long> (s.size())); ++i)
            if (std::fabs (s[static_cast<size_t> (i)]) > level)
            {
                level = std::fabs (s[static_cast<size_t> (i)]);
                where = static_cast<int> (i);
            }
        if (where < 0 || level < 1.0e-6f)
            break;
        peaks.emplace_back (where, level);
    }
    spacingMs = dbPerRepeat = 0.0;
    if (peaks.size() < 2)
        return;
    std::vector<int> gaps;
    double dbSum = 0.0;
    for (size_t i = 1; i < peaks.size(); ++i)
    {
        gaps.push_back (peaks[i].first - peaks[i - 1].first);
        dbSum += 20.0 * std::log10 (peaks[i].second / peaks[i - 1].second);
    }
    std::nth_element (gaps.begin(), gaps.begin() + static_cast<long> (gaps.size() / 2), gaps.end());
    spacingMs = gaps[gaps.size() / 2] * 1000.0 / rate;
    dbPerRepeat = dbSum / static_cast<double> (peaks.size() - 1);
}

//==============================================================================
// Inputs

Stereo silence (int n) { return { Signal (static_cast<size_t> (n), 0.0f), Signal (static_cast<size_t> (n), 0.0f) }; }

Stereo impulse (int n)
{
    auto s = silence (n);
    s.left[0] = s.right[0] = 1.0f;
    return s;
}

Stereo noiseBurst (int n, int burst)
{
    auto s = silence (n);
    std::uint32_t a = 0x1234567u, b = 0x7654321u;
    for (int i = 0; i < std::min (n, burst); ++i)
    {
        a = a * 1664525u + 1013904223u;
        b = b * 1664525u + 1013904223u;
        s.left[static_cast<size_t> (i)] = static_cast<float> (static_cast<std::int32_t> (a)) * 4.656612873077393e-10f;
        s.right[static_cast<size_t> (i)] = static_cast<float> (static_cast<std::int32_t> (b)) * 4.656612873077393e-10f;
    }
    return s;
}

constexpr double sineHz = 220.0;
constexpr float sineLevel = 0.5f;

Stereo sine (int n)
{
    auto s = silence (n);
    for (int i = 0; i < n; ++i)
        s.left[static_cast<size_t> (i)] = s.right[static_cast<size_t> (i)] = sineLevel * static_cast<float> (std::sin (2.0 * M_PI * sineHz * i / rate));
    return s;
}

// Largest step of the steady part, against a clean sine's at the same peak.
double stepRatio (const Signal& s, size_t from)
{
    const float level = peakOf (s, from);
    if (level <= 0.0f)
        return 0.0;
    float worst = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < s.size(); ++i)
        worst = std::max (worst, std::fabs (s[i] - s[i - 1]));
    return worst / (2.0 * level * std::sin (M_PI * sineHz / rate));
}

//==============================================================================
// Engines and settings

using Overrides = std::vector<std::pair<const char*, float>>;

struct Setting
{
    const char* name;
    Overrides knobs;
};

template <typename Record>
Record knobsFor (Record knobs, const EngineParameterSpecList& list, const Overrides& overrides)
{
    for (const auto& [name, value] : overrides)
        if (const int i = findKnobIndex (list, name); i >= 0)
            knobs[i] = value;
    for (const char* name : { "Mix", "Duck" }) // wet only
        if (const int i = findKnobIndex (list, name); i >= 0)
            knobs[i] = std::strcmp (name, "Mix") == 0 ? 1.0f : 0.0f;
    return knobs;
}

template <typename Engine, typename Record>
Stereo render (Engine& engine, const Record& knobs, const Stereo& input)
{
    Stereo out = silence (static_cast<int> (input.left.size()));
    engine.reset();
    engine.setParameters (knobs);
    for (size_t i = 0; i < input.left.size(); ++i)
        engine.processSample (input.left[i], input.right[i], &out.left[i], &out.right[i]);
    return out;
}

void printHeader()
{
    std::printf ("%-14s %-12s %8s %7s %7s %7s %7s %7s %7s %6s %7s %7s\n", "engine", "setting", "first ms",
                 "RT125", "RT1k", "RT8k", "corr125", "corrBB", "peak", "step", "rep ms", "dB/rep");
}

std::string seconds (double t)
{
    char text[16];
    if (t < 0.0)
        std::snprintf (text, sizeof text, "-");
    else
        std::snprintf (text, sizeof text, "%.2f", t);
    return text;
}

template <typename Engine, typename Record>
void report (const std::string& engineName, Engine& engine, const Record& knobs, const char* settingName,
             double tailSeconds, int delaySamples)
{
    const int n = static_cast<int> (tailSeconds * rate);
    // Less the engine's own output for silence, so hiss and hum do not hold
    // the decay curves up (every engine's noise restarts at reset).
    Stereo response = render (engine, knobs, impulse (n));
    const Stereo idle = render (engine, knobs, silence (n));
    for (size_t i = 0; i < response.left.size(); ++i)
    {
        response.left[i] -= idle.left[i];
        response.right[i] -= idle.right[i];
    }
    const Signal both = sumOf (response);

    const int first = firstOutput (both);
    const Signal lowL = octaveBand (response.left, 125.0), lowR = octaveBand (response.right, 125.0);

    const Stereo loud = render (engine, knobs, noiseBurst (static_cast<int> (1.5 * rate), static_cast<int> (0.5 * rate)));
    const float peak = std::max (peakOf (loud.left), peakOf (loud.right));

    const Stereo tone = render (engine, knobs, sine (static_cast<int> (3.0 * rate)));
    const double step = std::max (stepRatio (tone.left, static_cast<size_t> (rate)), stepRatio (tone.right, static_cast<size_t> (rate)));

    std::printf ("%-14s %-12s %8.1f %7s %7s %7s %7.2f %7.2f %7.3f %6.2f", engineName.c_str(), settingName,
                 first < 0 ? -1.0 : first * 1000.0 / rate,
                 seconds (t30Seconds (octaveBand (both, 125.0))).c_str(),
                 seconds (t30Seconds (octaveBand (both, 1000.0))).c_str(),
                 seconds (t30Seconds (octaveBand (both, 8000.0))).c_str(),
                 correlation (lowL, lowR), correlation (response.left, response.right), peak, step);
    if (delaySamples > 0)
    {
        double spacing = 0.0, db = 0.0;
        repeats (both, delaySamples, spacing, db);
        std::printf (" %7.1f %7.2f", spacing, db);
    }
    std::printf ("\n");
}

const std::vector<Setting> delaySettings = {
    { "defaults", {} },
    { "short-fb.8", { { "Time", 120.0f }, { "Feedback", 0.8f } } },
    { "bright-fb.95", { { "Time", 120.0f }, { "Feedback", 0.95f }, { "Tone", 1.0f }, { "Character", 0.0f } } },
    { "full-motion", { { "Movement", 1.0f }, { "Mod", 1.0f }, { "Character", 1.0f } } },
};

const std::vector<Setting> reverbSettings = {
    { "defaults", {} },
    { "long-bright", { { "Decay", 1.0f }, { "Tone", 1.0f }, { "Size", 1.0f } } },
    { "small-dark", { { "Decay", 0.15f }, { "Tone", 0.0f }, { "Size", 0.0f } } },
    { "width-.5", { { "Width", 0.5f } } },
};

template <typename Engine>
void reportDelay (int type, const char* filter)
{
    const auto name = getDelayTypeId (type);
    if (std::strstr (name.c_str(), filter) == nullptr)
        return;
    Engine engine;
    engine.prepare (rate);
    const auto list = getDelayParameterSpecs (type);
    for (const auto& setting : delaySettings)
    {
        const auto knobs = knobsFor (makeDefaultDelayParameters (type), list, setting.knobs);
        const int delaySamples = static_cast<int> (knobs[0] * 0.001 * rate);
        report (name, engine, knobs, setting.name, 8.0, delaySamples);
    }
}

template <typename Engine>
void reportReverb (int type, const char* filter)
{
    const auto name = getReverbTypeId (type);
    if (std::strstr (name.c_str(), filter) == nullptr)
        return;
    Engine engine;
    engine.prepare (rate);
    const auto list = getReverbParameterSpecs (type);
    for (const auto& setting : reverbSettings)
        report (name, engine, knobsFor (makeDefaultReverbParameters (type), list, setting.knobs), setting.name, 20.0, 0);
}
} // namespace

int main (int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : "";
    printHeader();
    reportDelay<TapeEcho> (DelayType::tapeEcho, filter);
    reportDelay<PedalDigital> (DelayType::pedalDigital, filter);
    reportDelay<MagneticDrum> (DelayType::magneticDrum, filter);
    reportDelay<TapeWitness> (DelayType::tapeWitness, filter);
    reportDelay<ColdRack> (DelayType::coldRack, filter);
    reportDelay<VaultDelay> (DelayType::vaultDelay, filter);
    reportReverb<VelvetHall> (ReverbType::velvetHall, filter);
    reportReverb<ModernSpace> (ReverbType::modernSpace, filter);
    reportReverb<ShimmerVerb> (ReverbType::shimmerVerb, filter);
    reportReverb<PlateVerb> (ReverbType::plateVerb, filter);
    reportReverb<SpringVerb> (ReverbType::springVerb, filter);
    return 0;
}
