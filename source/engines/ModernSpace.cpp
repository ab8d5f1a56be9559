#include "engines/ModernSpace.h"

#include <cmath>

namespace
{
constexpr std::array<float, ModernSpace::numLines> lineBaseMs { 30.5f, 36.3f, 40.9f, 44.3f };
constexpr std::array<float, ModernSpace::numLines> lineLfoHz { 0.1f, 0.16f, 0.24f, 0.34f };
constexpr std::array<float, ModernSpace::numEarlyTaps> earlyTapMs {
    7.3f, 11.1f, 16.7f, 21.3f, 28.9f, 34.7f, 41.3f, 48.7f, 56.1f, 63.3f, 71.9f, 79.1f
};
constexpr std::array<float, ModernSpace::numEarlyTaps> earlyTapGains {
    0.7f, 0.62f, 0.55f, 0.49f, 0.43f, 0.38f, 0.34f, 0.3f, 0.26f, 0.23f, 0.2f, 0.17f
};

constexpr double preDelayBufferSeconds = 0.55;
constexpr double lineBufferSeconds = 0.13;
constexpr float duckDecay = 0.9997f;
constexpr float duckDepth = 2.6f;
} // namespace

ModernSpace::ModernSpace()
{
    prepare (kDefaultEngineSampleRate);
    setParameters (makeDefaultReverbParameters (ReverbType::modernSpace));
}

void ModernSpace::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);

    // The pre-delay may use half the buffer; the early taps (up to 1.5 x 79.1 ms)
    // behind it stay well inside the other half.
    const int preDelayLength = 4 + static_cast<int> (std::floor (preDelayBufferSeconds * sampleRate));
    preDelay.resize (preDelayLength);
    maxPreDelaySamples = static_cast<float> (preDelayLength / 2);

    const int lineLength = 8 + static_cast<int> (std::floor (lineBufferSeconds * sampleRate));
    lines.resize (lineLength);

    for (size_t k = 0; k < allpasses.size(); ++k)
    {
        const double ms = 4.1 + 1.3 * static_cast<double> (k);
        const int length = static_cast<int> (std::floor (ms * sampleRate / 1000.0));
        allpasses[k].resize (length < 2 ? 1 : length);
    }

    updateLfoRates();
    reset();
}

void ModernSpace::reset()
{
    preDelay.clear();
    lines.clear();
    for (size_t i = 0; i < numLines; ++i)
    {
        lineDampingStates[i] = 0.0f;
        lineLfos.setPhase (i, static_cast<float> (i) * 0.25f);
    }
    for (auto& allpass : allpasses)
        allpass.clear();

    inputLowCutState = 0.0f;
    inputHighCutState = 0.0f;
    outputStage.reset();
    duckFollower.reset();
}

void ModernSpace::setParameters (const ReverbParameters& rawKnobs)
{
    const auto v = sanitiseReverbParameters (ReverbType::modernSpace, rawKnobs);
    const double sr = sampleRate;
    const float size = dsp::clamp01 (v[0]);

    // Below one sample there is no pre-delay at all.
    preDelaySamples = dsp::preDelayToSamples (v[2], sr, maxPreDelaySamples);
    if (preDelaySamples < 1.0f)
        preDelaySamples = 0.0f;

    mod = dsp::clamp01 (v[5]);
    width = dsp::clamp01 (v[6]);
    mix = dsp::clamp01 (v[7]);
    duck = dsp::clamp01 (v[8]);
    outputGain = dsp::reverbOutputGain (v[9]);

    earlySizeFactor = size + 0.5f;
    for (size_t k = 0; k < earlyTapSamples.size(); ++k)
        earlyTapSamples[k] = static_cast<float> (earlySizeFactor * earlyTapMs[k] * 0.001 * sr) + preDelaySamples;

    const float lineScale = 1.1f * size + 0.7f;
    float delaySum = 0.0f;
    for (size_t i = 0; i < numLines; ++i)
    {
        const float wanted = static_cast<float> (lineScale * lineBaseMs[i] * 0.001 * sr);
        const float longest = static_cast<float> (lines.size() - 4);
        lineDelaySamples[i] = dsp::clampFinite (wanted, 4.0f, std::max (4.0f, longest));
        delaySum += lineDelaySamples[i];
    }

    const float coefficient = 0.45f + 0.32f * dsp::clamp01 (v[4]);
    for (auto& allpass : allpasses)
        allpass.coefficient = coefficient;

    const float rt60 = dsp::rt60Seconds (dsp::rt60::modernSpace, v[1]);
    const float meanLineSeconds = static_cast<float> (delaySum / static_cast<float> (numLines) / sr);
    feedbackGain = dsp::loopGainForRt60 (dsp::rt60::modernSpace, meanLineSeconds, rt60);

    const float tone = dsp::clamp01 (v[3]);
    dampingCoefficient = dsp::onePoleCoefficient (4000.0 + 10000.0 * tone, sr);
    outputHighCutCoefficient = dsp::onePoleCoefficient (6000.0 + 8000.0 * tone, sr);
    inputLowCutCoefficient = dsp::onePoleCoefficient (110.0, sr);
    inputHighCutCoefficient = dsp::onePoleCoefficient (16000.0, sr);
    outputLowCutCoefficient = dsp::onePoleCoefficient (160.0, sr);

    earlyToOutputGain = 0.35f;
    modulationDepth = static_cast<float> (0.0014 * sr) * mod;
    modulationRateFactor = 1.6f * mod + 0.4f;
    updateLfoRates();
}

void ModernSpace::processSample (float inL, float inR, float* outL, float* outR)
{
    SideFrame frame;
    runInputSide (inL, inR, frame);
    float loopL = 0.0f, loopR = 0.0f;
    runLoop (frame, loopL, loopR);
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

void ModernSpace::processInputSide (float inL, float inR, SideFrame& toLoop) { runInputSide (inL, inR, toLoop); }
void ModernSpace::processLoop (const SideFrame& fromInput, float& loopL, float& loopR) { runLoop (fromInput, loopL, loopR); }
void ModernSpace::processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

void ModernSpace::runInputSide (float inL, float inR, SideFrame& toLoop)
{
    const float m = (inL + inR) * 0.5f;
    inputLowCutState += (m - inputLowCutState) * inputLowCutCoefficient;
    inputHighCutState += (m - inputLowCutState - inputHighCutState) * inputHighCutCoefficient;
    const float x = inputHighCutState;

    const float p = preDelay.readPreDelay (preDelaySamples, x);
    preDelay.write (x);

    // Even taps weigh 0.45 in the first sum, odd taps 0.45 in the second.
    static_assert (numEarlyTaps % 4 == 0, "taps are read four at a time");
    std::array<float, numEarlyTaps> earlyTaps {};
    for (size_t k = 0; k < numEarlyTaps; k += 4)
        preDelay.readBehindFour (earlyTapSamples.data() + k, earlyTaps.data() + k);
    float earlyA = 0.0f, earlyB = 0.0f;
    for (size_t k = 0; k < numEarlyTaps; k += 2)
    {
        const float even = earlyTapGains[k] * earlyTaps[k];
        const float odd = earlyTapGains[k + 1] * earlyTaps[k + 1];
        earlyA += 0.45f * even + odd;
        earlyB += even + 0.45f * odd;
    }

    float d = p;
    for (auto& allpass : allpasses)
        d = allpass.process (d);
    toLoop.values[0] = 0.28f * d;
    toLoop.values[1] = earlyToOutputGain * earlyA;
    toLoop.values[2] = earlyToOutputGain * earlyB;
}

void ModernSpace::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float injection = fromInput.values[0];
    const float weightedEarlyA = fromInput.values[1];
    const float weightedEarlyB = fromInput.values[2];

    std::array<float, numLines> wobbles {};
    lineLfos.step (wobbles);
    std::array<float, numLines> distances {};
    for (size_t i = 0; i < numLines; ++i)
        distances[i] = wobbles[i] * modulationDepth + lineDelaySamples[i];
    std::array<float, numLines> reads {};
    lines.readBehind (distances, reads);
    std::array<float, numLines> y {};
    const float damping = dampingCoefficient;
    for (size_t i = 0; i < numLines; ++i)
    {
        lineDampingStates[i] += (reads[i] - lineDampingStates[i]) * damping;
        y[i] = lineDampingStates[i];
    }

    const float g = 0.5f * feedbackGain;
    lines.write ({ (y[0] + y[1] + y[2] + y[3]) * g + injection,
                   (y[0] - y[1] + y[2] - y[3]) * g + injection,
                   (y[0] + y[1] - y[2] - y[3]) * g + injection,
                   (y[0] - y[1] - y[2] + y[3]) * g + injection });

    loopL = y[0] - y[3] + weightedEarlyB;
    loopR = y[1] - y[2] + weightedEarlyA;
}

void ModernSpace::runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    float wetL = 0.0f, wetR = 0.0f;
    outputStage.process (loopL, loopR, width, 2.0f, outputLowCutCoefficient, outputHighCutCoefficient, outputGain, wetL, wetR);
    const float duckGain = duckFollower.process (inL, inR, duckDecay, duck, duckDepth);
    dsp::mixReverbOutput (wetL, wetR, inL, inR, mix, duckGain, *outL, *outR);
}

void ModernSpace::updateLfoRates()
{
    std::array<float, numLines> rates {};
    for (size_t i = 0; i < rates.size(); ++i)
        rates[i] = lineLfoHz[i] * modulationRateFactor;
    lineLfos.setRates (rates, static_cast<float> (sampleRate));
}
