/*
 * Shared drawing and styling helpers that keep no state between calls. makeFont supplies the
 * spaced lettering for drawCaption and styleLabel, and drawPanel finishes its corners with
 * drawScrew. The two sketch functions save and restore the graphics context around their clipping,
 * while the other drawing helpers leave their last colour or font set, so a caller must set its
 * own afterwards.
 */
#include "ui/VelmarKit.h"

#include <cmath>

namespace Velmar
{
juce::Font makeFont (float height, int styleFlags)
{
    // The default sans-serif name, not an empty one: an empty name resolves
    // to a face with a fixed "Regular" style, and bold would never render.
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
    // The factor is a share of the font height: at 15 it adds 1.5 pixels of spacing to each
    // character.
    font.setExtraKerningFactor (0.1f);
    return font;
}

void drawScrew (juce::Graphics& g, float centreX, float centreY, float radius)
{
    const auto head = juce::Rectangle<float> (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a5462), centreX - radius, centreY - radius,
                                             juce::Colour (0xff1b2129), centreX + radius, centreY + radius, false));
    g.fillEllipse (head);

    g.setColour (juce::Colour (0x66000000));
    g.drawEllipse (head, 1.0f);

    g.setColour (juce::Colour (0x99000000));
    // The slot ends at 0.55 of the radius either side of the centre, so it stays inside the head
    // at any size.
    g.drawLine (centreX - 0.55f * radius, centreY - 0.2f * radius,
                centreX + 0.55f * radius, centreY + 0.2f * radius, 1.2f);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, float cornerRadius)
{
    const auto x = (float) area.getX();
    const auto y = (float) area.getY();
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    const auto c = cornerRadius;

    g.setColour (juce::Colour (0x66000000));
    // Goes down first so the panel covers all but its lower rim. It reaches 1.5 pixels below the
    // area, which a clip ending at the area would cut off.
    g.fillRoundedRectangle (x, y + 1.5f, w, h, c);

    g.setGradientFill (juce::ColourGradient (Palette::panel.brighter (0.1f), x + w / 2.0f, y,
                                             Palette::panel.darker (0.35f), x + w / 2.0f, y + h, false));
    g.fillRoundedRectangle (x, y, w, h, c);

    g.setColour (Palette::edge.withAlpha ((juce::uint8) 0x8c));
    // The half-pixel inset centres the 1 pixel outline on whole pixels and keeps it inside the
    // panel; the floor at 0 covers panels narrower or lower than a pixel.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), c, 1.0f);

    g.setColour (juce::Colour (0x14ffffff));
    // The highlight stops where the rounded corners begin: 200 pixels wide with a radius of 8, it
    // runs from 8 to 192.
    g.drawLine (x + c, y + 1.0f, x + w - c, y + 1.0f, 1.0f);

    constexpr float screwRadius = 2.6f;
    constexpr float screwInset = 9.0f;
    drawScrew (g, x + screwInset, y + screwInset, screwRadius);
    drawScrew (g, x + w - screwInset, y + screwInset, screwRadius);
    drawScrew (g, x + screwInset, y + h - screwInset, screwRadius);
    drawScrew (g, x + w - screwInset, y + h - screwInset, screwRadius);
}

void drawCaption (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour)
{
    g.setFont (makeFont (15.0f, juce::Font::bold));

    // Shadow pass one pixel below, then the caption itself.
    g.setColour (colour.withAlpha (0.28f));
    // Order matters here, since the faint copy drawn second would tint the caption.
    g.drawText (text, area.translated (0, 1), juce::Justification::centredLeft, true);

    g.setColour (colour);
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void drawBoxSketch (juce::Graphics& g, juce::Rectangle<int> area)
{
    const juce::Graphics::ScopedSaveState savedState (g);
    g.reduceClipRegion (area);

    const auto x = (float) area.getX();
    const auto y = (float) area.getY();
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();

    struct Box { float left, top, width, height; };
    // Fractions of the area, so the sketch stretches with it. The first box is a frame that
    // encloses the other four.
    const Box boxes[] = {
        { 0.06f, 0.1f, 0.86f, 0.78f },
        { 0.12f, 0.2f, 0.3f, 0.32f },
        { 0.5f, 0.2f, 0.34f, 0.2f },
        { 0.12f, 0.6f, 0.24f, 0.22f },
        { 0.46f, 0.5f, 0.38f, 0.34f },
    };

    g.setColour (juce::Colour (0x16b06a9a));
    for (const auto& box : boxes)
        g.drawRect (juce::Rectangle<float> (x + box.left * w, y + box.top * h, box.width * w, box.height * h), 1.0f);

    g.setColour (juce::Colour (0x1ab06a9a));
    for (int i = 1; i <= 4; ++i)
    {
        // The four ticks sit just left of the frame at 0.295, 0.49, 0.685 and 0.88 of the height,
        // the last level with the frame's bottom edge.
        const auto markY = y + (0.1f + 0.195f * (float) i) * h;
        g.drawLine (x + 0.02f * w, markY, x + 0.055f * w, markY, 1.0f);
    }
}

void drawRippleSketch (juce::Graphics& g, juce::Rectangle<int> area)
{
    const juce::Graphics::ScopedSaveState savedState (g);
    // The clip is needed: the seventh ring reaches 0.08 + 0.98 = 1.06 of the width, past the right
    // edge.
    g.reduceClipRegion (area);

    const auto x = (float) area.getX();
    const auto y = (float) area.getY();
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    const auto cx = x + 0.08f * w;
    const auto cy = y + 0.5f * h;
    const auto step = 0.14f * w;
    const juce::Colour violet (0xff8f7ad8);

    for (int i = 1; i <= 7; ++i)
    {
        const auto fi = (float) i;
        // Rings fade outwards from 0.144 to 0.048; the alpha would reach zero at a tenth ring.
        g.setColour (violet.withAlpha (0.16f - 0.016f * fi));
        g.drawEllipse (cx - fi * step, cy - 0.72f * fi * step, 2.0f * fi * step, 1.44f * fi * step, 1.0f);
    }

    g.setColour (juce::Colour (0x218f7ad8));
    for (int i = 0; i <= 8; ++i)
    {
        // Nine rays fan out evenly to the right, from -0.42 pi through 0 at i = 4 to 0.42 pi.
        const auto angle = (0.105f * (float) i - 0.42f) * juce::MathConstants<float>::pi;
        g.drawLine (cx, cy, cx + std::cos (angle) * 0.16f * w, cy + std::sin (angle) * 0.26f * h, 1.0f);
    }

    g.setColour (juce::Colour (0x598f7ad8));
    g.fillEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
}

void styleLabel (juce::Label& label, juce::Colour colour, float height)
{
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (makeFont (height, juce::Font::bold));
    // Clicks pass through to whatever lies behind, so a label placed over a control does not block
    // it.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace Velmar
