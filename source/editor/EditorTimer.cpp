#include "TesselEditor.h"

#include "processor/TesselProcessor.h"

#include <cmath>

void TesselEditor::timerCallback() {}

bool TesselEditor::isDelayAudible() const
{
    const auto& p = tesselProcessor;
    if (p.delayFlavor.load() == 0)
        return false;
    if (p.liveMode.load())
        return p.delayBlend.load() > 0.001f;
    if (p.reverbFlavor.load() == 0)
        return true;
    return p.delayBlend.load() > 0.001f;
}

bool TesselEditor::isReverbAudible() const
{
    const auto& p = tesselProcessor;
    if (p.reverbFlavor.load() == 0)
        return false;
    if (p.liveMode.load())
        return true;
    return ! (p.delayFlavor.load() != 0 && p.delayBlend.load() > 0.001f && p.reverbBlend.load() <= 0.001f);
}

juce::String TesselEditor::formatBarBeat (double position, int numerator, int denominator)
{
    const double d = denominator > 1 ? (double) denominator : 1.0;
    const double quartersPerBar = numerator * 4.0 / d;
    if (quartersPerBar <= 0.0)
        return "1.1";
    const auto bar = (int) std::floor (position / quartersPerBar);
    const auto beat = (int) std::floor ((position - bar * quartersPerBar) / (4.0 / d));
    return juce::String (bar + 1) + "." + juce::String (beat + 1);
}
