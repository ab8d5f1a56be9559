/*
 * Delays each channel by a few milliseconds, blending a tap fixed at 1.5 ms with one displaced by
 * a noise-driven offset. Lines read silence until prepare sizes them; setWalk stores targets that
 * process approaches gradually. Each channel owns its line, offset and noise, while the blend is
 * shared.
 */
#include "engines/DriftLine.h"

#include <algorithm>
#include <cmath>

void DriftLine::prepare (double newSampleRate)
{
    sampleRate = dsp::sanitiseSampleRate (newSampleRate);
    baseDistance = static_cast<float> (0.0015 * sampleRate);
    maxDistance = static_cast<float> (0.004 * sampleRate);
    // At 44.1 kHz this gives 180 samples against a farthest tap of 176.4, so interpolation stays
    // on older samples.
    bufferLength = 4 + static_cast<int> (std::floor (0.004 * sampleRate));
    for (auto& channel : channels)
        channel.line.resize (bufferLength);
    channels[0].noise.seed (0x01234567u);
    channels[1].noise.seed (0x89ABCDEFu);
    reset();
}

void DriftLine::reset()
{
    for (auto& channel : channels)
    {
        channel.line.clear();
        channel.offset = channel.target = channel.slope = 0.0f;
    }
    channels[0].countdown = 1;
    // Left draws its first target on sample 1, right on sample 51, staggering their turns.
    channels[1].countdown = 51;
    // Each pass starts the blend on the target it last had (reset runs before
    // the pass's knobs arrive) and glides from there to the new one.
    smoothedMix = targetMix;
}

void DriftLine::setWalk (bool shouldWalk, float depth, int period, float newTargetMix)
{
    randomWalk = shouldWalk;
    walkDepth = std::isfinite (depth) ? depth : 0.0f;
    walkPeriod = std::max (8, period);
    targetMix = dsp::clamp01 (newTargetMix);
}

float DriftLine::process (int channelIndex, float x)
{
    auto& channel = channels[channelIndex == 0 ? 0 : 1];
    const int written = channel.line.getWriteIndex();
    channel.line.write (x);

    if (randomWalk)
    {
        if (--channel.countdown < 1)
        {
            channel.countdown = walkPeriod;
            channel.target = channel.noise.next() * walkDepth;
            // Spread over walkPeriod additions, the offset arrives as the next target is drawn.
            channel.slope = (channel.target - channel.offset) / static_cast<float> (walkPeriod);
        }
        channel.offset += channel.slope;
    }
    else
    {
        // Decays smoothly to the fixed tap: about 37 % remains after 500 samples.
        channel.offset += (0.0f - channel.offset) * 0.002f;
    }

    // Advances once per frame, so right reuses left's blend.
    if (channelIndex == 0)
    {
        smoothedMix += (targetMix - smoothedMix) * 0.001f;
    }

    // Distances count from the sample just written (0 would return x itself).
    const auto position = static_cast<float> (written);
    const float fixedTap = channel.line.readAt (position - baseDistance);
    const float distance = std::clamp (baseDistance + channel.offset, 1.0f, maxDistance);
    const float wanderingTap = channel.line.readAt (position - distance);
    return wanderingTap * smoothedMix + (1.0f - smoothedMix) * fixedTap;
}
