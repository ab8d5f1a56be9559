#pragma once

// The 12 dB/octave filters of the audio path and of the printed swell, all
// built on one topology-preserving state-variable step. Plain C++: channel
// pointers in, nothing allocated, nothing locked.

#include <atomic>

struct SvfState
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    void reset() { ic1 = ic2 = 0.0f; }
};

struct SvfOutput
{
    float lowPass;
    float highPass;
};

// One sample of the state-variable filter; g = tan(pi fc / rate), k = 1 / Q.
SvfOutput svfStep (SvfState& state, float x, float g, float k);

// The cutoff a 12 dB pass really runs at: 10 Hz below 10 Hz (NaN included),
// else at most 0.45 x the rate.
float clampFilterCutoff (float cutoffHz, double sampleRate);

// One Butterworth (Q = 1/sqrt 2) high- or low-pass pass in place; the state
// pointers persist across calls.
void applyButterworthFilter (float* samples, int numSamples, float cutoffHz, double sampleRate,
                             bool highPass, float* ic1, float* ic2);

// The output high-/low-pass pair with fresh state over a finished buffer (first
// two channels); a high-pass at or below 22 Hz and a low-pass at or above
// 19000 Hz are off. stop, when given, ends it early (false).
bool applyStaticOutputFilters (float* const* channels, int numChannels, int numSamples,
                               float hpfHz, float lpfHz, double sampleRate, const std::atomic<bool>* stop = nullptr);

// The real-time output filter pair: cutoffs glide toward their targets with a
// 50 ms time constant (stepped once per block), and a filter at its bypass end
// is skipped with its state cleared.
class OutputFilterStage
{
public:
    OutputFilterStage();

    void prepare (double sampleRate);
    // Clears the filter states; the smoothed cutoffs keep their values.
    void reset();
    // Starts the cutoffs at these values with no glide (non-finite ignored).
    void setCutoffsImmediately (float hpfHz, float lpfHz);

    // Non-finite targets are ignored (the cutoff keeps gliding where it was).
    void process (float* const* channels, int numChannels, int numSamples, float targetHpfHz, float targetLpfHz);

    float getSmoothedHpf() const { return smoothedHpf; }
    float getSmoothedLpf() const { return smoothedLpf; }
    bool isHighPassOn() const { return smoothedHpf > 22.0f; }
    bool isLowPassOn() const { return smoothedLpf < 19000.0f; }

private:
    double sampleRate = 44100.0;
    float smoothing = 1.0f / 2205.0f; // per sample: 1 / (50 ms in samples)
    float smoothedHpf = 20.0f;
    float smoothedLpf = 20000.0f;
    SvfState hpfStates[2];
    SvfState lpfStates[2];
};

// The print lane's final filter: settings as the editor holds them.
struct FilterMotionSettings
{
    bool filterOn = false;
    bool filterMotion = false;
    float hpfStart = 20.0f;
    float hpfEnd = 20.0f;
    float lpfStart = 20000.0f;
    float lpfEnd = 20000.0f;
    int filterSlope = 1;      // 0 "12 dB", 1 "24 dB"
    int filterCurve = 0;      // 0 "Linear", 1 "Exp", 2 "Log", 3 "S-Curve"
    int filterMotionMode = 0; // 0 "Rise Only", 1 "Rise+Fall", 2 "Fall Only"
    float filterDrive = 0.25f; // "Char", 0..1
};

// C(t) of the motion curves, t held to [0, 1].
float filterMotionCurve (int curve, float t);

// Motion envelope E at position u (0..1 of the window) with the landing at
// fraction landing: 0 means start cutoffs, 1 end cutoffs.
float filterMotionEnvelope (int mode, int curve, float u, float landing);

// Landing fraction of the window: 0.85 for windows under 2 samples, else
// (landingSample - trimIn) / numSamples held to 0.05..0.98.
float filterMotionLanding (int numSamples, long long landingSample, long long trimIn);

// Resonance k = 1/Q and drive factor from "Char".
struct FilterCharacter
{
    float q;
    float k;
    float driveFactor;
};
FilterCharacter filterMotionCharacter (float filterDrive);

// Cutoffs of the block starting at blockStart (log-frequency interpolation
// by the envelope when motion is on, start values otherwise; at most 0.45 x rate).
struct FilterMotionCutoffs
{
    float highPassHz;
    float lowPassHz;
};
FilterMotionCutoffs filterMotionCutoffs (const FilterMotionSettings& settings, int blockStart, int numSamples,
                                         float landing, double sampleRate);

// Applies the print filter in place to the first two channels, in blocks of
// 64 samples whose cutoffs are fixed at the block start, then the "Char" drive.
// Denormals are flushed while it runs. Nothing happens when the filter is off.
// stop, when given, ends it early (false; the rest is left as it was).
bool applyFilterMotion (float* const* channels, int numChannels, int numSamples, double sampleRate,
                        const FilterMotionSettings& settings, long long landingSample, long long trimIn,
                        const std::atomic<bool>* stop = nullptr);
