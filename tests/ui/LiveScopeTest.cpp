/*
 * Paints a small level display off screen and compares single pixels with colours blended from the
 * same background, so margins and colours in the scope are tied to the numbers here. The scope
 * pulls its points through getSnapshot while it paints, which lets a test change captured
 * variables and see the effect on the next paint. The last test paints nothing and checks mouse
 * hit testing instead.
 */
#include "ui/LiveScope.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace UiTestKit;

namespace
{
const juce::Colour background { 0xff0e1218 };
const juce::Colour envelopeFill = background.overlaidWith (juce::Colour (0xd97ad1ff));

// The threshold of 120 separates dim from lit blues: the background has 24 and the white marker
// blended over it at alpha 0x59 about 105, whereas the envelope fill comes to about 220.
int countBrightBluePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBlue() > 120)
                ++count;
    return count;
}

constexpr int width = 300;
constexpr int height = 120;
} // namespace

TEST (LiveScope, WithoutSnapshotShowsOnlyFrameAndCentreLine)
{
    LiveScope scope;
    const auto image = paintToImage (scope, width, height);

    const auto centreLine = background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    EXPECT_TRUE (pixelIs (image, 8, height / 2, centreLine));
    EXPECT_TRUE (pixelIs (image, width - 9, height / 2, centreLine));
    EXPECT_TRUE (pixelIs (image, 7, height / 2, background));
    EXPECT_TRUE (pixelIs (image, width - 8, height / 2, background));

    // Everything inside the outline but the centre line is plain background: no envelope, no "LIVE".
    int stray = 0;
    // The inset of 3 keeps the outline out of the count, and the middle row is left to the pixel
    // checks above.
    for (int y = 3; y < height - 3; ++y)
        for (int x = 3; x < width - 3; ++x)
            if (y != height / 2 && ! sameColour (image.getPixelAt (x, y), background, 1))
                ++stray;
    EXPECT_EQ (stray, 0);
    EXPECT_TRUE (scope.points.empty());
}

TEST (LiveScope, SnapshotFillsPointCountPointsEachPaint)
{
    LiveScope scope;
    scope.pointCount = 64;
    int calls = 0;
    // The loop bound has to match pointCount, since the callback receives a bare pointer and
    // cannot see how much room there is.
    scope.getSnapshot = [&] (float* destination)
    {
        ++calls;
        for (int i = 0; i < 64; ++i)
            destination[i] = 0.5f;
    };

    paintToImage (scope, width, height);
    paintToImage (scope, width, height);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (scope.points.size(), 64u);

    // Too few points to draw: the callback is not asked.
    scope.pointCount = 1;
    paintToImage (scope, width, height);
    EXPECT_EQ (calls, 2);
}

TEST (LiveScope, EnvelopeIsMirroredOldestLeftAndKeptInsideMargins)
{
    LiveScope scope;
    scope.pointCount = 512;
    float level = 1.0f;
    bool ramp = false;
    // Both variables are captured by reference, so changing them between paints is enough.
    // Dividing by 511 makes the last of the 512 points exactly 1.
    scope.getSnapshot = [&] (float* destination)
    {
        for (int i = 0; i < 512; ++i)
            destination[i] = ramp ? (float) i / 511.0f : level;
    };

    const int centre = height / 2;

    // Full scale reaches 8 pixels from the top and bottom edges, no further.
    auto image = paintToImage (scope, width, height);
    EXPECT_TRUE (pixelIs (image, 150, 10, envelopeFill));
    EXPECT_TRUE (pixelIs (image, 150, height - 10, envelopeFill));
    EXPECT_TRUE (pixelIs (image, 150, 5, background));
    EXPECT_TRUE (pixelIs (image, 150, height - 6, background));

    // Out-of-range and non-finite peaks are clamped to 0..1.
    for (float wild : { 5.0f, std::numeric_limits<float>::infinity() })
    {
        level = wild;
        image = paintToImage (scope, width, height);
        EXPECT_TRUE (pixelIs (image, 150, 5, background)) << wild;
        EXPECT_TRUE (pixelIs (image, 150, 10, envelopeFill)) << wild;
    }
    // NaN needs its own case because it compares false with both limits of an ordinary clamp; here
    // it has to end up as 0, like a negative peak.
    for (float wild : { -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        level = wild;
        image = paintToImage (scope, width, height);
        EXPECT_TRUE (pixelIs (image, 150, centre - 10, background)) << wild;
        EXPECT_TRUE (pixelIs (image, 150, centre + 10, background)) << wild;
    }

    // A rising ramp, oldest first: small on the left, tall on the right.
    ramp = true;
    image = paintToImage (scope, width, height);
    // Full scale is 60 - 8 = 52 pixels to each side. Near x = 20 the ramp is only about 0.04, or 2
    // pixels, so 20 from the centre is bare; near x = 280 it is about 0.96, or 50 pixels, which
    // covers 40.
    EXPECT_TRUE (pixelIs (image, 20, centre - 20, background));
    EXPECT_TRUE (pixelIs (image, 20, centre + 20, background));
    EXPECT_TRUE (pixelIs (image, width - 20, centre - 40, envelopeFill));
    EXPECT_TRUE (pixelIs (image, width - 20, centre + 40, envelopeFill));
}

TEST (LiveScope, NewestPointLineAndLiveCaption)
{
    LiveScope scope;
    scope.getSnapshot = [] (float* destination) { std::fill (destination, destination + 512, 0.0f); };
    const auto image = paintToImage (scope, width, height);

    const auto marker = background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    // The marker is one pixel wide in column 292, right after the centre line's last column 291,
    // and ends between rows 113 and 115.
    EXPECT_TRUE (pixelIs (image, width - 8, 6, marker));
    EXPECT_TRUE (pixelIs (image, width - 8, 30, marker));
    EXPECT_TRUE (pixelIs (image, width - 8, height - 7, marker));
    EXPECT_TRUE (pixelIs (image, width - 8, height - 5, background));
    EXPECT_TRUE (pixelIs (image, width - 9, 30, background));
    EXPECT_TRUE (pixelIs (image, width - 7, 30, background));

    // "LIVE" sits left-justified in its box at the top left, nowhere else.
    EXPECT_GT (countBrightBluePixels (image, { 10, 6, 30, 14 }), 10);
    EXPECT_EQ (countBrightBluePixels (image, { 70, 2, width - 90, height / 2 - 4 }), 0);
}

TEST (LiveScope, TakesClicksSoTheLaneItCoversStaysUntouched)
{
    // The scope lies over the source lane in live view; a click on it must
    // land on the scope (which ignores it), never on the hidden lane below.
    juce::Component page;
    page.setSize (400, 200);
    page.setVisible (true);
    juce::Component laneBelow;
    laneBelow.setBounds (0, 0, 400, 200);
    page.addAndMakeVisible (laneBelow);
    LiveScope scope;
    scope.setBounds (0, 0, 400, 200);
    page.addAndMakeVisible (scope);

    // Later children lie in front, so the scope wins while it is visible; hiding it shows that the
    // lane was reachable at this point all along.
    EXPECT_EQ (page.getComponentAt (200, 100), &scope);
    scope.setVisible (false);
    EXPECT_EQ (page.getComponentAt (200, 100), &laneBelow);
}
