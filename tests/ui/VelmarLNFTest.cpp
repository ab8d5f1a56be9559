/*
 * Paints widgets through the look-and-feel into clear images, then probes single pixels where its
 * geometry puts an arc, a pointer, a thumb or an outline. The fixture supplies one look-and-feel
 * and one rotary slider with a vivid red thumb colour, so painted value marks are easy to
 * recognise. Knob checks go through paintKnob, which returns the image with its centre and radius,
 * and pixelAtPolar, which turns an angle and radius into a pixel. Other widgets are either drawn
 * by a direct call to one drawing method or painted whole with the look-and-feel installed for the
 * moment. Expected values are exact colours, contrasts between neighbouring points, or the output
 * of the stock JUCE look.
 */
#include "ui/VelmarKit.h"
#include "ui/VelmarLNF.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace UiTestKit;

namespace
{
// Angles run clockwise from 12 o'clock, so the sweep goes from -135 to +135 degrees and position
// 0.5 points straight up.
constexpr float startAngle = -0.75f * juce::MathConstants<float>::pi;
constexpr float endAngle = 0.75f * juce::MathConstants<float>::pi;

// Centre and radius are in pixels of the image, and probes are expressed as fractions of r so that
// they scale with the knob.
struct KnobImage
{
    juce::Image image;
    float cx, cy, r;
};

// Paints one knob straight through the look-and-feel into an image of its own size.
KnobImage paintKnob (Velmar::VelmarLNF& lnf, juce::Slider& slider, int size, float position)
{
    // Size 0 still gets a 1 x 1 image, since a Graphics object needs a valid image to draw on.
    KnobImage knob { juce::Image (juce::Image::ARGB, juce::jmax (size, 1), juce::jmax (size, 1), true), 0, 0, 0 };
    // Two pixels are left free on each side: size 60 gives an inner width of 56, radius 28 and
    // centre 30. This has to agree with the geometry used by drawRotarySlider, or every polar
    // probe lands in the wrong place.
    const auto inner = (float) juce::jmax (size - 4, 0);
    knob.r = inner / 2.0f;
    knob.cx = knob.cy = 2.0f + inner / 2.0f;
    juce::Graphics g (knob.image);
    // Size and position are passed in directly, so the slider's own bounds and value play no part;
    // it supplies colours and the enabled state.
    lnf.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
    return knob;
}

juce::Colour pixelAtPolar (const KnobImage& knob, float juceAngle, float radius)
{
    // With zero at the top and y growing downwards, x takes the sine and y the negated cosine. At
    // size 60, nine o'clock and radius 24.36 this gives x 5.64 and y 30, so pixel (5, 30).
    return knob.image.getPixelAt ((int) (knob.cx + radius * std::sin (juceAngle)),
                                  (int) (knob.cy - radius * std::cos (juceAngle)));
}

// The area may reach beyond the image, because pixels out there read as transparent and count as
// no ink.
bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}

// Red must beat green by a clear margin and be bright in itself, which rules out the greys of the
// knob body and track.
bool isReddish (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getRed() > 120; }

class VelmarLNFTest : public ::testing::Test
{
protected:
    VelmarLNFTest()
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff2020));
    }

    // Paints the button through the look-and-feel with its toggle state off, then on.
    std::pair<juce::Image, juce::Image> paintOffAndOn (juce::Button& button, int w, int h)
    {
        button.setLookAndFeel (&lnf);
        button.setSize (w, h);
        // The off image has to be taken before the state changes; each call paints into a new
        // image, so the second leaves the first intact.
        auto off = paintToImage (button);
        button.setToggleState (true, juce::dontSendNotification);
        auto on = paintToImage (button);
        // The button belongs to the calling test, so it is handed back without a link to the
        // fixture's look-and-feel.
        button.setLookAndFeel (nullptr);
        return { off, on };
    }

    Velmar::VelmarLNF lnf;
    juce::Slider slider;
};
} // namespace

TEST_F (VelmarLNFTest, ColourTableIsInstalled)
{
    // Values are ARGB with alpha in the top byte, and the comparison includes it: 0x33ffffff is
    // white at 51/255, or 20 percent.
    const std::pair<int, juce::uint32> table[] = {
        { juce::Slider::textBoxTextColourId, 0xffe8eef6 },      { juce::Slider::textBoxBackgroundColourId, 0xff0d1116 },
        { juce::Slider::textBoxOutlineColourId, 0x33ffffff },   { juce::Slider::textBoxHighlightColourId, 0x5945cfe6 },
        { juce::ComboBox::backgroundColourId, 0xff11161d },     { juce::ComboBox::outlineColourId, 0x44ffffff },
        { juce::ComboBox::textColourId, 0xffdce4ee },           { juce::ComboBox::arrowColourId, 0xd9d9a441 },
        { juce::PopupMenu::backgroundColourId, 0xff11161d },    { juce::PopupMenu::highlightedBackgroundColourId, 0xff274055 },
        { juce::PopupMenu::textColourId, 0xffdce4ee },          { juce::TextButton::buttonColourId, 0xff1a2029 },
        { juce::TextButton::buttonOnColourId, 0xff2d4a63 },     { juce::TextButton::textColourOffId, 0xffc6d2e0 },
        { juce::TextButton::textColourOnId, 0xffeaf2ff },       { juce::Label::textColourId, 0xffb9c4d2 },
        { juce::ToggleButton::textColourId, 0xffb9c4d2 },       { juce::ToggleButton::tickColourId, 0xff45cfe6 },
    };
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST_F (VelmarLNFTest, FontsAndTextPlacement)
{
    juce::TextButton button;
    juce::ComboBox box;
    // The label's position is derived from the box, so the box needs its size before
    // positionComboBoxText is called.
    box.setSize (120, 24);
    juce::Label comboLabel;
    lnf.positionComboBoxText (box, comboLabel);
    // The caller owns the label that createSliderTextBox returns, hence the unique_ptr.
    const std::unique_ptr<juce::Label> valueBox (lnf.createSliderTextBox (slider));

    const std::tuple<const char*, juce::Font, float, bool> fonts[] = {
        { "text button", lnf.getTextButtonFont (button, 24), 11.5f, true },
        { "combo box", lnf.getComboBoxFont (box), 11.5f, false },
        { "popup menu", lnf.getPopupMenuFont(), 12.5f, false },
        { "combo label", comboLabel.getFont(), 11.5f, false },
        { "value box", valueBox->getFont(), 11.0f, true },
    };
    for (const auto& [name, font, height, bold] : fonts)
    {
        EXPECT_FLOAT_EQ (font.getHeight(), height) << name;
        EXPECT_EQ (font.isBold(), bold) << name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f) << name;
    }
    // The text starts 7 pixels in and ends at 105, which keeps the last 15 of the 120 pixels free
    // for the arrow.
    EXPECT_EQ (comboLabel.getBounds(), juce::Rectangle<int> (7, 0, 98, 24));
    EXPECT_EQ (valueBox->getJustificationType(), juce::Justification (juce::Justification::centred));
}

TEST_F (VelmarLNFTest, KnobBelowFivePixelRadiusPaintsNothing)
{
    // These sizes give radii of 0, 0.5 and 4.5. The probed area is larger than the smaller images,
    // which is harmless as outside pixels count as empty.
    for (const auto size : { 0, 5, 13 })
        EXPECT_FALSE (hasInk (paintKnob (lnf, slider, size, 0.5f).image, { 0, 0, 13, 13 })) << size;

    // Size 14 gives a radius of exactly 5, the first at which the knob is drawn.
    const auto smallest = paintKnob (lnf, slider, 14, 0.5f);
    EXPECT_TRUE (hasInk (smallest.image, smallest.image.getBounds()));
}

TEST_F (VelmarLNFTest, ValueArcOnlyAboveZeroButPointerAlways)
{
    // At radius 28 the arc is probed 24.36 pixels from the centre and the pointer about 11.4, far
    // enough apart that neither probe picks up the other.
    const auto arcRadius = [] (const KnobImage& k) { return 0.87f * k.r; };
    const auto pointerAt = [] (const KnobImage& k, float angle) { return pixelAtPolar (k, angle, 0.62f * 0.655f * k.r); };
    // Nine o'clock is 45 degrees past the start, so an arc for 0.5, which sweeps 135 degrees,
    // covers it with room to spare.
    const float nineOClock = -0.5f * juce::MathConstants<float>::pi;

    const auto atZero = paintKnob (lnf, slider, 60, 0.0f);
    const auto atHalf = paintKnob (lnf, slider, 60, 0.5f);

    EXPECT_TRUE (isReddish (pixelAtPolar (atHalf, nineOClock, arcRadius (atHalf))));
    EXPECT_FALSE (isReddish (pixelAtPolar (atZero, nineOClock, arcRadius (atZero))));
    // About 17 degrees past the start, this would catch a short stub of arc left at zero.
    EXPECT_FALSE (isReddish (pixelAtPolar (atZero, startAngle + 0.3f, arcRadius (atZero))));

    // The pointer follows the value: at the start angle for 0, straight up for 0.5.
    EXPECT_TRUE (isReddish (pointerAt (atZero, startAngle)));
    EXPECT_TRUE (isReddish (pointerAt (atHalf, 0.0f)));
    EXPECT_FALSE (isReddish (pointerAt (atHalf, startAngle)));
}

TEST_F (VelmarLNFTest, DisabledKnobShowsDesaturatedFaintArc)
{
    juce::Component parent;
    // A component counts as enabled only while its parents are, so the parent can switch the
    // slider off without touching the slider's own flag.
    parent.addAndMakeVisible (slider);
    const float nineOClock = -0.5f * juce::MathConstants<float>::pi;

    const auto enabled = paintKnob (lnf, slider, 60, 0.5f);
    parent.setEnabled (false); // disabled through its parent
    const auto disabled = paintKnob (lnf, slider, 60, 0.5f);

    const auto enabledArc = pixelAtPolar (enabled, nineOClock, 0.87f * enabled.r);
    const auto disabledArc = pixelAtPolar (disabled, nineOClock, 0.87f * disabled.r);
    // Both samples come from the same spot on the arc, so the gap between 0.5 and 0.3 reflects the
    // enabled state alone.
    EXPECT_GT (enabledArc.getSaturation(), 0.5f);
    EXPECT_LT (disabledArc.getSaturation(), 0.3f);
    EXPECT_LT (disabledArc.getBrightness(), enabledArc.getBrightness());
}

// A disabled knob at its minimum (no value arc to grey out) still reads as
// disabled: the whole knob stands out from the panel far less.
TEST_F (VelmarLNFTest, DisabledKnobFadesAsAWhole)
{
    juce::Component parent;
    parent.addAndMakeVisible (slider);
    const juce::Colour panel (0xff131820);

    // How far the knob, laid over the panel, stands out from it on average.
    const auto contrast = [panel] (const juce::Image& knob)
    {
        double sum = 0.0;
        for (int y = 0; y < knob.getHeight(); ++y)
            for (int x = 0; x < knob.getWidth(); ++x)
            {
                // Transparent pixels leave the panel colour as it is and add nothing, so only what
                // the knob really covers raises the sum.
                const auto c = panel.overlaidWith (knob.getPixelAt (x, y));
                sum += std::abs (c.getPerceivedBrightness() - panel.getPerceivedBrightness());
            }
        return sum / (knob.getWidth() * knob.getHeight());
    };

    // Zero has no value arc and 0.6 has one, so the fading is measured with and without it.
    for (const float position : { 0.0f, 0.6f })
    {
        SCOPED_TRACE (position);
        // The previous pass ends with the parent disabled, so it must be enabled again before the
        // reference is painted.
        parent.setEnabled (true);
        const auto enabled = contrast (paintKnob (lnf, slider, 60, position).image);
        parent.setEnabled (false);
        const auto disabled = contrast (paintKnob (lnf, slider, 60, position).image);
        EXPECT_LT (disabled, 0.6 * enabled);
        EXPECT_GT (disabled, 0.2 * enabled); // still there to be read
    }
}

TEST_F (VelmarLNFTest, SmallKnobsLeaveOutTopTickAndKnurling)
{
    // Top tick: the pixel under it against one on the same circle a little to the side.
    const auto tickContrast = [this] (int size)
    {
        // Position 0 keeps the pointer at the lower left, away from the top where the tick is
        // measured.
        const auto k = paintKnob (lnf, slider, size, 0.0f);
        // The second sample is 0.35 radians, about 20 degrees, to the side. Using the same circle
        // makes the shading nearly equal, so what remains is the tick.
        return pixelAtPolar (k, 0.0f, 0.95f * k.r).getBrightness() - pixelAtPolar (k, 0.35f, 0.95f * k.r).getBrightness();
    };
    EXPECT_LT (std::abs (tickContrast (30)), 0.05f); // radius 13
    EXPECT_GT (tickContrast (33), 0.1f);             // radius 14.5

    // Knurling: the radial line at 12 o'clock across the ring, against the ring beside it.
    const auto knurlDarkening = [this] (int size)
    {
        const auto k = paintKnob (lnf, slider, size, 0.0f);
        // The ring spans 0.655 to 0.74 of the radius and is probed midway. For size 35 the radius
        // is 15.5 and the centre 17.5, so the line is read at pixel (17, 6) and the ring beside it
        // at (18, 6).
        const auto ringMid = 0.5f * (0.655f + 0.74f) * k.r;
        const auto onLine = k.image.getPixelAt ((int) k.cx, (int) (k.cy - ringMid));
        const auto between = k.image.getPixelAt ((int) k.cx + 1, (int) (k.cy - ringMid));
        // Positive when the line is darker than the ring next to it.
        return (int) between.getRed() - (int) onLine.getRed();
    };
    EXPECT_LT (knurlDarkening (33), 6);  // radius 14.5
    EXPECT_LT (knurlDarkening (34), 5);  // radius 15
    // Sizes 34 and 35 sit on either side of the limit: radius 15 is still without lines, and 15.5
    // has them.
    EXPECT_GT (knurlDarkening (35), 12); // radius 15.5
}

TEST_F (VelmarLNFTest, NonHorizontalSlidersLookAsTheBaseDrawsThem)
{
    juce::LookAndFeel_V4 base;
    for (const auto style : { juce::Slider::LinearVertical, juce::Slider::LinearBar, juce::Slider::LinearBarVertical,
                              juce::Slider::TwoValueHorizontal })
    {
        juce::Slider linear (style, juce::Slider::NoTextBox);
        linear.setSize (30, 120);
        const auto paintWith = [&] (juce::LookAndFeel& look)
        {
            juce::Image image (juce::Image::ARGB, 30, 120, true);
            juce::Graphics g (image);
            // Neither look is installed on the slider, so colours looked up through the slider are
            // the same in both runs and only the drawing code can differ.
            look.drawLinearSlider (g, 0, 0, 30, 120, 40.0f, 20.0f, 80.0f, style, linear);
            return image;
        };
        const auto expected = paintWith (base);
        const auto actual = paintWith (lnf);

        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ (actual.getPixelAt (x, y), expected.getPixelAt (x, y)) << style << " at " << x << "," << y;
    }
}

TEST_F (VelmarLNFTest, HorizontalSliderFillsTrackUpToThumb)
{
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    linear.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff2020));
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (image);
        // The 100 is a pixel position along the track, not a value, so x 50 lies in the filled
        // part and x 150 beyond the thumb.
        lnf.drawLinearSlider (g, 0, 0, 200, 20, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, linear);
    }
    EXPECT_TRUE (isReddish (image.getPixelAt (50, 10)));   // filled part of the track
    EXPECT_FALSE (isReddish (image.getPixelAt (150, 10))); // bare track
    EXPECT_EQ (image.getPixelAt (150, 10).getARGB(), 0xff0c1015u);
    EXPECT_EQ (image.getPixelAt (150, 4).getAlpha(), 0);   // 5-pixel track centred in 20
    EXPECT_EQ (image.getPixelAt (100, 10).getARGB(), 0xff39424fu); // thumb body
    // The track covers only y 7.5 to 12.5, so ink in rows 3 and 4 can come only from the taller
    // thumb, which starts at 3.5.
    EXPECT_TRUE (hasInk (image, { 97, 3, 7, 2 }));          // thumb is 13 high
}

TEST_F (VelmarLNFTest, ToggleShowsTextOnlyWhenThereIsRoomForIt)
{
    // Switch height 18 makes the switch 36 wide; text needs more than 8 pixels after a 7-pixel gap.
    const std::tuple<int, const char*, bool> cases[] = {
        { 120, "Sync", true }, { 52, "Sync", true }, { 51, "Sync", false }, { 120, "", false },
    };
    for (const auto& [width, text, expectText] : cases)
    {
        juce::ToggleButton toggle (text);
        toggle.setLookAndFeel (&lnf);
        toggle.setSize (width, 24);
        const auto image = paintToImage (toggle);
        toggle.setLookAndFeel (nullptr);
        // Looking only from column 43 onwards leaves the switch itself out of the result.
        EXPECT_EQ (hasInk (image, { 43, 0, width - 43, 24 }), expectText) << width << " '" << text << "'";
    }
}

TEST_F (VelmarLNFTest, ToggleKnobMovesRightAndLightsWhenOn)
{
    juce::ToggleButton toggle;
    // At 36 x 18 the switch fills the whole button, so its coordinates are those of the image.
    const auto [off, on] = paintOffAndOn (toggle, 36, 18);

    // Knob radius 6.48: off centred at x 9.48, on at x 26.52.
    EXPECT_EQ (off.getPixelAt (9, 9).getARGB(), 0xff5a6472u);
    // Where the knob is not, the bare switch background shows; it is the same colour in both
    // states, so only the knob moves and lights up.
    EXPECT_EQ (off.getPixelAt (26, 9).getARGB(), 0xff0b0f14u);
    EXPECT_EQ (on.getPixelAt (26, 9), Velmar::Palette::accent.brighter (0.35f));
    EXPECT_EQ (on.getPixelAt (9, 9).getARGB(), 0xff0b0f14u);
}

TEST_F (VelmarLNFTest, ButtonOutlineTurnsCyanWhenToggledOn)
{
    juce::TextButton button;
    const auto [off, on] = paintOffAndOn (button, 80, 24);

    // Column 0 at half height meets the straight part of the left outline, away from the corners.
    const auto offEdge = off.getPixelAt (0, 12);
    const auto onEdge = on.getPixelAt (0, 12);
    // A neutral outline has red and blue close together, while a cyan one has far more blue than
    // red.
    EXPECT_LT (std::abs ((int) offEdge.getBlue() - (int) offEdge.getRed()), 40);
    EXPECT_GT ((int) onEdge.getBlue() - (int) onEdge.getRed(), 80);
}

TEST_F (VelmarLNFTest, OnlySliderValueBoxesGetTheInsetField)
{
    juce::Component plainParent;
    juce::Slider sliderParent;
    juce::Label insideSlider, elsewhere;
    // The labels can stay invisible because drawLabel is called directly; the type of their parent
    // is the only difference between them.
    plainParent.addChildComponent (elsewhere);
    sliderParent.addChildComponent (insideSlider);

    for (auto* label : { &insideSlider, &elsewhere })
    {
        label->setLookAndFeel (&lnf);
        label->setSize (60, 20);
    }
    juce::Image field (juce::Image::ARGB, 60, 20, true), plain (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (field);
        lnf.drawLabel (g, insideSlider);
    }
    {
        juce::Graphics g (plain);
        lnf.drawLabel (g, elsewhere);
    }
    for (auto* label : { &insideSlider, &elsewhere })
        label->setLookAndFeel (nullptr);

    // Neither label has text, so the centre pixel shows the background alone: opaque and nearly
    // black inside a slider, untouched elsewhere.
    EXPECT_EQ (field.getPixelAt (30, 10).getAlpha(), 255);
    EXPECT_LT (field.getPixelAt (30, 10).getBrightness(), 0.1f);
    EXPECT_EQ (plain.getPixelAt (30, 10).getAlpha(), 0);
}

TEST_F (VelmarLNFTest, ComboChevronDimsWhenDisabled)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setSize (100, 24);
    juce::Image enabled (juce::Image::ARGB, 100, 24, true), disabled (juce::Image::ARGB, 100, 24, true);
    {
        juce::Graphics g (enabled);
        lnf.drawComboBox (g, 100, 24, false, 0, 0, 100, 24, box);
    }
    // Disabled only after the first image is painted, so the same box at the same size yields
    // both.
    box.setEnabled (false);
    {
        juce::Graphics g (disabled);
        lnf.drawComboBox (g, 100, 24, false, 0, 0, 100, 24, box);
    }
    // The chevron's tip at (w - 13, h/2 + 2.5) is amber, fully opaque, when enabled.
    const auto tip = enabled.getPixelAt (87, 14);
    EXPECT_GT ((int) tip.getRed() - (int) tip.getBlue(), 60);
    box.setLookAndFeel (nullptr);
    const auto dimTip = disabled.getPixelAt (87, 14);
    // Amber is strong in red, so a faded chevron shows as a clear drop in that channel.
    EXPECT_LT (dimTip.getRed(), tip.getRed() - 60);
    EXPECT_EQ (enabled.getPixelAt (40, 12).getAlpha(), 255); // body
}
