#include "engines/ShimmerVerb.h"

#include <cmath>

namespace
{
constexpr std::array<float, ShimmerVerb::numLines> lineBaseMs { 31.7f, 37.9f, 42.3f, 46.1f };
constexpr std::array<float, ShimmerVerb::numLines> lineLfoHz { 0.07f, 0.11f, 0.17f, 0.23f };
constexpr double preDelayBufferSeconds = 0.18;
constexpr double lineBufferSeconds = 0.14;
constexpr float octaveUp = 2.0f;
} // namespace

ShimmerVerb::ShimmerVerb()
{
    prepare (kDefaultEngineSampleRate);
    setParameters (makeDefaultReverbParameters (ReverbType::shimmerVerb));
}

void ShimmerVerb::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);

    preDelay.resize (4 + static_cast<int> (std::floor (preDelayBufferSeconds * sampleRate)));
    const int lineLength = 8 + static_cast<int> (std::floor (lineBufferSeconds * sampleRate));
    lines.resize (lineLength);

    for (size_t k = 0; k < allpasses.size(); ++k)
    {
        const double ms = 4.3 + 1.5 * static_cast<double> (k);
        const int length = static_cast<int> (std::floor (ms * sampleRate / 1000.0));
        allpasses[k].resize (length < 2 ? 1 : length);
    }

    octaveShifter.prepare (sampleRate);
    octaveShifter.setTargetRatio (octaveUp);

    updateLfoRates();
    reset();
}

void ShimmerVerb::reset()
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

    // Each pass starts with an empty shifter already at the octave.
    octaveShifter.resetForPass (octaveUp);

    inputLowCutState = inputHighCutState = 0.0f;
    shimmerLowCutState = shimmerHighCutState = 0.0f;
    outputStage.reset();
}

void ShimmerVerb::setParameters (const ReverbParameters& rawKnobs)
{
    const auto v = sanitiseReverbParameters (ReverbType::shimmerVerb, rawKnobs);
    const double sr = sampleRate;

    // Below one sample there is no pre-delay at all.
    preDelaySamples = dsp::preDelayToSamples (v[2], sr, static_cast<float> (preDelay.size() - 4));
    if (preDelaySamples < 1.0f)
        preDelaySamples = 0.0f;

    mod = dsp::clamp01 (v[5]);
    width = dsp::clamp01 (v[6]);
    mix = dsp::clamp01 (v[7]);
    shimmer = dsp::clamp01 (v[8]);
    outputGain = dsp::reverbOutputGain (v[9]);

    const float sizeScale = 1.2f * dsp::clamp01 (v[0]) + 0.7f;
    float delaySum = 0.0f;
    for (size_t i = 0; i < numLines; ++i)
    {
        const float wanted = static_cast<float> (sizeScale * lineBaseMs[i] * 0.001 * sr);
        const float longest = static_cast<float> (lines.size() - 4);
        lineDelaySamples[i] = dsp::clampFinite (wanted, 4.0f, std::max (4.0f, longest));
        delaySum += lineDelaySamples[i];
    }

    const float coefficient = 0.5f + 0.3f * dsp::clamp01 (v[4]);
    for (auto& allpass : allpasses)
        allpass.coefficient = coefficient;

    const float rt60 = dsp::rt60Seconds (dsp::rt60::shimmerVerb, v[1]);
    const float meanLineSeconds = static_cast<float> (delaySum / static_cast<float> (numLines) / sr);
    feedbackGain = dsp::loopGainForRt60 (dsp::rt60::shimmerVerb, meanLineSeconds, rt60);

    const float tone = dsp::clamp01 (v[3]);
    dampingCoefficient = dsp::onePoleCoefficient (4500.0 + 7500.0 * tone, sr);
    shimmerHighCutCoefficient = dsp::onePoleCoefficient (6000.0 + 6000.0 * tone, sr);
    outputHighCutCoefficient = dsp::onePoleCoefficient (6500.0 + 7500.0 * tone, sr);
    inputLowCutCoefficient = dsp::onePoleCoefficient (120.0, sr);
    inputHighCutCoefficient = dsp::onePoleCoefficient (16000.0, sr);
    shimmerLowCutCoefficient = dsp::onePoleCoefficient (320.0, sr);
    outputLowCutCoefficient = dsp::onePoleCoefficient (190.0, sr);

    modulationDepth = static_cast<float> (0.0016 * sr) * mod;
    modulationRateFactor = 1.5f * mod + 0.3f;
    updateLfoRates();
}

void ShimmerVerb::processSample (float inL, float inR, float* outL, float* outR)
{
    SideFrame frame;
    runInputSide (inL, inR, frame);
    float loopL = 0.0f, loopR = 0.0f;
    runLoop (frame, loopL, loopR);
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

void ShimmerVerb::processInputSide (float inL, float inR, SideFrame& toLoop) { runInputSide (inL, inR, toLoop); }
void ShimmerVerb::processLoop (const SideFrame& fromInput, float& loopL, float& loopR) { runLoop (fromInput, loopL, loopR); }
void ShimmerVerb::processOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    runOutputSide (loopL, loopR, inL, inR, outL, outR);
}

void ShimmerVerb::runInputSide (float inL, float inR, SideFrame& toLoop)
{
    const float m = (inL + inR) * 0.5f;
    inputLowCutState += (m - inputLowCutState) * inputLowCutCoefficient;
    inputHighCutState += (m - inputLowCutState - inputHighCutState) * inputHighCutCoefficient;
    const float x = inputHighCutState;

    const float p = preDelay.readPreDelay (preDelaySamples, x);
    preDelay.write (x);

    float d = p;
    for (auto& allpass : allpasses)
        d = allpass.process (d);

    toLoop.values[0] = 0.25f * d;
}

void ShimmerVerb::runLoop (const SideFrame& fromInput, float& loopL, float& loopR)
{
    const float diffusedInjection = fromInput.values[0];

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

    // Octave path: high-passed quarter of the line sum, shifted, low-passed, saturated.
    const float quarterSum = (y[0] + y[1] + y[2] + y[3]) * 0.25f;
    shimmerLowCutState += (quarterSum - shimmerLowCutState) * shimmerLowCutCoefficient;
    const float frameRatio = octaveShifter.advanceRatio();
    const float shifted = octaveShifter.processSample (0, quarterSum - shimmerLowCutState, frameRatio);
    shimmerHighCutState += (shifted - shimmerHighCutState) * shimmerHighCutCoefficient;
    const float sh = dsp::tanhFast (shimmerHighCutState);

    const float g = (1.0f - 0.12f * shimmer) * feedbackGain * 0.5f;
    const float inject = 0.55f * shimmer * sh + diffusedInjection;
    lines.write ({ (y[0] + y[1] + y[2] + y[3]) * g + inject,
                   (y[0] - y[1] + y[2] - y[3]) * g + inject,
                   (y[0] + y[1] - y[2] - y[3]) * g + inject,
                   (y[0] - y[1] - y[2] + y[3]) * g + inject });

    // Shimmer 0 is a plain four-line reverb: the octave stays out of the output too.
    const float octaveOut = shimmer > 0.0f ? 0.3f * sh : 0.0f;
    loopL = y[0] - y[3] + octaveOut;
    loopR = y[1] - y[2] + octaveOut;
}

void ShimmerVerb::runOutputSide (float loopL, float loopR, float inL, float inR, float* outL, float* outR)
{
    float wetL = 0.0f, wetR = 0.0f;
    outputStage.process (loopL, loopR, width, 2.0f, outputLowCutCoefficient, outputHighCutCoefficient, outputGain, wetL, wetR);
    dsp::mixReverbOutput (wetL, wetR, inL, inR, mix, 1.0f, *outL, *outR);
}

void ShimmerVerb::updateLfoRates()
{
    std::array<float, numLines> rates {};
    for (size_t i = 0; i < rates.size(); ++i)
        rates[i] = lineLfoHz[i] * modulationRateFactor;
    lineLfos.setRates (rates, static_cast<float> (sampleRate));
}
