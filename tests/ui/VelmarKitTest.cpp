/*
 * Draws panels, captions and sketches into transparent images and judges the result by the alpha
 * and brightness of chosen pixels, so no window is needed. The helpers at the top turn an image
 * into a few numbers, such as inked rows, the rightmost inked column or total coverage, which the
 * drawing checks compare with limits or with a second image painted by hand. A drawing's Graphics
 * object lives in its own inner block and is gone before the pixels are read. The last two checks
 * paint nothing: one inspects a styled label and its hit testing, the other runs a table of paths
 * through the file-ending filter.
 */
#include "ui/AudioFileTypes.h"
#include "ui/VelmarKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The final true clears the pixels to alpha 0, the state that isBlank takes as untouched.
juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// Only alpha counts, so opaque black is ink. A coordinate outside the image reads as transparent
// and is therefore blank too.
bool isBlank (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() == 0;
}

// Rows [top, bottom] that hold any ink, or {-1, -1} for none.
std::pair<int, int> inkedRows (const juce::Image& image)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! isBlank (image, x, y))
            {
                // The top is set once, by the first row with ink, while the bottom moves down with
                // every later one.
                if (top < 0)
                    top = y;
                bottom = y;
                // One inked pixel settles the row, so the rest of it is skipped.
                break;
            }
    return { top, bottom };
}

int rightmostInkedColumn (const juce::Image& image)
{
    // Scanning from the right edge makes the first hit the answer; a clear image falls through to
    // -1.
    for (int x = image.getWidth() - 1; x >= 0; --x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (! isBlank (image, x, y))
                return x;
    return -1;
}

// Total coverage of a caption drawn in white on a clear image.
double inkOf (const juce::Font& font, const juce::String& text)
{
    auto image = blankImage (400, 60);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // Ellipsis is switched off, because dots in place of letters would change the ink being
        // compared.
        g.drawText (text, image.getBounds(), juce::Justification::centredLeft, false);
    }
    double ink = 0.0;
    // Summing alpha counts antialiased edges by their share: a half-covered pixel adds about 0.5.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getFloatAlpha();
    return ink;
}
} // namespace

TEST (VelmarKit, FontsCarryHeightKerningAndStyle)
{
    const auto bold = Velmar::makeFont (15.0f, juce::Font::bold);
    const auto plain = Velmar::makeFont (15.0f, juce::Font::plain);

    for (const auto& font : { bold, plain })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
        // The kerning factor is a fraction of the font height, so 0.1 at height 15 spreads letters
        // by 1.5 pixels.
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
        EXPECT_FALSE (font.isItalic());
        EXPECT_FALSE (font.isUnderlined());
    }
    EXPECT_TRUE (Velmar::makeFont (11.0f, juce::Font::italic | juce::Font::underlined).isUnderlined());
}

// What counts is what is drawn: a bold caption must put clearly more ink on
// the page than the same caption in plain, at every size the window uses.
TEST (VelmarKit, BoldCaptionsRenderHeavierThanPlain)
{
    for (const auto height : { 9.0f, 10.5f, 15.0f, 26.0f })
    {
        const auto bold = inkOf (Velmar::makeFont (height, juce::Font::bold), "DELAY MACHINE 123");
        const auto plain = inkOf (Velmar::makeFont (height, juce::Font::plain), "DELAY MACHINE 123");
        // If plain text drew nothing, any bold ink at all would satisfy the ratio below, so the
        // check stops here first.
        ASSERT_GT (plain, 0.0) << "height " << height;
        EXPECT_GT (bold, plain * 1.15) << "height " << height;
    }
}

TEST (VelmarKit, PanelShowsGradientBodyShadowAndScrews)
{
    // The panel covers x 10 to 109 and y 10 to 69, leaving a clear margin in which its shadow can
    // be told from the body.
    auto image = blankImage (120, 80);
    {
        juce::Graphics g (image);
        Velmar::drawPanel (g, { 10, 10, 100, 60 }, 6.0f);
    }

    // Body runs from the brightened panel colour at the top to the darkened one below.
    const auto nearTop = image.getPixelAt (60, 13);
    const auto nearBottom = image.getPixelAt (60, 66);
    EXPECT_GT (nearTop.getBrightness(), nearBottom.getBrightness());
    // Row 66 lies a little above the end of the gradient at row 69, hence the tolerance of 4.
    EXPECT_NEAR (nearBottom.getBlue(), Velmar::Palette::panel.darker (0.35f).getBlue(), 4);

    // The shadow shows only below the body.
    EXPECT_FALSE (isBlank (image, 60, 70));
    // The body ends at row 69, so ink at row 70 is shadow. Blank pixels at rows 9 and 73 show that
    // it does not rise above the body and fades out within three rows.
    EXPECT_TRUE (isBlank (image, 60, 9));
    EXPECT_TRUE (isBlank (image, 60, 73));

    // Screw heads, nine pixels in from each corner, are lighter than the body around them.
    for (const auto& [sx, sy] : { std::pair { 19, 19 }, { 101, 19 }, { 19, 61 }, { 101, 61 } })
    {
        // Taking the brightest pixel of a 5 x 5 block keeps the check independent of how light and
        // dark parts are arranged within the head.
        float brightestHead = 0.0f;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                brightestHead = juce::jmax (brightestHead, image.getPixelAt (sx + dx, sy + dy).getBrightness());
        // Five pixels up or down is clear of the sampled block, which reaches only two, and gives
        // the body's brightness at nearly the same height in the gradient.
        EXPECT_GT (brightestHead, image.getPixelAt (sx, sy - 5).getBrightness() + 0.05f) << sx << "," << sy;
        EXPECT_GT (brightestHead, image.getPixelAt (sx, sy + 5).getBrightness() + 0.05f) << sx << "," << sy;
    }
}

TEST (VelmarKit, PanelOnOnePixelAreaStillDrawsEveryLayer)
{
    for (const auto& area : { juce::Rectangle<int> (30, 20, 1, 40), juce::Rectangle<int> (10, 30, 40, 1) })
    {
        auto image = blankImage (60, 70);
        {
            juce::Graphics g (image);
            Velmar::drawPanel (g, area, 3.0f);
        }
        // The screws now lie outside the area, nine pixels in from each edge.
        EXPECT_FALSE (isBlank (image, area.getX() + 9, area.getY() + 9)) << area.toString();
        // Right and bottom are exclusive, so nine pixels in from them falls on a pixel boundary,
        // and minus 10 picks the pixel just before it. For the area at (30, 20) sized 1 x 40 the
        // samples are (39, 29) and (21, 50), which puts the left screw to the right of the right
        // one.
        EXPECT_FALSE (isBlank (image, area.getRight() - 10, area.getBottom() - 10)) << area.toString();
    }
}

TEST (VelmarKit, CaptionShadowSitsOnePixelBelowTheCaption)
{
    // A height that puts the baseline on a whole pixel: at half pixels the
    // renderer's rounding can fold both passes onto the same rows.
    const juce::Rectangle<int> area (4, 4, 120, 25);
    auto caption = blankImage (140, 40);
    // This reference holds the same text, font and area without a shadow, so whatever the two
    // images differ by comes from the shadow pass.
    auto mainPassOnly = blankImage (140, 40);
    {
        juce::Graphics g (caption);
        Velmar::drawCaption (g, area, "HHHH", Velmar::Palette::white);
    }
    {
        juce::Graphics g (mainPassOnly);
        g.setFont (Velmar::makeFont (15.0f, juce::Font::bold));
        g.setColour (Velmar::Palette::white);
        g.drawText ("HHHH", area, juce::Justification::centredLeft, true);
    }

    // Nothing above the caption itself.
    EXPECT_EQ (inkedRows (caption).first, inkedRows (mainPassOnly).first);

    // Below the last solid row of the letters the shadow adds ink one row down,
    // and only faint ink two rows down.
    int solidBottom = -1;
    // Rows are visited downwards and each solid pixel overwrites the result, which therefore ends
    // as the lowest solid row.
    for (int y = 0; y < mainPassOnly.getHeight(); ++y)
        for (int x = 0; x < mainPassOnly.getWidth(); ++x)
            if (mainPassOnly.getPixelAt (x, y).getAlpha() > 200)
                solidBottom = y;
    ASSERT_GT (solidBottom, 0);

    int columnsChecked = 0;
    for (int x = 0; x < caption.getWidth(); ++x)
    {
        // Columns without a solid foot, such as the gaps between the legs of an H, have no shadow
        // to look for directly below.
        if (mainPassOnly.getPixelAt (x, solidBottom).getAlpha() <= 200)
            continue;
        ++columnsChecked;
        // The reference may already have a soft edge in this row, so the caption has to exceed it
        // by 30 rather than merely be inked.
        EXPECT_GT (caption.getPixelAt (x, solidBottom + 1).getAlpha(),
                   mainPassOnly.getPixelAt (x, solidBottom + 1).getAlpha() + 30) << "column " << x;
        EXPECT_LT (caption.getPixelAt (x, solidBottom + 2).getAlpha(), 40) << "column " << x;
    }
    // Guards against a loop that skipped nearly every column and so proved nothing.
    EXPECT_GT (columnsChecked, 4);
}

TEST (VelmarKit, CaptionTooLongForItsAreaIsShortened)
{
    const juce::Rectangle<int> area (4, 4, 60, 24);
    // Far wider than the area, so text running past x 64 would be recorded instead of cut off by
    // the image.
    auto caption = blankImage (300, 40);
    {
        juce::Graphics g (caption);
        Velmar::drawCaption (g, area, "A CAPTION FAR TOO LONG FOR ITS AREA", Velmar::Palette::amber);
    }
    // Both passes end in an ellipsis inside the area instead of running on.
    EXPECT_LT (rightmostInkedColumn (caption), area.getRight());
    // With the area ending at 64, the last ink must lie in columns 53 to 63: shortened, but not by
    // more than needed.
    EXPECT_GT (rightmostInkedColumn (caption), area.getRight() - 12);
}

TEST (VelmarKit, SketchesStayInsideTheirAreaAndRestoreGraphicsState)
{
    const std::pair<const char*, std::function<void (juce::Graphics&, juce::Rectangle<int>)>> sketches[] = {
        { "boxes", Velmar::drawBoxSketch },
        { "ripples", Velmar::drawRippleSketch },
    };
    // Leaves a margin on all four sides so that stray paint in any direction is caught.
    const juce::Rectangle<int> area (40, 30, 100, 60);

    for (const auto& [name, sketch] : sketches)
    {
        auto image = blankImage (180, 120);
        const auto callerFont = juce::Font (21.0f, juce::Font::italic);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::red);
            g.setFont (callerFont);
            // Nothing here saves or restores the state around the call, so the sketch itself has
            // to put back the font and clip it changes.
            sketch (g, area);

            EXPECT_EQ (g.getCurrentFont(), callerFont) << name;
            EXPECT_EQ (g.getClipBounds(), image.getBounds()) << name;
        }

        int inkInside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (area.contains (x, y))
                    inkInside += isBlank (image, x, y) ? 0 : 1;
                else
                    ASSERT_TRUE (isBlank (image, x, y)) << name << " painted outside at " << x << "," << y;
            }
        // A sketch that drew nothing would pass the outside check, so some ink is required as
        // well.
        EXPECT_GT (inkInside, 50) << name;

        // The caller's colour is back in force.
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::red);
            Velmar::drawRippleSketch (g, area);
            g.fillRect (0, 0, 1, 1);
        }
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red) << name;
    }
}

TEST (VelmarKit, StyledLabelIsCentredBoldCaptionThatPassesClicksThrough)
{
    juce::Component parent;
    juce::TextButton underneath ("under");
    juce::Label caption ("caption", "GAIN");
    parent.setBounds (0, 0, 100, 40);
    // Hit testing ignores invisible components, so the parent must be visible for getComponentAt
    // to find anything.
    parent.setVisible (true);
    underneath.setBounds (0, 0, 100, 40);
    caption.setBounds (0, 0, 100, 40);
    parent.addAndMakeVisible (underneath);
    // Added last, the caption lies on top of the button and covers it fully; the hit test can
    // reach the button only if the label lets clicks through.
    parent.addAndMakeVisible (caption);

    Velmar::styleLabel (caption, Velmar::Palette::knob, 10.5f);

    EXPECT_EQ (caption.findColour (juce::Label::textColourId), Velmar::Palette::knob);
    EXPECT_EQ (caption.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (caption.getFont().isBold());
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (caption.getFont().getExtraKerningFactor(), 0.1f);
    EXPECT_EQ (parent.getComponentAt (50, 20), &underneath);
}

TEST (AudioFileTypes, AcceptsKnownEndingsInAnyCaseAndNothingElse)
{
    // The refused paths mark the limits: a longer ending that starts like a known one, a known
    // ending that is not the last, no dot at all, and an empty path.
    const std::pair<const char*, bool> cases[] = {
        { "LOOP.WAV", true },       { "take.Aiff", true },     { "x.CAF", true },
        { "/a/b/c.aif", true },     { "C:\\d\\e.flac", true }, { "voice.mp3", true },
        { "pad.M4A", true },        { "drum.ogg", true },
        { "song.wave", false },     { "a.aifc", false },       { "clip.wav.txt", false },
        { "", false },              { "wav", false },          { "notes.txt", false },
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ (isSupportedAudioFile (path), expected) << path;
}
