/*
 * Drives a swell editing lane with synthetic mouse events and reads back its fields, its callback
 * reports and its painted pixels. The fixture maps one sample to one pixel, so mouse positions can
 * be read as sample positions. A press chooses a handle by height and nearness and moves it at
 * once, drags take it to the pointer's position, and a release lets it go; a press away from both
 * trims arms dragging the audio out as a file instead. Peaks are cached, so after a direct change
 * to the view they need a resize or rebuildPeaks.
 */
#include "ui/SwellCanvas.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace UiTestKit;

namespace
{
const juce::Colour background { 0xff141a18 };
const juce::Colour rulerBackground { 0xff10120f };
const juce::Colour landing { 0xffd1593a };

// Sees the external drag the lane starts, without a window system.
struct RecordingSwellCanvas : SwellCanvas
{
    std::vector<juce::File> dragsStarted;
    std::function<void()> finishDrag;

    bool beginExternalFileDrag (const juce::File& file, std::function<void()> onFinished) override
    {
        dragsStarted.push_back (file);
        finishDrag = std::move (onFinished);
        // True means the drag has started, so the lane keeps dragOutRunning set until finishDrag
        // is called.
        return true;
    }
};

// A 960-sample swell of two 4/4 bars in a 960-pixel lane: one sample per
// pixel and 120 samples per beat. Kept 240..720 with 120-sample fades.
class SwellCanvasTest : public ::testing::Test
{
protected:
    // Longer than the 960-sample print, so print length and buffer length can be told apart.
    // Declared before the lane, which holds a pointer to it, and therefore destroyed after it.
    juce::AudioBuffer<float> audio { 2, 2000 };
    RecordingSwellCanvas lane;
    std::vector<juce::String> reports;

    // Some tests call this again inside a loop to restore trims and fades. It does not reset
    // reports, snapMode, landingSample or the armed state; a test that depends on those sets them
    // itself.
    void SetUp() override
    {
        audio.clear();
        lane.printBuffer = &audio;
        lane.printLength = 960;
        lane.viewStart = 0;
        lane.viewEnd = 960;
        lane.trimStart = 240;
        lane.trimEnd = 720;
        lane.fadeInSamples = 120;
        lane.fadeOutSamples = 120;
        // The size comes after the print and view fields because resizing computes the peaks from
        // them.
        lane.setSize (960, 120);
        lane.onTrimChanged = [this] (int s, int e) { reports.push_back ("trim " + juce::String (s) + " " + juce::String (e)); };
        lane.onFadesChanged = [this] (int i, int o) { reports.push_back ("fades " + juce::String (i) + " " + juce::String (o)); };
    }

    void press (int x, int y, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        lane.mouseDown (mouseAt (lane, { (float) x, (float) y }, { (float) x, (float) y }, mods));
    }

    // The target is where the pointer is now, not a step from the last event; the first point
    // repeats the press, from which the drag-out distance is measured.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        lane.mouseDrag (mouseAt (lane, to.toFloat(), from.toFloat()));
    }

    void release() { lane.mouseUp (mouseAt (lane, {}, {})); }

    juce::Image render() { return paintToImage (lane); }
};

TEST_F (SwellCanvasTest, PeaksCoverOnlyTheViewAndShareBoundarySamples)
{
    // Sample 2 ends column 0 (0..2) and begins column 1 (2..4), so both show 0.7, while column 2
    // starts at 4. Sample 601 falls in column 300 (600..602), where 2.0 is limited to 1. The
    // negative value on channel 1 shows that magnitudes count and that the second channel is read
    // too.
    audio.setSample (1, 2, -0.7f);
    audio.setSample (0, 601, 2.0f);
    lane.setSize (480, 120); // two samples per column: column i reads 2i..2i+2

    ASSERT_EQ (lane.peaks.size(), 480u);
    EXPECT_FLOAT_EQ (lane.peaks[0], 0.7f);
    EXPECT_FLOAT_EQ (lane.peaks[1], 0.7f);
    EXPECT_FLOAT_EQ (lane.peaks[2], 0.0f);
    EXPECT_FLOAT_EQ (lane.peaks[300], 1.0f);

    lane.viewStart = 480;
    // Column i now reads 480 + i to 481 + i, which puts sample 601 in columns 120 and 121.
    lane.rebuildPeaks(); // 480..960: one sample per column
    EXPECT_FLOAT_EQ (lane.peaks[0], 0.0f);
    EXPECT_FLOAT_EQ (lane.peaks[120], 1.0f);
    EXPECT_FLOAT_EQ (lane.peaks[121], 1.0f);
    EXPECT_FLOAT_EQ (lane.peaks[122], 0.0f);

    lane.viewStart = 0;
    lane.printLength = 2001; // more than the buffer holds
    lane.rebuildPeaks();
    EXPECT_TRUE (lane.peaks.empty());
}

TEST_F (SwellCanvasTest, ZoomKeepsTheViewInsideTheSwell)
{
    struct Case { const char* name; int length, start, end; double factor; int expectedStart, expectedEnd; };
    // The view length is multiplied by the factor and held between 64 and the swell's length; a
    // swell shorter than 64 is shown whole. The centre stays put unless an edge is hit: 700..960
    // doubled is 520 long around 830, or 570..1090, and shifting it back by 130 gives 440..960.
    const Case cases[] = {
        { "zoom out of a short swell", 50, 0, 50, 1.5151515151515151, 0, 50 },
        { "zoom in on a short swell stops at 64", 50, 0, 50, 0.66, 0, 50 },
        { "zoom in around the centre", 960, 0, 960, 0.5, 240, 720 },
        { "never below 64 samples", 960, 100, 200, 0.1, 118, 182 },
        { "zoom out pushed back from the end", 960, 700, 960, 2.0, 440, 960 },
        { "zoom out beyond the swell shows all of it", 960, 200, 800, 3.0, 0, 960 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lane.printLength = c.length;
        lane.viewStart = c.start;
        lane.viewEnd = c.end;
        lane.zoomBy (c.factor);
        EXPECT_EQ (lane.viewStart, c.expectedStart);
        EXPECT_EQ (lane.viewEnd, c.expectedEnd);
    }

    lane.clearPrint();
    // This view is shorter than zooming allows, so any adjustment made without a print would show.
    lane.viewStart = 3;
    lane.viewEnd = 9;
    lane.zoomBy (0.5);
    EXPECT_EQ (lane.viewStart, 3);
    EXPECT_EQ (lane.viewEnd, 9);
    EXPECT_EQ (lane.trimEnd, 720); // clearing keeps the edit settings
}

TEST_F (SwellCanvasTest, PressesPickTheHandleByZone)
{
    struct Case { const char* name; int x, y; int trimStart, trimEnd, fadeIn, fadeOut; bool armed; };
    // The fade handles sit at 240 + 120 = 360 and 720 - 120 = 600. At x = 480 both are 120 away
    // and the fade-in wins, growing to 480 - 240 = 240; at 500 the fade-out is nearer and becomes
    // 720 - 500 = 220. Row 40 still belongs to the fades, row 41 to the trims.
    const Case cases[] = {
        { "ruler", 250, 10, 240, 720, 120, 120, false },
        { "fade zone, halfway between the fades", 480, 30, 240, 720, 240, 120, false },
        { "fade zone, nearer the fade-out", 500, 40, 240, 720, 120, 220, false },
        { "trim zone at the trim start", 250, 41, 250, 720, 120, 120, false },
        { "trim zone at the trim end", 710, 100, 240, 710, 120, 120, false },
        { "trim zone away from both trims", 480, 60, 240, 720, 120, 120, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        lane.dragOutArmed = c.y < 15; // a ruler press disarms
        press (c.x, c.y);
        EXPECT_EQ (lane.trimStart, c.trimStart);
        EXPECT_EQ (lane.trimEnd, c.trimEnd);
        EXPECT_EQ (lane.fadeInSamples, c.fadeIn);
        EXPECT_EQ (lane.fadeOutSamples, c.fadeOut);
        EXPECT_EQ (lane.dragOutArmed, c.armed);
        release();
        EXPECT_FALSE (lane.dragOutArmed);
        // Zero means that no handle is held.
        EXPECT_EQ (lane.dragTarget, 0);
    }
}

TEST_F (SwellCanvasTest, PressNearBothTrimsTakesTheStart)
{
    lane.trimStart = 240;
    lane.trimEnd = 260;
    lane.fadeInSamples = lane.fadeOutSamples = 0;
    // At 252 the trim end is nearer, 8 pixels against 12, yet the start is taken: being in reach
    // is enough for it.
    press (252, 60);
    EXPECT_EQ (lane.trimStart, 252);
    EXPECT_EQ (lane.trimEnd, 260);
}

TEST_F (SwellCanvasTest, RightClickOpensTheNearerFadeMenuAndMovesNothing)
{
    std::vector<int> menus;
    lane.onFadeMenu = [&] (int which) { menus.push_back (which); };
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    // Fade-in ends at 360, fade-out starts at 600.
    for (const int x : { 480, 481, 100, 900 })
    {
        lane.dragOutArmed = true;
        press (x, 60, right);
        EXPECT_FALSE (lane.dragOutArmed);
        EXPECT_EQ (lane.dragTarget, 0);
    }

    EXPECT_EQ (menus, (std::vector<int> { 0, 1, 0, 1 }));
    EXPECT_TRUE (reports.empty());

    lane.onFadeMenu = nullptr;
    press (480, 60, right); // skipped without a menu
    EXPECT_TRUE (reports.empty());

    press (480, 5, right); // the ruler takes no clicks
    EXPECT_EQ (menus.size(), 4u);
}

TEST_F (SwellCanvasTest, SnappedPositionsAreWholeMultiplesOfTheRoundedStep)
{
    struct Case { int snapMode; int target; int expected; };
    // Mode 0 leaves the position alone, mode 1 steps by a bar of 480 and mode 3 by a beat of 120.
    // In mode 3, 310 is 2.58 beats and goes to 3, or 360, while 170 is 1.42 beats and goes to 1,
    // or 120.
    const Case cases[] = {
        { 0, 310, 310 }, { 1, 310, 480 }, { 2, 310, 240 }, { 3, 310, 360 }, { 4, 310, 300 }, { 5, 310, 300 },
        { 3, 185, 240 }, { 3, 170, 120 }, { 3, 40, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("snap " + std::to_string (c.snapMode) + " to " + std::to_string (c.target));
        SetUp();
        lane.snapMode = c.snapMode;
        press (245, 60);
        drag ({ 245, 60 }, { c.target, 60 });
        EXPECT_EQ (lane.trimStart, c.expected);
        release();
    }

    // A beat of 100.4 samples snaps to multiples of 100.
    lane.printLength = 1004;
    lane.viewStart = 0;
    lane.viewEnd = 1004;
    lane.beatsPerBar = 5;
    lane.trimStart = 0;
    lane.trimEnd = 1004;
    lane.snapMode = 3;
    lane.setSize (1004, 120);
    press (1000, 60);
    // The step is rounded before it is multiplied: ten steps give 1000 and not 1004, and two give
    // 200 and not 200.8. Below, 250 lies midway between 200 and 300 and lands on the lower one.
    EXPECT_EQ (lane.trimEnd, 1000);
    drag ({ 1000, 60 }, { 250, 60 });
    EXPECT_EQ (lane.trimEnd, 200);
}

TEST_F (SwellCanvasTest, TrimsKeepTheirOrderAndShortenTheFades)
{
    press (710, 60);
    reports.clear();
    drag ({ 710, 60 }, { 300, 60 });
    // The trim is reported before the fades it forces to change. Each fade is limited to the kept
    // length by itself, so with 60 samples left both become 60.
    EXPECT_EQ (reports, (std::vector<juce::String> { "trim 240 300", "fades 60 60" }));

    drag ({ 710, 60 }, { 0, 60 });
    // At least one sample stays kept, so the end stops at 240 + 1 and, further down, the start at
    // 960 - 1.
    EXPECT_EQ (lane.trimEnd, 241);
    EXPECT_EQ (lane.fadeInSamples, 1);
    EXPECT_EQ (lane.fadeOutSamples, 1);
    drag ({ 710, 60 }, { 2000, 60 });
    EXPECT_EQ (lane.trimEnd, 960);
    release();

    press (245, 60);
    drag ({ 245, 60 }, { 990, 60 });
    EXPECT_EQ (lane.trimStart, 959);
    drag ({ 245, 60 }, { -50, 60 });
    EXPECT_EQ (lane.trimStart, 0);
}

TEST_F (SwellCanvasTest, FadesStopAtTheTrimsAndAtEachOther)
{
    press (360, 30); // fade-in handle
    reports.clear();
    // Unlike a trim drag, a fade drag leaves room for the other fade: the pointer asks for 700 -
    // 240 = 460 but gets 360.
    drag ({ 360, 30 }, { 700, 30 });
    EXPECT_EQ (lane.fadeInSamples, 360); // kept 480 minus the 120 fade-out
    drag ({ 360, 30 }, { 100, 30 });
    EXPECT_EQ (lane.fadeInSamples, 0);
    EXPECT_EQ (reports, (std::vector<juce::String> { "fades 360 120", "fades 0 120" }));
    release();

    press (600, 30); // fade-out handle
    drag ({ 600, 30 }, { 250, 30 });
    // 720 - 250 = 470 fits, because the fade-in was just dragged to 0 and leaves all 480 samples
    // free.
    EXPECT_EQ (lane.fadeOutSamples, 470);
    drag ({ 600, 30 }, { 800, 30 });
    EXPECT_EQ (lane.fadeOutSamples, 0);
    EXPECT_EQ (lane.trimStart, 240);
    EXPECT_EQ (lane.trimEnd, 720);
}

TEST_F (SwellCanvasTest, HandlesMoveWithoutCallbacks)
{
    lane.onTrimChanged = nullptr;
    lane.onFadesChanged = nullptr;
    press (710, 60);
    drag ({ 710, 60 }, { 650, 60 });
    EXPECT_EQ (lane.trimEnd, 650);
}

TEST_F (SwellCanvasTest, DragOutStartsOnceBeyondSevenPixels)
{
    juce::TemporaryFile temporary (".wav");
    ASSERT_TRUE (temporary.getFile().replaceWithText ("x"));
    int asked = 0;
    lane.getDragFile = [&] { ++asked; return temporary.getFile(); };

    const juce::Point<int> start { 480, 60 };
    press (start.x, start.y);
    // Seven pixels across or down is still a click; the provider is not asked before the eighth.
    drag (start, { 487, 60 });
    drag (start, { 480, 67 });
    EXPECT_EQ (asked, 0);
    EXPECT_TRUE (lane.dragsStarted.empty());

    drag (start, { 488, 60 });
    ASSERT_EQ (lane.dragsStarted.size(), 1u);
    EXPECT_EQ (lane.dragsStarted[0], temporary.getFile());
    EXPECT_TRUE (lane.dragOutRunning);

    drag (start, { 520, 60 }); // no second drag while one runs
    EXPECT_EQ (lane.dragsStarted.size(), 1u);
    EXPECT_EQ (lane.trimStart, 240);
    EXPECT_EQ (lane.trimEnd, 720);
    EXPECT_TRUE (reports.empty());

    lane.finishDrag();
    EXPECT_FALSE (lane.dragOutRunning);
    EXPECT_TRUE (temporary.getFile().existsAsFile()); // the lane never touches the file
}

TEST_F (SwellCanvasTest, DragOutRefusesFoldersMissingAndEmptyPaths)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::File refused[] = { folder, folder.getChildFile ("no-such-print.wav"), juce::File() };

    for (const auto& file : refused)
    {
        SCOPED_TRACE (file.getFullPathName());
        int asked = 0;
        // The provider is replaced in each pass because it refers to that pass's counter and file.
        lane.getDragFile = [&] { ++asked; return file; };
        press (480, 60);
        drag ({ 480, 60 }, { 500, 60 });
        drag ({ 480, 60 }, { 510, 60 });
        EXPECT_EQ (asked, 2); // still armed: each drag event asks again
        EXPECT_TRUE (lane.dragsStarted.empty());
        EXPECT_FALSE (lane.dragOutRunning);
        release();
    }

    // Presses in the ruler or on a handle never drag the swell out.
    int asked = 0;
    lane.getDragFile = [&] { ++asked; return folder; };
    press (480, 5);
    drag ({ 480, 5 }, { 600, 5 });
    // At x = 250 the press picks the trim start, so the 50-pixel drag moves that trim instead.
    press (250, 60);
    drag ({ 250, 60 }, { 200, 60 });
    EXPECT_EQ (asked, 0);
}

TEST_F (SwellCanvasTest, DragOutThatCannotStartDoesNotBlockTheNext)
{
    // Without a window there is nothing to drag from: the system refuses.
    SwellCanvas plain;
    plain.printBuffer = &audio;
    plain.printLength = 960;
    plain.viewEnd = 960;
    plain.trimStart = 240;
    plain.trimEnd = 720;
    plain.setSize (960, 120);

    juce::TemporaryFile temporary (".wav");
    ASSERT_TRUE (temporary.getFile().replaceWithText ("x"));
    int asked = 0;
    plain.getDragFile = [&] { ++asked; return temporary.getFile(); };

    plain.mouseDown (mouseAt (plain, { 480.0f, 60.0f }, { 480.0f, 60.0f }));
    plain.mouseDrag (mouseAt (plain, { 500.0f, 60.0f }, { 480.0f, 60.0f }));
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (plain.dragOutRunning);
    plain.mouseDrag (mouseAt (plain, { 510.0f, 60.0f }, { 480.0f, 60.0f }));
    EXPECT_EQ (asked, 2);
}

TEST_F (SwellCanvasTest, PlayheadRepaintsStripsOnlyInsideTheView)
{
    lane.viewStart = 480; // two pixels per sample
    // JUCE ignores repaint requests for hidden components, so the recorder would see nothing.
    lane.setVisible (true);
    auto* recorder = &installRepaintRecorder (lane);

    lane.setPlayheadSample (100); // before the view
    EXPECT_TRUE (recorder->areas.empty());
    lane.setPlayheadSample (600);
    ASSERT_EQ (recorder->areas.size(), 1u);
    // Sample 600 is 120 samples into the view, at x = 240, and the strip reaches 2 pixels to each
    // side: 238..242. Moving to 601 joins it with the strip around 242 into a single request for
    // 238..244; setting -1 redraws just the old strip.
    EXPECT_EQ (recorder->areas[0], juce::Rectangle<int> (238, 0, 5, 120));
    lane.setPlayheadSample (600);
    EXPECT_EQ (recorder->areas.size(), 1u);
    lane.setPlayheadSample (601);
    ASSERT_EQ (recorder->areas.size(), 2u);
    EXPECT_EQ (recorder->areas[1], juce::Rectangle<int> (238, 0, 7, 120));
    lane.setPlayheadSample (-1);
    ASSERT_EQ (recorder->areas.size(), 3u);
    EXPECT_EQ (recorder->areas[2], juce::Rectangle<int> (240, 0, 5, 120));
    EXPECT_FALSE (recorder->everything);
}

TEST_F (SwellCanvasTest, PaintWithoutSwellShowsOnlyThePlaceholder)
{
    lane.clearPrint();
    const auto image = render();
    EXPECT_TRUE (sameColour (image.getPixelAt (480, 60), background.overlaidWith (juce::Colour (0x18ffffff))));
    EXPECT_TRUE (sameColour (image.getPixelAt (480, 5), background)); // no ruler
    EXPECT_TRUE (sameColour (image.getPixelAt (240, 110), background)); // no flags
}

TEST_F (SwellCanvasTest, PaintShowsBandGridFadesFlagsAndPlayhead)
{
    // The audio is silent, so no peaks cover the sampled pixels.
    lane.playheadSample = 540;
    const auto image = render();
    const auto band = background.overlaidWith (juce::Colour (0x22d9a441));

    EXPECT_TRUE (sameColour (image.getPixelAt (130, 60), background));
    EXPECT_TRUE (sameColour (image.getPixelAt (450, 60), band));
    EXPECT_TRUE (sameColour (image.getPixelAt (300, 60), band.overlaidWith (juce::Colour (0x1cffffff))));
    EXPECT_TRUE (sameColour (image.getPixelAt (120, 60), background.overlaidWith (juce::Colour (0x14ffffff))));
    EXPECT_TRUE (sameColour (image.getPixelAt (480, 60), band.overlaidWith (juce::Colour (0x33ffffff))));
    EXPECT_EQ (image.getPixelAt (540, 60), juce::Colour (0xffffffff));
    EXPECT_TRUE (sameColour (image.getPixelAt (355, 17), juce::Colour (0xff7ad1ff)));
    // The start flag hangs left of its line and the end flag right of its own, both outside the
    // kept range.
    EXPECT_TRUE (sameColour (image.getPixelAt (232, 106), juce::Colour (0xff3ad17a)));
    EXPECT_TRUE (sameColour (image.getPixelAt (240, 60), juce::Colour (0xff3ad17a)));
    EXPECT_TRUE (sameColour (image.getPixelAt (727, 106), juce::Colour (0xffe2a44a)));
    EXPECT_TRUE (sameColour (image.getPixelAt (470, 8), rulerBackground));
}

TEST_F (SwellCanvasTest, LandingMarkerFallsBackToTheTrimEnd)
{
    struct Case { int landingSample; int badgeLeft; };
    // The badge starts 64 pixels left of the landing position: 720 - 64 = 656 and 300 - 64 = 236.
    // For 10 that would be -54, so it is held at 2. Both -1 and 2000 lie outside the swell and use
    // the trim end at 720.
    const Case cases[] = { { -1, 656 }, { 2000, 656 }, { 300, 236 }, { 10, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.landingSample);
        lane.landingSample = c.landingSample;
        const auto image = render();
        EXPECT_TRUE (sameColour (image.getPixelAt (c.badgeLeft + 1, 108), landing));
        EXPECT_TRUE (sameColour (image.getPixelAt (c.badgeLeft + 60, 108), landing));
        EXPECT_FALSE (sameColour (image.getPixelAt (c.badgeLeft + 63, 108), landing, 20));
    }
}

TEST_F (SwellCanvasTest, RulerLabelsEveryBeatOnlyWhenBeatsAreWide)
{
    // Top rows of the label of beat k (k = 2, a non-bar beat) and of bar 2.
    const auto inkInLabel = [] (const juce::Image& image, int p)
    {
        int ink = 0;
        for (int x = p + 2; x <= p + 24; ++x)
            for (int y = 1; y <= 5; ++y)
                ink += sameColour (image.getPixelAt (x, y), rulerBackground, 8) ? 0 : 1;
        return ink;
    };

    struct Case { int width; bool everyBeat; };
    for (const auto& c : { Case { 960, true }, Case { 200, false } })
    {
        SCOPED_TRACE (c.width);
        lane.setSize (c.width, 120);
        const auto image = render();
        const int beat = c.width / 8;
        EXPECT_EQ (inkInLabel (image, 2 * beat) > 0, c.everyBeat);
        EXPECT_GT (inkInLabel (image, 4 * beat), 0);
        EXPECT_TRUE (sameColour (image.getPixelAt (4 * beat, 3), rulerBackground.overlaidWith (juce::Colour (0x99ffd9a4))));
        EXPECT_TRUE (sameColour (image.getPixelAt (3 * beat, 10), rulerBackground.overlaidWith (juce::Colour (0x44ffffff))));
        EXPECT_TRUE (sameColour (image.getPixelAt (3 * beat, 3), rulerBackground));
    }
}
// The label of the swell's end (3.1 at the lane's right edge) is drawn whole,
// left of its tick, clear of the label before it.
TEST_F (SwellCanvasTest, TheRulerLabelAtTheSwellsEndIsWhole)
{
    const auto image = render();
    const auto isLabel = [] (juce::Colour c) { return ! sameColour (c, rulerBackground, 60); };
    // The search covers columns 900 to 958, leaving out the last column and its tick.
    const auto end = inkColumns (image, { 900, 1, 59, 9 }, isLabel);
    const auto font = juce::Font (9.0f, juce::Font::bold).withHeight (9.5f);
    // A clipped label would measure narrower than the same text drawn freely; 2 pixels allow for
    // soft edges.
    EXPECT_NEAR (end.getLength(), textInkWidth (font, "3.1"), 2);
    EXPECT_LE (end.getEnd(), 959);
    const auto before = inkColumns (image, { 842, 1, 40, 9 }, isLabel); // "2.4", right of its tick
    EXPECT_LT (before.getEnd(), end.getStart());
}

// Trims on the lane's edges keep their flags whole at the bottom of the lane.
TEST_F (SwellCanvasTest, FlagsOfTrimsOnTheEdgesStayWhole)
{
    lane.trimStart = 0;
    lane.trimEnd = 960;
    // Left unset, the landing badge would fall back to the trim end and start at 960 - 64 = 896,
    // reaching into the columns searched for the end flag.
    lane.landingSample = 480;
    const auto image = render();
    // A flag left of sample 0 or right of sample 960 would be outside the lane, so each is moved
    // in and shows its full 18 pixels: 0..17 and 942..959.
    const auto flagRow = juce::Rectangle<int> (0, 112, 960, 1);
    EXPECT_EQ (inkColumns (image, flagRow.withWidth (40), [] (juce::Colour c) { return sameColour (c, juce::Colour (0xff3ad17a), 10); }),
               juce::Range<int> (0, 18));
    EXPECT_EQ (inkColumns (image, flagRow.withX (920).withWidth (40), [] (juce::Colour c) { return sameColour (c, juce::Colour (0xffe2a44a), 10); }),
               juce::Range<int> (942, 960));
}
} // namespace
