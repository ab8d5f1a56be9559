#include "LiveScope.h"

#include <cmath>

namespace
{
const juce::Colour backgroundColour { 0xff0e1218 };
const juce::Colour outlineColour { 0xff2b3240 };
const juce::Colour envelopeColour { 0xff7ad1ff };

// Peaks come from the audio thread; a NaN one must not reach the path.
float clampPeak (float value) noexcept
{
    return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
}
} // namespace

LiveScope::LiveScope()
{
    // Display only, but it lies over the source lane in live view: it takes
    // the clicks (and does nothing with them) so the hidden lane cannot be edited.
    setInterceptsMouseClicks (true, false);
}

void LiveScope::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 6.0f);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 6.0f, 1.0f);

    if (w - 8 > 8)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRect (8, h / 2, w - 16, 1);
    }

    if (! getSnapshot || pointCount <= 1)
        return;

    if ((int) points.size() != pointCount)
        points.resize ((size_t) pointCount, 0.0f);

    getSnapshot (points.data());

    const int n = pointCount;
    const float centre = (float) h / 2.0f;
    const float amplitude = (float) h / 2.0f - 8.0f;
    const auto xAt = [w, n] (int j) { return 8.0f + (float) j * (float) (w - 16) / (float) (n - 1); };

    juce::Path envelope;
    envelope.startNewSubPath (xAt (0), centre - clampPeak (points[0]) * amplitude);
    for (int j = 1; j < n; ++j)
        envelope.lineTo (xAt (j), centre - clampPeak (points[(size_t) j]) * amplitude);
    for (int j = n - 1; j >= 0; --j)
        envelope.lineTo (xAt (j), centre + clampPeak (points[(size_t) j]) * amplitude);
    envelope.closeSubPath();

    g.setColour (envelopeColour.withAlpha ((juce::uint8) 0xd9));
    g.fillPath (envelope);

    if (h > 12)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.fillRect (w - 8, 6, 1, h - 12);
    }

    g.setColour (envelopeColour);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("LIVE", juce::Rectangle<int> (10, 6, 60, 14), juce::Justification::left);
}
