#include "engines/VelvetHall.h"

#include <cmath>

namespace
{
constexpr std::array<float, VelvetHall::numLines> lineBaseMs { 23.3f, 29.7f, 31.5f, 37.1f, 41.1f, 43.7f, 47.3f, 53.9f };
constexpr std::array<float, VelvetHall::numLines> lineLfoHz { 0.21f, 0.24f, 0.29f, 0.33f, 0.37f, 0.41f, 0.45f, 0.49f };
constexpr std::array<float, 4> earlyTapMs { 7.0f, 13.0f, 19.0f, 23.0f };
constexpr std::array<float, 4> earlyTapGains { 0.8f, 0.6f, 0.5f, 0.4f };
constexpr std::array<float, VelvetHall::numAllpasses> allpassMs { 4.7f, 6.4f, 8.1f, 9.8f, 12.1f, 14.3f };

constexpr double preDelayBufferSeconds = 0.26;
constexpr float maxSizeFactor = 1.6f; // Size 1 + 0.6
constexpr double lineBufferSeconds = 0.15;
constexpr float duckDecay = 0.99965f;
constexpr float duckDepth = 2.6f;
} // namespace

VelvetHall::VelvetHall()
{
    prepare (kDefaultEngineSampleRate);
    setParameters (makeDefaultReverbParameters (ReverbType::velvetHall));
}

void VelvetHall::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);

    // The early taps sit up to Size x 23 ms behind the pre-delay, so the
    // buffer holds the longest pre-delay plus the longest tap.
    const int preDelayReach = static_cast<int> (std::floor (preDelayBufferSeconds * sampleRate));
    const int longestTap = static_cast<int> (std::ceil (maxSizeFactor * earlyTapMs.back() * 0.001 * sampleRate));
    maxPreDelaySamples = static_cast<float> (preDelayReach);
    preDelay.resize (4 + preDelayReach + longestTap + 2);

    const int lineLength = 8 + static_cast<int> (std::floor (lineBufferSeconds * sampleRate));
    lines.resize (lineLength);

    for (size_t k = 0; k < allpasses.size(); ++k)
    {
        const int length = static_cast<int> (std::floor (allpassMs[k] * sampleRate / 1000.0));
        allpasses[k].resize (length < 2 ? 1 : length);
    }

    updateLfoRates();
    reset();
}

void VelvetHall::reset()
{
    preDelay.clear();
    lines.clear();
    for (size_t i = 0; i < numLines; ++i)
    {
        lineDampingStates[i] = 0.0f;
        lineLfos.setPhase (i, static_cast<float> (i) * 0.13f);
    }
    for (auto& allpass : allpasses)
        allpass.clear();

    inputLowCutState = 0.0f;
    inputHighCutState = 0.0f;
    outputStage.reset();
    duckFollower.reset();
}

void VelvetHall::setParameters (const ReverbParameters& rawKnobs)
{
    const auto v = sanitiseReverbParameters (ReverbType::velvetHall, rawKnobs);
    const double sr = sampleRate;

    // Below one sample there is no pre-delay at all.
    preDelaySamples = dsp::preDelayToSamples (v[2], sr, maxPreDelaySamples);
    if (preDelaySamples < 1.0f)
        preDelaySamples = 0.0f;

    mod = dsp::clamp01 (v[5]);
    width = dsp::clamp01 (v[6]);
    mix = dsp::clamp01 (v[7]);
    duck = dsp::clamp01 (v[8]);
    outputGain = dsp::reverbOutputGain (v[9]);

    sizeFactor = dsp::clamp01 (v[0]) + 0.6f;
    float delaySum = 0.0f;
    for (size_t i = 0; i < numLines; ++i)
    {
        const float wanted = static_cast<float> (sizeFactor * lineBaseMs[i] * 0.001 * sr);
        const float longest = static_cast<float> (lines.size() - 4);
        lineDelaySamples[i] = dsp::clampFinite (wanted, 4.0f, std::max (4.0f, longest));
        delaySum += lineDelaySamples[i];
    }

    for (size_t k = 0; k < earlyTapSamples.size(); ++k)
        earlyTapSamples[k] = static_cast<float> (sizeFactor * earlyTapMs[k] * 0.001 * sr) + preDelaySamples;

    const float coefficient = 0.5f + 0.3f * dsp::clamp01 (v[4]);
    for (auto& allpass : allpasses)
        allpass.coefficient = coefficient;

    const float rt60 = dsp::rt60Seconds (dsp::rt60::velvetHall, v[1]);
    const float meanLineSeconds = static_cast<float> (delaySum / static_cast<float> (numLines) / sr);
    feedbackGain = dsp::loopGainForRt60 (dsp::rt60::velvetHall, meanLineSeconds, rt60);

    const float tone = dsp::clamp01 (v[3]);
    dampingCoefficient = dsp::onePoleCoefficient (3400.0 + 9100.0 * tone, sr);
    outputHighCutCoefficient = dsp::onePoleCoefficient (8000.0 + 7000.0 * tone, sr);
    inputLowCutCoefficient = dsp::onePoleCoefficient (120.0, sr);
    inputHighCutCoefficient = dsp::onePoleCoefficient (15000.0, sr);
    outputLowCutCoefficient = dsp::onePoleCoefficient (150.0, sr);

    injectionGain = 0.18f;
    modulationDepth = static_cast<float> (0.002 * sr) * mod;
    modulationRateFactor = 1.4f * mod + 0.6f;
    updateLfoRates();
}

void VelvetHall::updateLfoRates()
{
    std::array<float, numLines> rates {};
    for (size_t i = 0; i < numLines; ++i)
        rates[i] = lineLfoHz[i] * modulationRateFactor;
    lineLfos.setRates (rates, static_cast<float> (sampleRate));
}

void VelvetHall::processSample (float inL, float inR, float* outL, float* outR)
{
    SideFrame frame;
    runInputSide (inL, inR, frame);
    float loopL = 0.0f, loopR = 0.0f;
    runLoop (frame, loopL, loopR);
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

void VelvetHall::processInputSide (float inL, float inR, SideFrame& toLoop) { runInputSide (inL, inR, toLoop); }
void VelvetHall::processLoop (const SideFrame& fromInput, float& loopL, float& loopR) { runLoop (fromInput, loopL, loopR); }
void VelvetHall::processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

void VelvetHall::runInputSide (float inL, float inR, SideFrame& toLoop)
{
    const float m = (inL + inR) * 0.5f;
    inputLowCutState += (m - inputLowCutState) * inputLowCutCoefficient;
    inputHighCutState += (m - inputLowCutState - inputHighCutState) * inputHighCutCoefficient;
    const float x = inputHighCutState;

    const float p = preDelay.readPreDelay (preDelaySamples, x);
    preDelay.write (x);

    std::array<float, 4> earlyTaps {};
    preDelay.readBehindFour (earlyTapSamples.data(), earlyTaps.data());
    float early = 0.0f;
    for (size_t k = 0; k < earlyTaps.size(); ++k)
        early += earlyTapGains[k] * earlyTaps[k];
    early *= 0.12f;

    float d = p;
    for (auto& allpass : allpasses)
        d = allpass.process (d);

    toLoop.values[0] = d;
    toLoop.values[1] = early;
}

void VelvetHall::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float d = fromInput.values[0];
    const float early = fromInput.values[1];

    std::array<float, numLines> wobble {};
    lineLfos.step (wobble);
    std::array<float, numLines> distances {};
    for (size_t i = 0; i < numLines; ++i)
        distances[i] = wobble[i] * modulationDepth + lineDelaySamples[i];
    std::array<float, numLines> reads {};
    lines.readBehind (distances, reads);
    std::array<float, numLines> y {};
    const float damping = dampingCoefficient;
    for (size_t i = 0; i < numLines; ++i)
    {
        lineDampingStates[i] += (reads[i] - lineDampingStates[i]) * damping;
        y[i] = lineDampingStates[i];
    }

    // Normalised 8-point Walsh-Hadamard transform, natural order: butterflies
    // of stride 1, 2 and 4, each pair (a, b) becoming (a + b, a - b).
    std::array<float, numLines> h = y;
    const auto butterfly = [&h] (size_t j, size_t stride)
    {
        const float a = h[j];
        const float b = h[j + stride];
        h[j] = a + b;
        h[j + stride] = a - b;
    };
    butterfly (0, 1); butterfly (2, 1); butterfly (4, 1); butterfly (6, 1);
    butterfly (0, 2); butterfly (1, 2); butterfly (4, 2); butterfly (5, 2);
    butterfly (0, 4); butterfly (1, 4); butterfly (2, 4); butterfly (3, 4);

    const float injection = d * injectionGain;
    const float gain = feedbackGain;
    std::array<float, numLines> feedback {};
    for (size_t i = 0; i < numLines; ++i)
        feedback[i] = h[i] * 0.35355338f * gain + injection;
    lines.write (feedback);

    loopL = (y[0] - y[2] + y[5] - y[7]) * 0.5f + early;
    loopR = (y[1] - y[3] + y[4] - y[6]) * 0.5f + early;
}

void VelvetHall::runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    float wetL = 0.0f, wetR = 0.0f;
    outputStage.process (loopL, loopR, width, 2.0f, outputLowCutCoefficient, outputHighCutCoefficient, outputGain, wetL, wetR);
    const float duckGain = duckFollower.process (inL, inR, duckDecay, duck, duckDepth);
    dsp::mixReverbOutput (wetL, wetR, inL, inR, mix, duckGain, *outL, *outR);
}
