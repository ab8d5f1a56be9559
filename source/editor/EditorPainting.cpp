/*
 * Paints the editor's two pages and the tags on silent effect sections. Both page methods work
 * from sectionBounds: index 0 is the front page header, 1 to 4 its panels, and 5 to 7 the vault
 * page's panels. Painting runs from back to front, so the background comes first, then panels,
 * sketches, captions and tags. paintFrontPage decides whether a section needs a tag, and
 * drawSectionTag places it using the bounds of the page's child components. The section bounds
 * must therefore be laid out before a page is painted.
 */
#include "TesselEditor.h"

#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

#include <cmath>

namespace
{
const juce::Colour pageBackground { 0xff090b10 };

// The strip of a section where its caption sits: 12 in from the edges, at
// most cap pixels tall.
juce::Rectangle<int> captionArea (juce::Rectangle<int> section, int cap)
{
    // Both sizes stop at 0, so a tiny section gives an empty strip, never a negative one. A
    // section 30 tall leaves 6 for the caption; one 100 tall leaves 76, which a cap of 20 cuts to
    // 20.
    return { section.getX() + 12, section.getY() + 12, juce::jmax (section.getWidth() - 24, 0),
             juce::jmin (juce::jmax (section.getHeight() - 24, 0), cap) };
}

// The section shrunk by 16 on every side, less a further 40 under the caption.
juce::Rectangle<int> sketchArea (juce::Rectangle<int> section)
{
    // The 72 is 16 above, 40 for the caption and 16 below, so a section 200 tall leaves a sketch
    // 128 tall. The top offset of 56 is the first two of these parts.
    const int h = section.getHeight() > 32 ? juce::jmax (section.getHeight() - 72, 0) : 0;
    return { section.getX() + 16, section.getY() + 56, juce::jmax (section.getWidth() - 32, 0), h };
}
} // namespace

void TesselEditor::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

void TesselEditor::paintFrontPage (juce::Graphics& g)
{
    g.fillAll (pageBackground);

    const auto header = sectionBounds[0];
    if (headerImage.isValid())
    {
        // The box is 8.08 times as wide as the header is tall, about 404 for a height of 50. The
        // image keeps its own proportions inside it and sits at the left, so spare width falls to
        // the right.
        const auto h = header.getHeight();
        g.drawImageWithin (headerImage, header.getX(), header.getY(), (int) (h * 8.08), h,
                           juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, false);
    }
    else
    {
        // Without a valid image the name is drawn as text, so the header is not left empty.
        g.setColour (Velmar::Palette::accent.withAlpha ((juce::uint8) 0xb2));
        g.setFont (Velmar::makeFont (26.0f, juce::Font::bold));
        g.drawText ("TESSEL",
                    juce::Rectangle<int> (header.getX() + 8, header.getY() + 8, juce::jmax (header.getWidth() - 16, 0),
                                          juce::jmax (header.getHeight() - 16, 0)),
                    juce::Justification::centredLeft, true);
    }

    for (int i = 1; i <= 4; ++i)
        Velmar::drawPanel (g, sectionBounds[(size_t) i], 7.0f);

    // The sketches go over the panels just drawn, which would cover them if the order were
    // reversed.
    Velmar::drawBoxSketch (g, sketchArea (sectionBounds[2]));
    Velmar::drawRippleSketch (g, sketchArea (sectionBounds[3]));

    // The caps differ by section. Where a tag may follow, the same cap must be passed to
    // drawSectionTag, because the chip is positioned from this rectangle.
    Velmar::drawCaption (g, captionArea (sectionBounds[1], 20), "EVIDENCE SCOPE", Velmar::Palette::accent);
    Velmar::drawCaption (g, captionArea (sectionBounds[2], 24), "REVERB SPACE", Velmar::Palette::accent);
    Velmar::drawCaption (g, captionArea (sectionBounds[3], 22), "DELAY MACHINE", Velmar::Palette::accent);
    Velmar::drawCaption (g, captionArea (sectionBounds[4], 16), "FENNICK / OUTPUT", Velmar::Palette::amber);

    // A silent effect section says why, next to its caption, and rings the
    // control that silences it.
    if (tesselProcessor.delayFlavor.load() == 0)
        drawSectionTag (g, captionArea (sectionBounds[3], 22), "DELAY MACHINE", delayFlavourBox, delayFlavourCaption,
                        "OFF", 40);
    else if (! isDelayAudible())
        drawSectionTag (g, captionArea (sectionBounds[3], 22), "DELAY MACHINE", delayBlendKnob, delayBlendCaption,
                        "NO BLEND", 68);

    // Off is tested before the blend, so a section gets one tag at most, and a flavour that is Off
    // is named as the cause even if its blend is also at zero.
    if (tesselProcessor.reverbFlavor.load() == 0)
        drawSectionTag (g, captionArea (sectionBounds[2], 24), "REVERB SPACE", reverbFlavourBox, reverbFlavourCaption,
                        "OFF", 40);
    else if (! isReverbAudible())
        drawSectionTag (g, captionArea (sectionBounds[2], 24), "REVERB SPACE", reverbBlendSlider, reverbBlendCaption,
                        "NO BLEND", 68);

    const auto output = sectionBounds[4];
    if (output.getHeight() > 36)
    {
        // The divider starts 26 below the top and ends 10 above the bottom: 64 tall in a section
        // of 100. The height test keeps it from going to zero or below.
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (output.getX() + 486, output.getY() + 26, 1, output.getHeight() - 36);
    }

    g.setColour (Velmar::Palette::dimText.withAlpha ((juce::uint8) 0x8c));
    g.setFont (Velmar::makeFont (9.0f, juce::Font::bold));
    g.drawText ("OSTREL  //  TESSEL  v1.1.1",
                juce::Rectangle<int> (output.getRight() - 320, output.getY() + 6, 310, 12),
                juce::Justification::right, true);
}

// The control and its caption must be children of the same page, and g must use that page's
// coordinates, since their bounds in the parent are drawn as they stand.
void TesselEditor::drawSectionTag (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                                   const juce::Component& control, const juce::Component& controlCaption,
                                   const juce::String& tag, int tagWidth)
{
    // The chip follows the caption's rendered width, in drawCaption's font.
    const auto captionFont = Velmar::makeFont (15.0f, juce::Font::bold);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (captionFont, caption, 0.0f, 0.0f);
    // Rounded up so that the gap of 12 is counted from beyond the last glyph: a width of 118.3
    // becomes 119 and the chip starts 131 from the left of the area.
    const auto captionWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());

    // Beside the caption when that stretch of the caption row is free; where
    // the section's own controls share the row, on the line under the caption.
    juce::Rectangle<float> chip ((float) (area.getX() + captionWidth + 12), (float) (area.getY() + 5), (float) tagWidth,
                                 15.0f);
    // The overlap test uses a margin of 4 around the chip, so a control that almost touches it
    // also moves it down.
    const auto clearance = chip.expanded (4.0f);
    const auto& page = *control.getParentComponent();
    for (auto* other : page.getChildren())
        if (other->isVisible() && other->getBoundsInParent().toFloat().intersects (clearance))
        {
            // This takes the caption as vertically centred in its area. With an area 22 tall at y
            // 0 and a font height of 15, the text ends at 18.5 and the chip moves to y 20.
            const auto textBottom = (float) area.getY() + ((float) area.getHeight() + captionFont.getHeight()) / 2.0f;
            chip.setPosition ((float) area.getX(), std::ceil (textBottom) + 1.0f);
            break;
        }

    const auto amber = Velmar::Palette::amber;
    g.setColour (amber.withAlpha ((juce::uint8) 0x24));
    g.fillRoundedRectangle (chip, 3.0f);
    g.setColour (amber.withAlpha ((juce::uint8) 0xe6));
    g.drawRoundedRectangle (chip, 3.0f, 1.0f);
    g.setFont (Velmar::makeFont (9.5f, juce::Font::bold));
    g.drawText (tag, chip, juce::Justification::centred, false);

    // The ring takes in the control's caption, so it never runs through it.
    const auto cause = control.getBoundsInParent().getUnion (controlCaption.getBoundsInParent()).toFloat();
    // The wide faint ring is drawn first and the thin bright one over it, which gives a line with
    // a soft glow.
    g.setColour (amber.withAlpha ((juce::uint8) 0x47));
    g.drawRoundedRectangle (cause.expanded (5.0f), 7.0f, 3.0f);
    g.setColour (amber.withAlpha ((juce::uint8) 0xd9));
    g.drawRoundedRectangle (cause.expanded (3.0f), 6.0f, 1.4f);
}

void TesselEditor::paintVaultPage (juce::Graphics& g)
{
    g.fillAll (pageBackground);

    Velmar::drawCaption (g, { 22, 12, 400, 30 }, "FENNICK VAULT", Velmar::Palette::amber);

    g.setColour (Velmar::Palette::dimText.withAlpha ((juce::uint8) 0xbf));
    g.setFont (Velmar::makeFont (10.0f, juce::Font::plain));
    g.drawText ("Import  -  capture  -  edit  -  print  -  drag to DAW", juce::Rectangle<int> (196, 12, 560, 30),
                juce::Justification::centredLeft, true);

    for (int i = 5; i <= 7; ++i)
        Velmar::drawPanel (g, sectionBounds[(size_t) i], 7.0f);

    g.setColour (Velmar::Palette::amber.withAlpha ((juce::uint8) 0xd9));
    g.setFont (Velmar::makeFont (10.5f, juce::Font::bold));
    const char* titles[] { "EVIDENCE BANKS", "SOURCE / SWELL", "TAIL / FILTER" };
    for (int i = 0; i < 3; ++i)
    {
        // The titles pair with sections 5, 6 and 7 in order, so the array must keep the order of
        // the panels.
        const auto panel = sectionBounds[(size_t) (5 + i)];
        g.drawText (titles[i], juce::Rectangle<int> (panel.getX() + 12, panel.getY() + 6, 240, 14),
                    juce::Justification::left, true);
    }
}
