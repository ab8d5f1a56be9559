/*
 * Runs high-pass and low-pass filters over audio in place, in three ways that share svfStep:
 * static passes over a whole buffer, a real-time pair with gliding cutoffs, and a cutoff sweep
 * across a window with drive on top. Each bounds its cutoffs below half the sample rate, turns
 * them into g with cutoffToG, then runs the samples through a state kept per channel, high-pass
 * before low-pass. Those states carry over from block to block, so samples must come in order and
 * without gaps.
 */
#include "processor/FilterStage.h"

#include "engines/DspBlocks.h"
#include "engines/StopRequest.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
 #include <xmmintrin.h>
 #define TESSEL_HAS_MXCSR 1
#endif

namespace
{
constexpr float butterworthK = 1.4142f;
constexpr float pi = 3.14159265f;
constexpr int motionBlockSize = 64;

// Flush-to-zero and denormals-are-zero for the lifetime of the object.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals()
    {
#if TESSEL_HAS_MXCSR
        saved = _mm_getcsr();
        // 0x8000 is the flush-to-zero bit and 0x0040 denormals-are-zero; the other bits, such as
        // the rounding mode, stay as they were. The register belongs to the calling thread, so
        // other threads are not affected.
        _mm_setcsr (saved | 0x8040u);
#endif
    }
    ~ScopedFlushDenormals()
    {
#if TESSEL_HAS_MXCSR
        _mm_setcsr (saved);
#endif
    }
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved = 0;
};

// The tan makes the digital cutoff fall on cutoffHz itself. It shoots up towards half the rate and
// is negative just beyond, so callers bound the cutoff first: at 0.45 of the rate g is tan(1.414),
// about 6.3.
float cutoffToG (float cutoffHz, double sampleRate)
{
    return std::tan (pi * cutoffHz / static_cast<float> (sampleRate));
}

void runPass (float* samples, int numSamples, float g, float k, bool highPass, SvfState& state)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto out = svfStep (state, samples[i], g, k);
        samples[i] = highPass ? out.highPass : out.lowPass;
    }
}
} // namespace

// Trapezoidal integration: a1 to a3 solve the feedback loop in closed form, so no extra sample of
// delay sits inside it. The high-pass is what band-pass and low-pass leave of x. A constant input
// settles at ic1 = 0 and ic2 = x, which gives lowPass = x and highPass = 0.
SvfOutput svfStep (SvfState& state, float x, float g, float k)
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float d = x - state.ic2;
    const float bp = a1 * state.ic1 + a2 * d;
    const float lp = state.ic2 + a2 * state.ic1 + a3 * d;
    state.ic1 = 2.0f * bp - state.ic1;
    state.ic2 = 2.0f * lp - state.ic2;
    return { lp, x - k * bp - lp };
}

float clampFilterCutoff (float cutoffHz, double sampleRate)
{
    const float rate = static_cast<float> (dsp::sanitiseSampleRate (sampleRate));
    // The negated test also catches NaN; cutoffHz < 10 would be false for it and let it through to
    // the tan.
    if (! (cutoffHz >= 10.0f))
        return 10.0f;
    return std::min (cutoffHz, 0.45f * rate);
}

void applyButterworthFilter (float* samples, int numSamples, float cutoffHz, double sampleRate,
                             bool highPass, float* ic1, float* ic2)
{
    if (samples == nullptr || numSamples <= 0 || ic1 == nullptr || ic2 == nullptr)
        return;
    const double rate = dsp::sanitiseSampleRate (sampleRate);
    const float g = cutoffToG (clampFilterCutoff (cutoffHz, rate), rate);
    SvfState state { *ic1, *ic2 };
    runPass (samples, numSamples, g, butterworthK, highPass, state);
    *ic1 = state.ic1;
    *ic2 = state.ic2;
}

bool applyStaticOutputFilters (float* const* channels, int numChannels, int numSamples,
                               float hpfHz, float lpfHz, double sampleRate, const std::atomic<bool>* stop)
{
    if (channels == nullptr || numSamples <= 0)
        return true;
    // NaN fails both comparisons, so a NaN cutoff leaves its filter off.
    const bool hpOn = hpfHz > 22.0f;
    const bool lpOn = lpfHz < 19000.0f;
    if (! hpOn && ! lpOn)
        return true;

    // A filter's state carries from one stretch to the next.
    auto filter = [&] (float* samples, float cutoffHz, bool highPass)
    {
        float ic1 = 0.0f, ic2 = 0.0f;
        return dsp::forEachStretch (numSamples, stop, [&] (int from, int to)
                                    { applyButterworthFilter (samples + from, to - from, cutoffHz, sampleRate, highPass, &ic1, &ic2); });
    };
    for (int c = 0; c < std::min (2, numChannels); ++c)
    {
        if (channels[c] == nullptr)
            continue;
        // The high-pass finishes the whole channel before the low-pass starts. A stop returns at
        // once, with this channel partly filtered and later ones untouched.
        if ((hpOn && ! filter (channels[c], hpfHz, true)) || (lpOn && ! filter (channels[c], lpfHz, false)))
            return false;
    }
    return true;
}

//==============================================================================
OutputFilterStage::OutputFilterStage()
{
    prepare (44100.0);
}

void OutputFilterStage::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);
    smoothing = static_cast<float> (1.0 / (0.05 * std::max (sampleRate, 1.0)));
    reset();
}

void OutputFilterStage::reset()
{
    for (auto& s : hpfStates)
        s.reset();
    for (auto& s : lpfStates)
        s.reset();
}

void OutputFilterStage::setCutoffsImmediately (float hpfHz, float lpfHz)
{
    if (std::isfinite (hpfHz))
        smoothedHpf = hpfHz;
    if (std::isfinite (lpfHz))
        smoothedLpf = lpfHz;
}

void OutputFilterStage::process (float* const* channels, int numChannels, int numSamples,
                                 float targetHpfHz, float targetLpfHz)
{
    if (numSamples <= 0)
        return;

    // The share of the distance still left after this block. The exponential makes the glide
    // independent of block size: two blocks of 256 leave as much as one of 512. At 44100 Hz, 512
    // samples keep exp(-512 / 2205), about 0.79, so a high-pass at 20 Hz aimed at 1000 Hz moves to
    // about 223 Hz.
    const float keep = std::exp (-smoothing * static_cast<float> (numSamples));
    if (std::isfinite (targetHpfHz))
        smoothedHpf += (targetHpfHz - smoothedHpf) * (1.0f - keep);
    if (std::isfinite (targetLpfHz))
        smoothedLpf += (targetLpfHz - smoothedLpf) * (1.0f - keep);

    // Asked after the glide step, as both tests read the smoothed cutoffs. A filter that is off
    // loses its state, so it comes back from silence and not from old audio.
    const bool hpOn = isHighPassOn();
    const bool lpOn = isLowPassOn();
    if (! hpOn)
        for (auto& s : hpfStates)
            s.reset();
    if (! lpOn)
        for (auto& s : lpfStates)
            s.reset();
    if ((! hpOn && ! lpOn) || channels == nullptr)
        return;

    const float hpG = cutoffToG (clampFilterCutoff (smoothedHpf, sampleRate), sampleRate);
    const float lpG = cutoffToG (clampFilterCutoff (smoothedLpf, sampleRate), sampleRate);
    for (int c = 0; c < std::min (2, numChannels); ++c)
    {
        if (channels[c] == nullptr)
            continue;
        if (hpOn)
            runPass (channels[c], numSamples, hpG, butterworthK, true, hpfStates[c]);
        if (lpOn)
            runPass (channels[c], numSamples, lpG, butterworthK, false, lpfStates[c]);
    }
}

//==============================================================================
float filterMotionCurve (int curve, float t)
{
    t = dsp::clamp01 (t);
    // The curves all run from 0 to 1; at t = 0.5 case 1 gives 0.25, case 2 gives 0.75, and case 3
    // and the default give 0.5.
    switch (curve)
    {
        case 1: return t * t;
        case 2: return 1.0f - (1.0f - t) * (1.0f - t);
        case 3: return t * t * (3.0f - 2.0f * t);
        default: return t;
    }
}

float filterMotionEnvelope (int mode, int curve, float u, float landing)
{
    // The fall spans the whole window, so landing plays no part in this mode.
    if (mode == 2)
        return 1.0f - filterMotionCurve (curve, u);

    if (u <= landing)
        return filterMotionCurve (curve, landing > 0.0f ? u / landing : 1.0f);

    // With landing 0.85 and u 0.925 the fall is at 0.075 / 0.15 = 0.5, halfway down on the linear
    // curve.
    if (mode == 1)
        return 1.0f - filterMotionCurve (curve, (u - landing) / std::max (1.0f - landing, 0.0001f));

    return 1.0f;
}

float filterMotionLanding (int numSamples, long long landingSample, long long trimIn)
{
    if (numSamples < 2)
        return 0.85f;
    // The bounds keep some rise and some fall even when the landing lies outside the window.
    const double fraction = static_cast<double> (landingSample - trimIn) / static_cast<double> (numSamples);
    return static_cast<float> (std::clamp (fraction, 0.05, 0.98));
}

FilterCharacter filterMotionCharacter (float filterDrive)
{
    const float drive = dsp::clamp01 (filterDrive);
    // Drive from 0 to 1 takes q from 0.78 to 2.18; a drive of 0.25 gives q 1.13, k about 0.88 and
    // a drive factor of 1.4.
    const float q = std::clamp (1.4f * drive + 0.78f, 0.5f, 2.4f);
    return { q, 1.0f / q, 1.0f + 1.6f * drive };
}

FilterMotionCutoffs filterMotionCutoffs (const FilterMotionSettings& settings, int blockStart, int numSamples,
                                         float landing, double sampleRate)
{
    const float nyq = 0.45f * static_cast<float> (dsp::sanitiseSampleRate (sampleRate));
    // Interpolating logarithms sweeps by equal musical intervals: halfway from 20 to 2000 Hz is
    // 200 Hz, not 1010. The 20 Hz floor also keeps zero and negative values out of the log.
    auto logOf = [] (float hz) { return std::log (std::isfinite (hz) ? std::max (hz, 20.0f) : 20.0f); };
    const float hpStart = logOf (settings.hpfStart), hpEnd = logOf (settings.hpfEnd);
    const float lpStart = logOf (settings.lpfStart), lpEnd = logOf (settings.lpfEnd);

    float hp = hpStart, lp = lpStart;
    if (settings.filterMotion)
    {
        const float u = numSamples < 2 ? 0.0f : static_cast<float> (blockStart) / static_cast<float> (numSamples - 1);
        const float e = filterMotionEnvelope (settings.filterMotionMode, settings.filterCurve, u, landing);
        hp = hpStart + (hpEnd - hpStart) * e;
        lp = lpStart + (lpEnd - lpStart) * e;
    }
    return { std::min (std::exp (hp), nyq), std::min (std::exp (lp), nyq) };
}

bool applyFilterMotion (float* const* channels, int numChannels, int numSamples, double sampleRate,
                        const FilterMotionSettings& settings, long long landingSample, long long trimIn,
                        const std::atomic<bool>* stop)
{
    if (! settings.filterOn || numSamples < 1 || channels == nullptr)
        return true;

    const ScopedFlushDenormals noDenormals;
    const double rate = dsp::sanitiseSampleRate (sampleRate);
    const int used = std::min (2, numChannels);
    const float nyq = 0.45f * static_cast<float> (rate);
    const int sections = settings.filterSlope == 0 ? 1 : 2;
    const auto character = filterMotionCharacter (settings.filterDrive);
    const float drive = dsp::clamp01 (settings.filterDrive);
    const float landing = filterMotionLanding (numSamples, landingSample, trimIn);

    // One state per channel and section, as two sections in series hear different signals.
    SvfState hpStates[2][2];
    SvfState lpStates[2][2];

    static_assert (dsp::stopCheckInterval % motionBlockSize == 0, "stop looks fall on block starts");
    for (int blockStart = 0; blockStart < numSamples; blockStart += motionBlockSize)
    {
        if (blockStart % dsp::stopCheckInterval == 0 && dsp::isStopRequested (stop))
            return false;
        const int blockEnd = std::min (numSamples, blockStart + motionBlockSize);
        const auto cutoffs = filterMotionCutoffs (settings, blockStart, numSamples, landing, rate);
        const bool hpOn = cutoffs.highPassHz > 21.0f;
        // A low-pass at the cap counts as off: at 44100 Hz, 20000 Hz is held to 19845 and skipped,
        // while at 48000 Hz the cap is 21600 and the same setting filters.
        const bool lpOn = cutoffs.lowPassHz < 0.999f * nyq;
        const float hpG = cutoffToG (cutoffs.highPassHz, rate);
        const float lpG = cutoffToG (cutoffs.lowPassHz, rate);

        for (int c = 0; c < used; ++c)
        {
            float* samples = channels[c];
            if (samples == nullptr)
                continue;
            for (int i = blockStart; i < blockEnd; ++i)
            {
                float y = samples[i];
                if (hpOn)
                    for (int s = 0; s < sections; ++s)
                        y = svfStep (hpStates[c][s], y, hpG, character.k).highPass;
                if (lpOn)
                    for (int s = 0; s < sections; ++s)
                        y = svfStep (lpStates[c][s], y, lpG, character.k).lowPass;
                // Blends in a tanh limiter. Dividing by driveFactor keeps quiet samples near unity
                // gain and bends loud ones: at drive 0.25, y = 1 becomes 0.25 x 0.632 + 0.75,
                // about 0.91.
                if (drive > 0.001f)
                    y = drive * std::tanh (character.driveFactor * y) / character.driveFactor + (1.0f - drive) * y;
                samples[i] = y;
            }
        }
    }
    return true;
}
