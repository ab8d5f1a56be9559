// Draws the plug-in's header banner and writes it as an RGB PNG.
//
//   TesselHeaderBanner <output.png>
//
// The editor shows the banner left-aligned in its 100-pixel header, scaled to
// 808 x 100, so every stroke here is drawn about twice as thick as it will
// look. The committed resources/tessel_header.png is this program's output.
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int bannerWidth = 1600;
constexpr int bannerHeight = 198;

const juce::Colour background { 0xff090b10 };
const juce::Colour panel { 0xff131820 };
const juce::Colour accent { 0xff45cfe6 };
const juce::Colour amber { 0xffd9a441 };
const juce::Colour dimText { 0xffb9c4d2 };

juce::Font bannerFont (float height, int style)
{
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), height, style);
    return font;
}

// A field of triangles that grows denser and brighter towards the wordmark:
// the tiles a swell is pieced together from.
void drawTessellation (juce::Graphics& g, juce::Rectangle<float> area)
{
    constexpr float side = 30.0f;
    const float rowHeight = side * 0.8660254f;
    juce::Random random (1101);

    for (int row = 0; row * rowHeight < area.getHeight() + rowHeight; ++row)
    {
        const float y0 = area.getY() + (float) row * rowHeight;
        const float shift = (row % 2) * side * 0.5f;
        for (int column = -1; column * side * 0.5f < area.getWidth() + side; ++column)
        {
            const float x0 = area.getX() + shift + (float) column * side * 0.5f;
            const bool pointsUp = ((column + row) % 2) == 0;
            juce::Path tile;
            if (pointsUp)
                tile.addTriangle (x0, y0 + rowHeight, x0 + side * 0.5f, y0, x0 + side, y0 + rowHeight);
            else
                tile.addTriangle (x0, y0, x0 + side, y0, x0 + side * 0.5f, y0 + rowHeight);

            // Rises from nothing on the right into the wordmark on the left,
            // like a reverse swell landing on its source.
            const float t = juce::jlimit (0.0f, 1.0f, (x0 - area.getX()) / area.getWidth());
            const float rise = std::pow (1.0f - t, 2.2f);
            const float jitter = random.nextFloat();
            if (jitter > 0.25f + 0.7f * rise)
                continue;

            const auto tint = (jitter < 0.12f ? amber : accent);
            g.setColour (tint.withAlpha (0.05f + 0.22f * rise * jitter));
            g.fillPath (tile);
            g.setColour (tint.withAlpha (0.10f + 0.35f * rise));
            g.strokePath (tile, juce::PathStrokeType (1.2f));
        }
    }
}

// The swell's outline: a reversed decay that rises into a sharp landing.
void drawSwellCurve (juce::Graphics& g, float left, float right, float baseline, float peakHeight)
{
    juce::Path upper, lower;
    constexpr int steps = 400;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const float x = left + (right - left) * t;
        const float envelope = std::pow (t, 3.0f);
        const float ripple = 0.55f + 0.45f * std::sin (t * 90.0f) * std::sin (t * 17.0f);
        const float h = peakHeight * envelope * ripple;
        if (i == 0)
        {
            upper.startNewSubPath (x, baseline - h);
            lower.startNewSubPath (x, baseline + h);
        }
        else
        {
            upper.lineTo (x, baseline - h);
            lower.lineTo (x, baseline + h);
        }
    }
    g.setColour (accent.withAlpha (0.65f));
    g.strokePath (upper, juce::PathStrokeType (2.0f));
    g.strokePath (lower, juce::PathStrokeType (2.0f));

    // The landing: where the source begins.
    g.setColour (amber);
    g.fillRect (right - 1.5f, baseline - peakHeight - 8.0f, 3.0f, 2.0f * peakHeight + 16.0f);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: TesselHeaderBanner <output.png>\n";
        return 2;
    }

    juce::Image banner (juce::Image::RGB, bannerWidth, bannerHeight, true);
    {
        juce::Graphics g (banner);
        const auto bounds = banner.getBounds().toFloat();

        g.setGradientFill (juce::ColourGradient (panel.brighter (0.08f), 0.0f, 0.0f, background, 0.0f,
                                                 (float) bannerHeight, false));
        g.fillRect (bounds);

        drawTessellation (g, bounds.withTrimmedLeft (560.0f));

        // Soft shade behind the wordmark so the tiles never cross it.
        g.setGradientFill (juce::ColourGradient (background.withAlpha (0.95f), 520.0f, 0.0f,
                                                 background.withAlpha (0.0f), 820.0f, 0.0f, false));
        g.fillRect (bounds.withWidth (820.0f));

        // Wordmark with a cyan glow under it.
        const juce::String word ("TESSEL");
        auto wordFont = bannerFont (118.0f, juce::Font::bold);
        wordFont.setExtraKerningFactor (0.14f);
        const juce::Rectangle<float> wordArea (36.0f, 18.0f, 640.0f, 124.0f);
        g.setFont (wordFont);
        for (int i = 3; i >= 1; --i)
        {
            g.setColour (accent.withAlpha (0.07f));
            g.drawText (word, wordArea.translated (0.0f, (float) i * 2.0f), juce::Justification::centredLeft, false);
        }
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, 0.0f, wordArea.getY() + 20.0f,
                                                 accent, 0.0f, wordArea.getBottom() - 10.0f, false));
        g.drawText (word, wordArea, juce::Justification::centredLeft, false);

        // Maker line and the amber rule under the wordmark.
        g.setColour (amber);
        g.fillRect (40.0f, 150.0f, 210.0f, 3.0f);
        auto lineFont = bannerFont (24.0f, juce::Font::bold);
        lineFont.setExtraKerningFactor (0.3f);
        g.setFont (lineFont);
        g.setColour (dimText.withAlpha (0.85f));
        g.drawText ("REVERSE SWELL EVIDENCE", juce::Rectangle<float> (270.0f, 138.0f, 520.0f, 28.0f),
                    juce::Justification::centredLeft, false);

        drawSwellCurve (g, 900.0f, 1540.0f, 99.0f, 62.0f);

        // Thin frame line at the bottom edge.
        g.setColour (accent.withAlpha (0.35f));
        g.fillRect (0.0f, (float) bannerHeight - 2.0f, (float) bannerWidth, 2.0f);
    }

    juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (banner, stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << output.getFullPathName() << "\n";
    return 0;
}
