/*
 * Each sample moves a slow random wander, reads both lines at the wandered delay, and splits each
 * read into a feedback path and a separate output stage. The degradation happens at the write, so
 * even the first echo is held and crushed, while the micro-drift sits in the feedback path and is
 * heard only on later repeats. The wander and both channels' write noise share one generator, left
 * before right, so draw order matters.
 */
#include "engines/VaultDelay.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::uint32_t noiseSeed = 0x6C8E9CF5u;
constexpr int firstWanderAfterReset = 1000;
} // namespace

VaultDelay::VaultDelay()
{
    prepareAtDefaults();
}

void VaultDelay::prepareEngine()
{
    for (Channel* channel : { &left, &right })
    {
        channel->hold.prepare (sampleRate);
    }
    drift.prepare (sampleRate);
}

void VaultDelay::clearEngine()
{
    for (Channel* channel : { &left, &right })
    {
        channel->hold.reset();
        channel->loopLow = channel->loopHigh = channel->outLow = 0.0f;
    }
    drift.reset();
    wanderValue = wanderTarget = 0.0f;
    // Until this countdown ends the target stays 0, so the read starts at the plain delay.
    wanderCountdown = firstWanderAfterReset;
    noise.seed (noiseSeed);
}

void VaultDelay::deriveEngineCoefficients()
{
    const auto sr = static_cast<float> (sampleRate);
    // At 48 kHz, character 0 gives 57600 Hz, a period under one sample, and character 1 gives 6000
    // Hz, or 8 samples. The floor of 10 keeps the division below valid.
    const float holdRate = std::max (10.0f, 1.2f * sr + (6000.0f - 1.2f * sr) * character);
    const float jitterDepth = dsp::clamp01 (0.6f * movement);
    for (Channel* channel : { &left, &right })
        channel->hold.setPeriod (sr / holdRate, jitterDepth);

    crusher.setBits (dsp::crusherBitsFor (character, 8.0f));
    outputDrive = 0.85f * character;
    noiseAmount = 0.03f * character;

    const float a = dsp::clamp01 (0.55f * movement);
    // Squaring keeps low settings subtle: movement 1 gives about 10 samples at 48 kHz. At movement
    // 0 the depth is 0 and the walk is switched off.
    const float walkDepth = 0.0007f * sr * a * a;
    const int walkPeriod = std::max (8, static_cast<int> (1600.0f - 1480.0f * dsp::clamp01 (0.5f * movement + 0.3f)));
    drift.setWalk (walkDepth > 0.0001f, walkDepth, walkPeriod, movement);

    wanderDepth = 0.0025f * sr * movement * movement;

    const float darkness = dsp::clamp01 ((1.0f - tone) * 0.6f + character * 0.4f);
    loopLowCoeff = dsp::onePoleCoefficient (9000.0f - 7500.0f * darkness, sampleRate);
    loopHighCoeff = dsp::onePoleCoefficient (110.0, sampleRate);
    outLowCoeff = dsp::onePoleCoefficient (3000.0, sampleRate);

    crossFeed = 0.4f * width;
    stereoOffset = 0.01f * sr * width;
}

float VaultDelay::feedbackPath (int channelIndex, Channel& channel, float x)
{
    const float y = drift.process (channelIndex, x);
    channel.loopLow += (y - channel.loopLow) * loopLowCoeff;
    channel.loopHigh += (channel.loopLow - channel.loopHigh) * loopHighCoeff;
    return dsp::tanhFast (channel.loopLow - channel.loopHigh);
}

// The noise follows the size of the channel's own feedback and input, so silence stays silent.
// With character 1, input 0.5, path 0.4 and feedback 0.5, its scale is 0.7 x 0.03 = 0.021.
void VaultDelay::writeLoop (Channel& channel, DelayLine& line, float ownPath, float otherPath, float in)
{
    const float n = noise.next();
    const float sum = ((1.0f - crossFeed) * ownPath + crossFeed * otherPath) * feedback + in;
    const float noisy = sum + (std::fabs (ownPath) * feedback + std::fabs (in)) * n * noiseAmount;
    line.write (crusher.process (channel.hold.process (noisy)));
}

// Highs above the split are scaled by tone before the drive, which reaches 2.7 times at character
// 1, so a brighter tone also saturates harder.
float VaultDelay::outputStage (Channel& channel, float read)
{
    channel.outLow += (read - channel.outLow) * outLowCoeff;
    return dsp::tanhFast ((1.0f + 2.0f * outputDrive) * ((read - channel.outLow) * (tone * 1.3f) + channel.outLow));
}

void VaultDelay::processSample (float inL, float inR, float* outL, float* outR)
{
    if (--wanderCountdown <= 0)
    {
        wanderTarget = noise.next();
        // New targets come every 80 ms at movement 0 and every 20 ms from 1.2 up; the cap keeps
        // the interval positive.
        wanderCountdown = static_cast<int> (static_cast<float> (sampleRate) * 0.05f * (1.6f - std::min (movement, 1.2f)));
    }
    wanderValue += (wanderTarget - wanderValue) * 0.0009f;

    const float wetGain = duckGain (inL, inR);

    // The wander and the stereo offset can pull a short read past the write
    // head; readBehind holds it at least a sample behind instead.
    const float e = wanderValue * wanderDepth + delay;
    const float h = stereoOffset * 0.5f;
    const float readL = lineL.readBehind (e + h);
    const float readR = lineR.readBehind (e - h);

    // Both paths are needed by both writes because of the cross-feed, so neither line is written
    // until both exist.
    const float fbL = feedbackPath (0, left, readL);
    const float fbR = feedbackPath (1, right, readR);

    writeLoop (left, lineL, fbL, fbR, inL);
    writeLoop (right, lineR, fbR, fbL, inR);

    const float yL = outputStage (left, readL);
    const float yR = outputStage (right, readR);

    widthAndMix (yL, yR, inL, inR, wetGain, outL, outR);
}
