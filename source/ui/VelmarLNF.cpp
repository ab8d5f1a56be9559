/*
 * Paints buttons, toggles, combo boxes, labels, sliders and alert boxes for a JUCE editor, and
 * supplies the default colours those controls fall back on. The constructor fills the colour table
 * once; the drawing methods read some entries back through the component, so a colour set on one
 * control wins over the default, while other shades are fixed in the code. Framed controls share
 * one inset box, and the knob's arcs go through one stroking helper. Each method paints from its
 * arguments and the control's current state, back to front, so the order of the calls decides what
 * stays visible.
 */
#include "ui/VelmarLNF.h"

#include "ui/VelmarKit.h"

#include <cmath>

namespace Velmar
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Angles are radians clockwise from twelve o'clock, as JUCE arcs count them. The stroke straddles
// the radius, half its thickness on each side. The final true starts a new sub-path; otherwise the
// arc would be joined to the path's origin by a straight line.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle,
                float thickness, juce::PathStrokeType::JointStyle joint, juce::PathStrokeType::EndCapStyle cap)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, joint, cap));
}

// Round caps reach past both end angles by half the thickness, so a thicker stroke also looks
// slightly longer than a thin one over the same angles.
void strokeRoundedArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle, float thickness)
{
    strokeArc (g, cx, cy, radius, fromAngle, toAngle, thickness,
               juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

void fillCircle (juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

// The rounded rectangle that buttons, combo boxes and value boxes share: half a
// pixel in so a one-pixel outline lands on whole pixels.
juce::Rectangle<float> insetBox (int width, int height)
{
    // A 100 by 24 control gives a box from 0.5 to 99.5 across and 0.5 to 23.5 down. The jmax calls
    // keep a zero-sized control from producing a negative size.
    return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
}
} // namespace

// These are defaults only: findColour asks the component first and comes here when it has no
// colour of its own. Slider::thumbColourId is not set, so the slider drawing below takes it from
// the slider itself or from the LookAndFeel_V4 scheme.
VelmarLNF::VelmarLNF()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffe8eef6));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff0d1116));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x33ffffff));
    setColour (juce::Slider::textBoxHighlightColourId, Palette::accent.withAlpha (0.35f));

    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff11161d));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x44ffffff));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffdce4ee));
    setColour (juce::ComboBox::arrowColourId, Palette::amber.withAlpha (0.85f));

    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff11161d));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff274055));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffdce4ee));

    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1a2029));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2d4a63));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffc6d2e0));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffeaf2ff));

    setColour (juce::Label::textColourId, juce::Colour (0xffb9c4d2));

    setColour (juce::ToggleButton::textColourId, juce::Colour (0xffb9c4d2));
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
}

//==============================================================================
void VelmarLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // JUCE has already chosen the on or off colour for a text button before this call, so only the
    // pointer state is added here. Pressed is tested first because a pressed button is normally
    // highlighted too.
    auto base = backgroundColour;
    if (shouldDrawButtonAsDown)
        base = base.brighter (0.25f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.12f);

    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto box = insetBox (w, h);
    constexpr float cornerRadius = 4.0f;

    // Both gradient points share the same x, so the shading runs straight down, from the top edge
    // of the box at 0.5 to its bottom edge. A 24 pixel button ends at 23.5.
    g.setGradientFill (juce::ColourGradient (base.brighter (0.16f), 0.0f, 0.5f,
                                             base.darker (0.28f), 0.0f, (float) juce::jmax (h - 1, 0) + 0.5f, false));
    g.fillRoundedRectangle (box, cornerRadius);

    if (button.getToggleState())
    {
        g.setColour (Palette::accent.withAlpha (0.8f));
        g.drawRoundedRectangle (box, cornerRadius, 1.4f);
    }
    else
    {
        g.setColour (juce::Colour (0x3affffff));
        g.drawRoundedRectangle (box, cornerRadius, 1.0f);
    }

    // A faint sheen on the pixel row just under the outline. It starts 4.5 pixels in, the
    // half-pixel inset plus the corner radius of 4, so it stays on the straight part of the top
    // edge; change it together with the radius.
    g.setColour (juce::Colour (0x14ffffff));
    g.drawLine (4.5f, 1.5f, (float) w - 4.5f, 1.5f, 1.0f);
}

// The size is fixed and the button height ignored, so a taller button gets more space around its
// text, not larger text.
juce::Font VelmarLNF::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (11.5f, juce::Font::bold);
}

// Draws a switch twice as wide as it is high, at most 18 pixels high and centred vertically. A
// button 24 high gets an 18 by 36 switch starting at y 3. The highlighted and pressed flags are
// ignored, so hovering changes nothing.
void VelmarLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const auto switchHeight = juce::jmin (height, 18.0f);
    const auto switchWidth = 2.0f * switchHeight;
    const auto top = height / 2.0f - switchHeight / 2.0f;
    const auto cornerRadius = switchHeight / 2.0f;
    const auto isOn = button.getToggleState();

    g.setColour (juce::Colour (0xff0b0f14));
    g.fillRoundedRectangle (0.0f, top, switchWidth, switchHeight, cornerRadius);

    g.setColour (isOn ? Palette::accent.withAlpha (0.55f) : juce::Colour (0x33ffffff));
    g.drawRoundedRectangle (0.5f, top + 0.5f, juce::jmax (switchWidth - 1.0f, 0.0f), juce::jmax (switchHeight - 1.0f, 0.0f),
                            cornerRadius, 1.0f);

    // The knob keeps a 3 pixel gap to the end it rests at. With an 18 pixel switch its radius is
    // 6.48, which puts its centre at 9.48 when off and at 26.52 when on.
    const auto knobRadius = 0.36f * switchHeight;
    const auto knobY = top + switchHeight / 2.0f;

    if (isOn)
    {
        const auto knobX = switchWidth - knobRadius - 3.0f;
        // The halo goes down before the knob so that the knob stays crisp on top. At full size it
        // reaches x 39.48, past the 36 pixel track but short of the caption, which starts at 43.
        g.setColour (Palette::accent.withAlpha (0.28f));
        fillCircle (g, knobX, knobY, 2.0f * knobRadius);
        g.setColour (Palette::accent.brighter (0.35f));
        fillCircle (g, knobX, knobY, knobRadius);
    }
    else
    {
        g.setColour (juce::Colour (0xff5a6472));
        fillCircle (g, knobRadius + 3.0f, knobY, knobRadius);
    }

    // The caption is dropped when 8 pixels or less remain beside the switch. With a full-size
    // switch, a 60 pixel button leaves 17 and shows its text, while a 50 pixel one leaves 7 and
    // shows none.
    const auto textLeft = switchWidth + 7.0f;
    const auto textWidth = width - textLeft;
    if (textWidth > 8.0f && button.getButtonText().isNotEmpty())
    {
        // withAlpha replaces the colour's own alpha instead of scaling it. Being disabled dims the
        // caption alone; the switch is painted the same either way.
        g.setColour (button.findColour (juce::ToggleButton::textColourId).withAlpha (button.isEnabled() ? 1.0f : 0.4f));
        g.setFont (makeFont (11.0f, juce::Font::bold));
        g.drawText (button.getButtonText(), juce::Rectangle<float> (textLeft, 0.0f, textWidth, height),
                    juce::Justification::centredLeft, false);
    }
}

//==============================================================================
juce::Font VelmarLNF::getPopupMenuFont()
{
    return makeFont (12.5f, juce::Font::plain);
}

//==============================================================================
void VelmarLNF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto area = insetBox (width, height);
    constexpr float cornerRadius = 4.0f;
    const auto enabled = box.isEnabled();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b222c), 0.0f, 0.0f,
                                             juce::Colour (0xff0e131a), 0.0f, (float) height, false));
    g.fillRoundedRectangle (area, cornerRadius);

    // withAlpha replaces the alpha stored in the colour table, so of the outline and arrow colours
    // only the red, green and blue parts matter here. The enabled state sets the opacity.
    g.setColour (box.findColour (juce::ComboBox::outlineColourId).withAlpha (enabled ? 0.55f : 0.2f));
    g.drawRoundedRectangle (area, cornerRadius, 1.0f);

    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    // The arrow is measured from the right edge, not from the button rectangle passed in. A box
    // 100 by 24 gets the points (83, 10), (87, 14.5) and (91, 10).
    juce::Path chevron;
    chevron.startNewSubPath (w - 17.0f, midY - 2.0f);
    chevron.lineTo (w - 13.0f, midY + 2.5f);
    chevron.lineTo (w - 9.0f, midY - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (enabled ? 1.0f : 0.3f));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font VelmarLNF::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (11.5f, juce::Font::plain);
}

void VelmarLNF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts 7 pixels in and ends 15 short of the right edge: 7 to 85 in a box 100 wide.
    // These numbers go with the arrow offsets in drawComboBox, so move them together.
    label.setBounds (7, 0, box.getWidth() - 22, box.getHeight());
    // The same font as getComboBoxFont returns; change both or the two will disagree.
    label.setFont (makeFont (11.5f, juce::Font::plain));
}

//==============================================================================
void VelmarLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A slider's value box sits in an inset field.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
    {
        // The parent test picks out labels such as those from createSliderTextBox, which become
        // children of their slider. Other labels skip straight to the base drawing.
        const auto area = insetBox (label.getWidth(), label.getHeight());
        constexpr float cornerRadius = 5.0f;

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0d12), 0.0f, 0.5f,
                                                 juce::Colour (0xff141920), 0.0f, area.getHeight() + 0.5f, false));
        g.fillRoundedRectangle (area, cornerRadius);

        g.setColour (juce::Colour (0x4affffff));
        g.drawRoundedRectangle (area, cornerRadius, 1.0f);
    }

    // The base class draws the text, so it has to come after the field, which would otherwise
    // cover it.
    LookAndFeel_V4::drawLabel (g, label);
}

//==============================================================================
void VelmarLNF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                  float sliderPos, float minSliderPos, float maxSliderPos,
                                  juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the plain horizontal style is painted here. Vertical, bar and multi-thumb sliders keep
    // the framework's drawing, with their arguments passed through unchanged.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    constexpr float trackHeight = 5.0f;
    constexpr float trackRadius = 2.5f;
    const auto left = (float) x;
    const auto w = (float) width;
    const auto trackTop = (float) y + ((float) height - trackHeight) / 2.0f;
    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);

    g.setColour (juce::Colour (0xff0c1015));
    g.fillRoundedRectangle (left, trackTop, w, trackHeight, trackRadius);
    g.setColour (juce::Colour (0xff262f3a));
    // The height of 4 is the track height less one, matching the half-pixel inset on each side. It
    // does not follow trackHeight by itself.
    g.drawRoundedRectangle (left + 0.5f, trackTop + 0.5f, juce::jmax (w - 1.0f, 0.0f), 4.0f, trackRadius, 1.0f);

    // For this style sliderPos is a pixel position, not a proportion as in drawRotarySlider. With
    // x 10 and width 100, a position of 60 fills 50 pixels. The limit keeps the fill between empty
    // and the full track; the thumb below uses the raw position.
    const auto filledTo = juce::jlimit (left, left + w, sliderPos);
    g.setColour (thumbColour.withAlpha (slider.isEnabled() ? 0.9f : 0.3f));
    g.fillRoundedRectangle (left, trackTop, filledTo - left, trackHeight, trackRadius);

    const auto thumbSize = juce::jmin ((float) height, 13.0f);
    // The 0.28 used for the left edge is half of this 0.56, which centres the thumb on sliderPos.
    // A slider 20 high gets a thumb 13 high and 7.28 wide, starting 3.64 to the left of the
    // position.
    const auto thumbWidth = 0.56f * thumbSize;
    const auto thumbLeft = sliderPos - 0.28f * thumbSize;
    const auto thumbTop = (float) y + (float) height / 2.0f - thumbSize / 2.0f;
    constexpr float thumbRadius = 2.0f;

    g.setColour (juce::Colour (0xff39424f));
    g.fillRoundedRectangle (thumbLeft, thumbTop, thumbWidth, thumbSize, thumbRadius);
    g.setColour (thumbColour.brighter (0.5f));
    g.drawRoundedRectangle (thumbLeft + 0.5f, thumbTop + 0.5f, juce::jmax (thumbWidth - 1.0f, 0.0f),
                            juce::jmax (thumbSize - 1.0f, 0.0f), thumbRadius, 1.2f);
}

void VelmarLNF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                  float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Leaves a 2 pixel margin all round and fits the largest circle into the rest, centred along
    // the longer side. An area of 64 by 80 at the origin gives a radius of 30 and a centre of (32,
    // 40).
    const auto innerWidth = (float) juce::jmax (width - 4, 0);
    const auto innerHeight = (float) juce::jmax (height - 4, 0);
    const auto r = juce::jmin (innerWidth, innerHeight) / 2.0f;
    const auto cx = (float) x + 2.0f + innerWidth / 2.0f;
    const auto cy = (float) y + 2.0f + innerHeight / 2.0f;

    // Too small to draw legibly: 13 pixels gives a radius of 4.5 and paints nothing, 14 gives 5
    // and is drawn. Leaving here, before the fade layer opens, means there is nothing to close.
    if (r < 5.0f)
        return;

    // sliderPos runs from 0 to 1 along the sweep. With a start of 1.2 pi and an end of 2.8 pi, 0.5
    // gives 2 pi, which points straight up.
    const auto valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto enabled = slider.isEnabled();

    // A disabled knob fades as a whole, as disabled labels and boxes do; its
    // arc is greyed on top of that.
    struct FadeWhenDisabled
    {
        // Opens the layer on construction and closes it in the destructor, so begin and end stay
        // paired however the function is left. The object must exist before the first drawing call
        // and live to the end, or part of the knob would escape the fade.
        FadeWhenDisabled (juce::Graphics& graphics, bool fade) : g (graphics), faded (fade)
        {
            if (faded)
                g.beginTransparencyLayer (0.5f);
        }
        ~FadeWhenDisabled()
        {
            if (faded)
                g.endTransparencyLayer();
        }
        juce::Graphics& g;
        const bool faded;
    } fadeWhenDisabled (g, ! enabled);

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    const auto arcColour = enabled ? thumbColour : thumbColour.withSaturation (0.15f);
    // Scales the opacity of the arc and the pointer halo, before the half-strength layer is
    // applied on top. A disabled glow, for instance, is painted at 0.14 times 0.32, about 0.045.
    const auto alphaScale = enabled ? 1.0f : 0.32f;

    // Body and rim.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff262c34), cx, cy - r,
                                             juce::Colour (0xff0a0d11), cx, cy + r, false));
    fillCircle (g, cx, cy, r);
    g.setColour (juce::Colour (0x22ffffff));
    g.drawEllipse (cx - r + 0.5f, cy - r + 0.5f, 2.0f * (r - 0.5f), 2.0f * (r - 0.5f), 1.0f);

    // Track, then the value arc as glow, body and bright core.
    const auto track = juce::jmax (0.085f * r, 1.8f);
    // With a radius of 30 the track is 2.55 wide, centred at 26.1. The groove is painted first at
    // one and a half times that width, so a dark edge remains on both sides of the lighter track.
    const auto arcRadius = 0.87f * r;
    g.setColour (juce::Colour (0xff05070a));
    strokeRoundedArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, 1.5f * track);
    g.setColour (juce::Colour (0xff1e2530));
    strokeRoundedArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, track);

    // At practically zero the arc is left out, because its round caps would show as a dot even
    // with almost no length between them.
    if (sliderPos > 0.001f)
    {
        g.setColour (arcColour.withAlpha (0.14f * alphaScale));
        strokeRoundedArc (g, cx, cy, arcRadius, rotaryStartAngle, valueAngle, 3.0f * track);
        g.setColour (arcColour.withAlpha (0.72f * alphaScale));
        strokeRoundedArc (g, cx, cy, arcRadius, rotaryStartAngle, valueAngle, track);
        g.setColour (arcColour.brighter (0.8f).withAlpha (0.85f * alphaScale));
        strokeRoundedArc (g, cx, cy, arcRadius, rotaryStartAngle, valueAngle, 0.38f * track);
    }

    // A fixed tick at twelve o'clock, independent of the value and the sweep angles. Knobs with a
    // radius of 13 or less go without it.
    if (r > 13.0f)
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.drawLine (cx, cy - 0.99f * r, cx, cy - 0.9f * r, 1.4f);
    }

    // Bronze ring with knurling and a warm highlight.
    const auto ringOuter = 0.74f * r;
    // The ring is the band between these two radii, 19.65 to 22.2 for a radius of 30. It is filled
    // as a whole disc and the cap is painted over its middle later, so the ring has to come first.
    // It also hides any glow that spills inwards on small knobs.
    const auto capRadius = 0.655f * r;
    {
        juce::ColourGradient bronze (juce::Colour (0xff8b7154), cx - 0.6f * ringOuter, cy - ringOuter,
                                     juce::Colour (0xff2b2118), cx + 0.6f * ringOuter, cy + ringOuter, false);
        bronze.addColour (0.5, juce::Colour (0xff5d4a35));
        g.setGradientFill (bronze);
        fillCircle (g, cx, cy, ringOuter);
    }

    if (r > 15.0f)
    {
        g.setColour (juce::Colour (0x40000000));
        // Spaces 32 short lines evenly, 11.25 degrees apart, across the width of the ring. These
        // angles start at three o'clock, unlike the arcs, which makes no difference over a full
        // turn.
        for (int i = 0; i < 32; ++i)
        {
            const auto angle = 2.0f * pi * (float) i / 32.0f;
            const auto dx = std::cos (angle);
            const auto dy = std::sin (angle);
            g.drawLine (cx + capRadius * dx, cy + capRadius * dy, cx + ringOuter * dx, cy + ringOuter * dy, 0.9f);
        }
    }

    g.setColour (juce::Colour (0x59ffd9a8));
    // Lights the left side of the ring, from nearly the bottom up to nearly the top. The stroke
    // covers 0.55 of the band along its middle, so bronze shows on both sides, and the butt caps
    // stop it exactly at the given angles.
    strokeArc (g, cx, cy, (capRadius + ringOuter) / 2.0f, -0.95f * pi, -0.1f * pi, 0.55f * (ringOuter - capRadius),
               juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    // Cap, brushed, edged and glossed.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d454f), cx - 0.45f * capRadius, cy - 0.9f * capRadius,
                                             juce::Colour (0xff11151a), cx + 0.55f * capRadius, cy + capRadius, false));
    fillCircle (g, cx, cy, capRadius);

    if (r > 16.0f)
    {
        // The clip to the cap's outline lasts only until this block closes. Without the saved
        // state, everything painted afterwards would be clipped to the cap as well.
        const juce::Graphics::ScopedSaveState savedState (g);
        juce::Path cap;
        cap.addEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius);
        g.reduceClipRegion (cap);
        g.setColour (juce::Colour (0x0affffff));
        for (auto lineY = cy - capRadius; lineY < cy + capRadius; lineY += 2.5f)
            g.drawLine (cx - capRadius, lineY, cx + capRadius, lineY, 1.0f);
    }

    g.setColour (juce::Colour (0x60000000));
    g.drawEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius, 1.2f);

    // The gradient is fully transparent at 0.15 of the cap radius below the centre, while the
    // ellipse extends to 0.4, so the gloss fades out before its lower edge could show.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x22ffffff), cx, cy - 0.9f * capRadius,
                                             juce::Colour (0x00ffffff), cx, cy + 0.15f * capRadius, false));
    g.fillEllipse (cx - 0.85f * capRadius, cy - 0.95f * capRadius, 1.7f * capRadius, 1.35f * capRadius);

    // Pointer: shadow, halo, then core.
    const auto pointer = juce::jmax (0.075f * r, 1.6f);
    // Arc angles count from twelve o'clock but cos and sin from three, hence the quarter turn. A
    // value angle of 0 becomes minus half pi, giving dx 0 and dy -1, which is up because y grows
    // downwards.
    const auto direction = valueAngle - pi / 2.0f;
    const auto dx = std::cos (direction);
    const auto dy = std::sin (direction);
    const auto fromX = cx + 0.34f * capRadius * dx;
    const auto fromY = cy + 0.34f * capRadius * dy;
    const auto toX = cx + 0.9f * capRadius * dx;
    const auto toY = cy + 0.9f * capRadius * dy;

    g.setColour (juce::Colour (0xdd000000));
    g.drawLine (fromX, fromY, toX, toY, 1.9f * pointer);
    g.setColour (arcColour.withAlpha (0.35f * alphaScale));
    g.drawLine (fromX, fromY, toX, toY, 2.4f * pointer);
    // The core goes last, over the wider shadow and halo. When disabled it keeps the greyed colour
    // and is not brightened.
    g.setColour (enabled ? arcColour.brighter (0.9f) : arcColour.withAlpha (0.4f));
    g.drawLine (fromX, fromY, toX, toY, pointer);
}

void VelmarLNF::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                              juce::TextLayout& textLayout)
{
    juce::ignoreUnused (textArea);
    constexpr float cornerSize = 4.0f;
    // The outline is painted first, at full size. The clip below then protects the outermost pixel
    // while the background fills the rest, and that pixel is the visible border.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // The icon sits whole in the window's icon column (80 pixels, as the
    // window lays out its text), level with the title.
    constexpr int iconColumn = 80;
    int textLeft = bounds.getX();
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // With bounds starting at 1, the icon spans 18 to 64, well inside the 80 pixel column.
        const juce::Rectangle<float> iconArea ((float) bounds.getX() + 17.0f, 27.0f, 46.0f, 46.0f);
        juce::Path icon;
        juce::Colour colour;
        juce::String symbol;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(),
                              iconArea.getX(), iconArea.getBottom());
            // Corners are rounded before the symbol joins the path, so the symbol keeps its own
            // shape.
            icon = icon.createPathWithRoundedCorners (4.0f);
            colour = Palette::amber.withAlpha (0.7f);
            symbol = "!";
        }
        else
        {
            icon.addEllipse (iconArea);
            colour = Palette::accent.withAlpha (0.55f);
            symbol = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        }
        juce::GlyphArrangement glyph;
        glyph.addFittedText (makeFont (iconArea.getHeight() * 0.7f, juce::Font::bold), symbol, iconArea.getX(),
                             iconArea.getY() + (type == juce::MessageBoxIconType::WarningIcon ? 6.0f : 0.0f),
                             iconArea.getWidth(), iconArea.getHeight(), juce::Justification::centred, 1);
        // Adds the symbol's outlines to the icon's path instead of drawing them. The even-odd rule
        // set next leaves areas covered twice unfilled, so the background shows through there.
        glyph.createPath (icon);
        icon.setUsingNonZeroWinding (false); // the symbol is cut out of the shape
        g.setColour (colour);
        g.fillPath (icon);
        textLeft += iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The layout arrives already wrapped, so this rectangle only places it: 30 pixels down, with
    // room kept for the buttons underneath.
    textLayout.draw (g, juce::Rectangle<int> (textLeft, 30, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

// The slider takes ownership of the returned label. Only font and alignment differ from the base
// version.
juce::Label* VelmarLNF::createSliderTextBox (juce::Slider& slider)
{
    auto* textBox = LookAndFeel_V4::createSliderTextBox (slider);
    textBox->setFont (makeFont (11.0f, juce::Font::bold));
    textBox->setJustificationType (juce::Justification::centred);
    return textBox;
}
} // namespace Velmar
