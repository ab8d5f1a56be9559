#include "EditorTestKit.h"

#include "ui/VelmarKit.h"

#include <functional>

using editortest::EditorFixture;

namespace
{
bool isAmber (juce::Colour c)
{
    // The tag's amber (0xd9a441) at the strengths it is drawn with.
    return c.getRed() > 120 && c.getRed() > c.getBlue() + 70 && c.getGreen() > c.getBlue() + 30
        && c.getRed() >= c.getGreen();
}

int amberPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isAmber (image.getPixelAt (x, y)))
                ++count;
    return count;
}

// Amber on the left edge of the 1.4-pixel ring drawn 3 pixels outside a control.
bool isRinged (const juce::Image& image, juce::Rectangle<int> control)
{
    const int x = control.getX() - 3;
    const int y = control.getCentreY();
    return isAmber (image.getPixelAt (x, y)) || isAmber (image.getPixelAt (x - 1, y));
}

enum class Tag
{
    none,
    off,
    noBlend
};
} // namespace

class PagePainting : public EditorFixture
{
protected:
    juce::Image paintPage (juce::Component& page)
    {
        return page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    }

    // Where a section's tag goes: right of "DELAY MACHINE" in its caption
    // row; under "REVERB SPACE", whose row the reverb's controls share.
    const juce::Rectangle<int> delayCaptionStrip { 630, 356, 668, 22 };
    const juce::Rectangle<int> reverbCaptionStrip { 22, 356, 174, 38 };

    // The ring goes around a control together with its caption.
    juce::Rectangle<int> withCaption (const juce::String& id)
    {
        return control (id).getBoundsInParent().getUnion (control (id + "Caption").getBoundsInParent());
    }

    void expectTag (const juce::Image& page, Tag expected, juce::Rectangle<int> strip, const juce::String& flavourId,
                    const juce::String& blendId, const char* section)
    {
        const auto flavour = withCaption (flavourId);
        const auto blend = withCaption (blendId);
        EXPECT_EQ (amberPixelsIn (page, strip) > 20, expected != Tag::none) << section;
        EXPECT_EQ (isRinged (page, flavour), expected == Tag::off) << section;
        EXPECT_EQ (isRinged (page, blend), expected == Tag::noBlend) << section;
    }
};

// The front page's tags in the main states: after Reset, delay off, no blend,
// live preverb on.
TEST_F (PagePainting, FrontPageTagsFollowTheSectionStates)
{
    const struct
    {
        const char* name;
        std::function<void (TesselProcessor&)> setUp;
        Tag delay, reverb;
    } cases[] {
        { "after Reset (no delay, velvet hall)", [] (TesselProcessor& p) { p.applyDefaultState(); }, Tag::off, Tag::none },
        { "both off", [] (TesselProcessor& p) { p.delayFlavor = 0; p.reverbFlavor = 0; }, Tag::off, Tag::off },
        { "both audible",
          [] (TesselProcessor& p) { p.delayFlavor = 2; p.reverbFlavor = 1; p.delayBlend = 0.5f; p.reverbBlend = 1.0f; },
          Tag::none, Tag::none },
        { "delay at no blend",
          [] (TesselProcessor& p) { p.delayFlavor = 2; p.reverbFlavor = 1; p.delayBlend = 0.0f; },
          Tag::noBlend, Tag::none },
        { "reverb at no blend behind a blended delay",
          [] (TesselProcessor& p) { p.delayFlavor = 3; p.reverbFlavor = 2; p.delayBlend = 0.6f; p.reverbBlend = 0.0f; },
          Tag::none, Tag::noBlend },
        { "delay alone is heard without blend",
          [] (TesselProcessor& p) { p.delayFlavor = 1; p.reverbFlavor = 0; p.delayBlend = 0.0f; },
          Tag::none, Tag::off },
        { "live on: the delay needs its blend, the reverb is heard",
          [] (TesselProcessor& p) {
              p.liveMode = true; p.delayFlavor = 1; p.reverbFlavor = 0; p.delayBlend = 0.0f;
          },
          Tag::noBlend, Tag::off },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->liveMode = false;
        c.setUp (*processor);
        const auto page = paintPage (editor->frontPage);
        expectTag (page, c.delay, delayCaptionStrip, "delayFlavour", "delayBlend", "delay");
        expectTag (page, c.reverb, reverbCaptionStrip, "reverbFlavour", "reverbBlend", "reverb");
    }
}

// A tag's chip and the ring around its cause never touch the ink of a caption
// or a control, at the design size, half of it and twice it. The tag's ink is
// what the page's own painting (its controls left out) gains over the same
// page without tags; the controls' ink is each control painted on its own.
TEST_F (PagePainting, TagsAndRingsLeaveEveryCaptionAndControlClear)
{
    const auto setState = [this] (int delayFlavour, int reverbFlavour, float delayBlend, float reverbBlend)
    {
        processor->setParameterById ("delay_flavor", (float) delayFlavour);
        processor->setParameterById ("reverb_flavor", (float) reverbFlavour);
        processor->setParameterById ("delay_blend", delayBlend);
        processor->setParameterById ("reverb_blend", reverbBlend);
        editor->timerCallback();
    };
    const auto untagged = [&] { setState (2, 1, 0.5f, 1.0f); };

    struct Case
    {
        const char* name;
        int delayFlavour, reverbFlavour;
        float delayBlend, reverbBlend;
    };
    const Case cases[] { { "reverb at no blend", 3, 2, 0.6f, 0.0f },
                         { "delay at no blend", 2, 1, 0.0f, 1.0f },
                         { "both off", 0, 0, 0.5f, 1.0f } };

    // The page's own painting, without its controls.
    const auto paintOwn = [] (juce::Component& panel, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale),
                           juce::roundToInt ((float) panel.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paint (g);
        return image;
    };

    auto& page = editor->frontPage;
    const juce::Rectangle<int> sections[] { editor->sectionBounds[2], editor->sectionBounds[3] };
    const std::pair<int, const char*> captions[] { { 2, "REVERB SPACE" }, { 3, "DELAY MACHINE" } };

    for (const float scale : { 1.0f, 0.5f, 2.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            untagged();
            const auto plain = paintOwn (page, scale);
            setState (c.delayFlavour, c.reverbFlavour, c.delayBlend, c.reverbBlend);
            const auto tagged = paintOwn (page, scale);

            // The ink of every caption and control in the two sections, and of
            // the section captions, at this scale.
            juce::Image ink (juce::Image::ARGB, tagged.getWidth(), tagged.getHeight(), true);
            {
                juce::Graphics g (ink);
                for (auto* child : page.getChildren())
                {
                    const auto bounds = child->getBoundsInParent();
                    const bool inSections = bounds.intersects (sections[0]) || bounds.intersects (sections[1]);
                    if (! child->isVisible() || ! inSections)
                        continue;
                    g.drawImageAt (child->createComponentSnapshot (child->getLocalBounds(), true, scale),
                                   juce::roundToInt ((float) bounds.getX() * scale),
                                   juce::roundToInt ((float) bounds.getY() * scale));
                }
                g.addTransform (juce::AffineTransform::scale (scale));
                for (const auto& [index, text] : captions)
                {
                    const auto area = editor->sectionBounds[(size_t) index];
                    Velmar::drawCaption (g, { area.getX() + 12, area.getY() + 12, area.getWidth() - 24, 24 }, text,
                                         Velmar::Palette::accent);
                }
            }

            int tagPixels = 0, overlaps = 0;
            for (int y = 0; y < tagged.getHeight(); ++y)
                for (int x = 0; x < tagged.getWidth(); ++x)
                {
                    const auto now = tagged.getPixelAt (x, y), before = plain.getPixelAt (x, y);
                    const int change = std::abs (now.getRed() - before.getRed()) + std::abs (now.getGreen() - before.getGreen())
                                       + std::abs (now.getBlue() - before.getBlue());
                    if (change < 40)
                        continue;
                    ++tagPixels;
                    overlaps += ink.getPixelAt (x, y).getAlpha() > 96 ? 1 : 0;
                }
            EXPECT_GT (tagPixels, (int) (200 * scale * scale)) << "no tag drawn";
            EXPECT_EQ (overlaps, 0);
        }
}

TEST_F (PagePainting, FrontPageHasBannerPanelsAndProductLine)
{
    ASSERT_TRUE (editor->headerImage.isValid());
    EXPECT_EQ (editor->headerImage.getWidth(), 1600);
    EXPECT_EQ (editor->headerImage.getHeight(), 198);

    const auto page = paintPage (editor->frontPage);
    const juce::Colour background { 0xff090b10 };

    // The banner covers 808 x 100 from the header's left edge, and no more.
    int bannerInk = 0;
    for (int x = 12; x < 816; x += 4)
        bannerInk += page.getPixelAt (x, 58) == background ? 0 : 1;
    EXPECT_GT (bannerInk, 150);
    EXPECT_TRUE (page.getPixelAt (826, 100) == background);

    // Each of the four front sections is a panel, not background.
    for (int i = 1; i <= 4; ++i)
    {
        const auto centre = editor->sectionBounds[(size_t) i].getTopLeft() + juce::Point<int> (40, 30);
        EXPECT_FALSE (page.getPixelAt (centre.x, centre.y) == background) << "section " << i;
    }

    // The product line sits at the right of the output section's top.
    const auto output = editor->sectionBounds[4];
    EXPECT_GT (amberPixelsIn (page, { output.getX() + 12, output.getY() + 12, 200, 16 }), 20); // FENNICK / OUTPUT
    int productInk = 0;
    for (int y = output.getY() + 6; y < output.getY() + 18; ++y)
        for (int x = output.getRight() - 320; x < output.getRight() - 10; ++x)
            productInk += page.getPixelAt (x, y).getBrightness() > 0.35f ? 1 : 0;
    EXPECT_GT (productInk, 30);
}

TEST_F (PagePainting, WithoutBannerTheHeaderWritesTheName)
{
    editor->headerImage = juce::Image();
    const auto page = paintPage (editor->frontPage);

    // "TESSEL" in the accent colour, left in the header; nothing further right.
    int accentInk = 0;
    for (int y = 30; y < 90; ++y)
        for (int x = 18; x < 160; ++x)
        {
            const auto c = page.getPixelAt (x, y);
            accentInk += (c.getBlue() > 120 && c.getGreen() > 110 && c.getRed() < 100) ? 1 : 0;
        }
    EXPECT_GT (accentInk, 100);
    EXPECT_TRUE (page.getPixelAt (500, 58) == juce::Colour (0xff090b10));
}

TEST_F (PagePainting, VaultPageHasTitleHintAndThreeTitledPanels)
{
    editor->showPage (1);
    const auto page = paintPage (editor->vaultPage);

    EXPECT_GT (amberPixelsIn (page, { 22, 12, 170, 30 }), 40);   // FENNICK VAULT
    int hintInk = 0;
    for (int y = 12; y < 42; ++y)
        for (int x = 196; x < 500; ++x)
            hintInk += page.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
    EXPECT_GT (hintInk, 40);

    for (int i = 5; i <= 7; ++i)
    {
        const auto panel = editor->sectionBounds[(size_t) i];
        EXPECT_GT (amberPixelsIn (page, { panel.getX() + 12, panel.getY() + 6, 110, 14 }), 15) << "panel " << i;
        EXPECT_FALSE (page.getPixelAt (panel.getX() + 8, panel.getBottom() - 30) == juce::Colour (0xff090b10));
    }
}

// The hamburger's three bars are amber on the button.
TEST_F (PagePainting, HamburgerDrawsThreeAmberBars)
{
    auto& hamburger = control ("hamburger");
    const auto image = hamburger.createComponentSnapshot (hamburger.getLocalBounds(), true, 1.0f);
    const int x = hamburger.getWidth() / 2;
    const float e = (float) juce::jmax (hamburger.getHeight() - 16, 0);
    for (const auto y : { 8.0f, 8.0f + e / 2.0f, 8.0f + e })
        EXPECT_TRUE (isAmber (image.getPixelAt (x, (int) y))) << "bar at " << y;
    EXPECT_FALSE (isAmber (image.getPixelAt (x, 8 + (int) (e / 4.0f))));
}
