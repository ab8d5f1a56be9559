/*
 * Drives a WaveformCanvas through its own fields, mouse and file-drag handlers, then checks three
 * kinds of result: the state left in those fields, the values reported through callbacks, and
 * single pixels of a rendered image. The fixture gives each test a silent buffer with markers
 * already placed, so a test sets only what it needs and rebuilds the peaks after writing samples.
 * Most expected numbers follow from one scale: sample = pixel * length / lane width, which is
 * pixel * 2 for the default source.
 */
#include "ui/WaveformCanvas.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace UiTestKit;

namespace
{
// Colour of the bare lane. Expected values for translucent layers are built by blending over it,
// so they depend on this constant matching what the lane paints.
const juce::Colour background { 0xff14171a };

// A 1000-sample source in a 500-pixel lane: two samples per pixel column.
class WaveformCanvasTest : public ::testing::Test
{
protected:
    // Declared before the lane, which keeps a raw pointer to it: members are destroyed in reverse
    // order, so the buffer outlives its user.
    juce::AudioBuffer<float> audio { 2, 1000 };
    WaveformCanvas lane;
    std::vector<std::pair<int, int>> regions;
    // Holds offsets from marker A, not sample positions: a tail at 780 with A at 200 is recorded
    // as 580.
    std::vector<int> tails;

    void SetUp() override
    {
        audio.clear();
        lane.setSize (500, 100);
        // Puts A at pixel 100, B at pixel 400 and the tail at pixel 300, 400 samples past A. The
        // lane already has its size here, as the peaks are one per pixel column.
        showSource (1000, 200, 800, 600);
        lane.onRegionChanged = [this] (int start, int end) { regions.emplace_back (start, end); };
        lane.onTailChanged = [this] (int offset) { tails.push_back (offset); };
    }

    // Writes the lane's fields directly, so no callback fires and the recorded lists stay as they
    // were. Plain writes do not refresh anything either, hence the explicit rebuild at the end.
    void showSource (int length, int a, int b, int tail)
    {
        lane.sourceBuffer = &audio;
        lane.sourceLength = length;
        lane.markerA = a;
        lane.markerB = b;
        lane.tailMarker = tail;
        lane.rebuildPeaks();
    }

    // The second point is where the press began; for a press it equals the current position. The y
    // value matters, because the upper and lower halves of the lane can pick different markers.
    void press (int x, int y) { lane.mouseDown (mouseAt (lane, { (float) x, (float) y }, { (float) x, (float) y })); }
    void dragTo (int x, int y, juce::Point<float> from) { lane.mouseDrag (mouseAt (lane, { (float) x, (float) y }, from)); }

    juce::Image render() { return paintToImage (lane); }
};

TEST_F (WaveformCanvasTest, PeaksTakeTheLoudestChannelPerColumnClippedToOne)
{
    // Sample 401 is the second of the two samples in its column (401 / 2 = 200), and it is
    // negative, so both the full column range and the absolute value are exercised.
    audio.setSample (1, 401, -0.8f); // column 200
    audio.setSample (0, 600, 0.3f);  // column 300, beside a louder channel
    audio.setSample (1, 601, -0.5f);
    audio.setSample (0, 998, 1.7f);  // last column
    // SetUp computed the peaks from silence, and writing into the buffer does not notify the lane.
    lane.rebuildPeaks();

    ASSERT_TRUE (lane.peaksValid);
    ASSERT_EQ (lane.peaks.size(), 500u);
    EXPECT_FLOAT_EQ (lane.peaks[200], 0.8f);
    EXPECT_FLOAT_EQ (lane.peaks[300], 0.5f);
    EXPECT_FLOAT_EQ (lane.peaks[499], 1.0f);
    EXPECT_FLOAT_EQ (lane.peaks[199], 0.0f);
    EXPECT_FLOAT_EQ (lane.peaks[201], 0.0f);
}

TEST_F (WaveformCanvasTest, ShortSourceSpreadsOverTheLaneOnTheMarkersScale)
{
    // Sources shorter than twice the lane width: each column shows the samples
    // a marker at that x would stand on, so loud spots line up with markers.
    struct Case { int length; int loudSample; };
    // With 100 samples each one covers five columns, so sample 50 fills 250 to 254. With 700 or
    // 999 a sample is narrower than a column: 3 * 500 / 999 is about 1.5, so the marker column is
    // 1.
    for (const auto& c : { Case { 100, 50 }, Case { 100, 99 }, Case { 700, 420 }, Case { 999, 3 } })
    {
        SCOPED_TRACE (juce::String (c.length) + " samples, loud at " + juce::String (c.loudSample));
        audio.clear();
        audio.setSample (0, c.loudSample, 0.5f);
        showSource (c.length, 0, c.length, c.length);

        ASSERT_EQ (lane.peaks.size(), 500u);
        const int markerColumn = c.loudSample * 500 / c.length;
        EXPECT_FLOAT_EQ (lane.peaks[(size_t) markerColumn], 0.5f);
        int loudColumns = 0;
        for (size_t column = 0; column < lane.peaks.size(); ++column)
            if (lane.peaks[column] > 0.0f)
            {
                ++loudColumns;
                // Every loud column lies within the pixel span of that one sample.
                EXPECT_GE ((double) column + 1.0, c.loudSample * 500.0 / c.length);
                // Both bounds allow a column that merely touches the sample's span. For sample 3
                // of 999 the span is about 1.50 to 2.00, which admits columns 1 and 2 and no
                // others.
                EXPECT_LE ((double) column, (c.loudSample + 1) * 500.0 / c.length);
            }
        EXPECT_GE (loudColumns, 1);
    }
}

TEST_F (WaveformCanvasTest, UnusableSourceLeavesNoPeaksAndIgnoresClicks)
{
    juce::AudioBuffer<float> noChannels;
    struct Case { const char* name; const juce::AudioBuffer<float>* buffer; int length; };
    // The last case leaves the lane with a valid buffer but zero length, and that is the state
    // painted after the loop.
    const Case cases[] = {
        { "buffer shorter than the length", &audio, 1001 },
        { "no channels", &noChannels, 10 },
        { "no buffer", nullptr, 1000 },
        { "empty length", &audio, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set field by field instead of through showSource, so the markers keep 200 and 800 and
        // any move by the click would show.
        lane.sourceBuffer = c.buffer;
        lane.sourceLength = c.length;
        lane.rebuildPeaks();
        EXPECT_FALSE (lane.peaksValid);
        EXPECT_TRUE (lane.peaks.empty());

        press (250, 20);
        EXPECT_TRUE (regions.empty());
        EXPECT_EQ (lane.markerA, 200);
        EXPECT_EQ (lane.markerB, 800);
    }

    // The placeholder replaces the waveform: the centre row and nothing blue elsewhere.
    const auto image = render();
    // Row 50 is the centre of the 100-pixel lane, where the placeholder draws a faint white line
    // with alpha 0x18.
    EXPECT_TRUE (sameColour (image.getPixelAt (250, 50), background.overlaidWith (juce::Colour (0x18ffffff))));
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 5), background));
}

TEST_F (WaveformCanvasTest, ResizeRebuildsPeaksOnlyForANewWidth)
{
    // Deliberately not followed by a rebuild: the stale zero in column 5 (10 / 2) reveals whether
    // a resize recomputed the peaks. At 250 pixels a column holds four samples, so the same sample
    // lands in column 2.
    audio.setSample (0, 10, 0.9f);
    lane.setSize (500, 200); // same width: the old peaks stay
    EXPECT_FLOAT_EQ (lane.peaks[5], 0.0f);

    lane.setSize (250, 200);
    EXPECT_EQ (lane.peaksWidth, 250);
    ASSERT_EQ (lane.peaks.size(), 250u);
    EXPECT_FLOAT_EQ (lane.peaks[2], 0.9f);
}

// Each case fills exactly one of region and tail, and the empty one states that the other callback
// must stay silent. Pixel 250 is 150 from both A and B, and the tie goes to B, giving 250 * 2 =
// 500. At pixel 390 the height decides: B moves to 780 from the upper half, while the lower half
// takes the tail, whose offset is 780 - 200 = 580.
TEST_F (WaveformCanvasTest, PressChoosesTheMarkerToMove)
{
    // A at pixel 100, B at 400; the tail sits 10 pixels left of B.
    struct Case
    {
        const char* name;
        int x, y;
        std::optional<std::pair<int, int>> region;
        std::optional<int> tail;
    };
    const Case cases[] = {
        { "upper half on the tail moves B", 390, 20, std::make_pair (200, 780), std::nullopt },
        { "lower half on the tail grabs the tail", 390, 80, std::nullopt, 580 },
        { "nearer A moves A", 200, 20, std::make_pair (400, 800), std::nullopt },
        { "exactly halfway moves B", 250, 20, std::make_pair (200, 500), std::nullopt },
        { "within reach of A", 110, 80, std::make_pair (220, 800), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Restores the markers, since the previous case moved one.
        showSource (1000, 200, 800, 780);
        regions.clear();
        tails.clear();

        press (c.x, c.y);
        lane.mouseUp (mouseAt (lane, { (float) c.x, (float) c.y }, { (float) c.x, (float) c.y }));

        if (c.region)
        {
            // Exactly one report for press and release together: the press already moves the
            // marker, and the release adds none.
            ASSERT_EQ (regions.size(), 1u);
            EXPECT_EQ (regions[0], *c.region);
            EXPECT_TRUE (tails.empty());
            EXPECT_EQ (lane.tailMarker, lane.markerB); // a region move resets the tail
        }
        else
        {
            EXPECT_TRUE (regions.empty());
            ASSERT_EQ (tails.size(), 1u);
            EXPECT_EQ (tails[0], *c.tail);
        }
    }
}

TEST_F (WaveformCanvasTest, NearlyTouchingMarkersGoToTheNearerOne)
{
    showSource (1000, 200, 210, 210); // A at pixel 100, B at 105
    // Pixel 102 is 2 from A and 3 from B, so A moves to 204. Pixel 103 reverses the distances and
    // B moves to 206. Being close to both markers must not give either a fixed priority.
    press (102, 20);
    ASSERT_EQ (regions.size(), 1u);
    EXPECT_EQ (regions.back(), std::make_pair (204, 210));

    showSource (1000, 200, 210, 210);
    press (103, 20);
    EXPECT_EQ (regions.back(), std::make_pair (200, 206));
}

TEST_F (WaveformCanvasTest, DraggedMarkersKeepTheirOrder)
{
    const juce::Point<float> atA { 100.0f, 20.0f };
    press (100, 20);
    // The marker is chosen at the press and kept for the whole drag, even when the pointer passes
    // the other one. Pixel 480 means sample 960, but A stops at B - 1 = 799 so that the region
    // keeps at least one sample.
    dragTo (480, 20, atA); // far past B
    EXPECT_EQ (regions.back(), std::make_pair (799, 800));
    EXPECT_EQ (lane.tailMarker, 800);
    lane.mouseUp (mouseAt (lane, { 480.0f, 20.0f }, atA));

    showSource (1000, 200, 800, 600);
    const juce::Point<float> atB { 400.0f, 20.0f };
    press (400, 20);
    // Pixel -30 maps to sample -60, which is held at A + 1 = 201. Pixel 900 maps to 1800, which is
    // held at the source length, 1000.
    dragTo (-30, 20, atB); // outside the lane, before A
    EXPECT_EQ (regions.back(), std::make_pair (200, 201));
    dragTo (900, 20, atB); // beyond the right edge
    EXPECT_EQ (regions.back(), std::make_pair (200, 1000));
    lane.mouseUp (mouseAt (lane, { 900.0f, 20.0f }, atB));

    // After release a drag moves nothing.
    const auto reports = regions.size();
    // The release dropped the grabbed marker, so a drag without a new press has nothing to move.
    dragTo (300, 20, atB);
    EXPECT_EQ (regions.size(), reports);
    EXPECT_EQ (lane.markerB, 1000);
}

TEST_F (WaveformCanvasTest, TailStaysInsideTheRegion)
{
    const juce::Point<float> atTail { 300.0f, 80.0f };
    press (300, 80);
    // Unlike A and B, the tail may coincide with either end of the region. Pixel 20 is sample 40,
    // held at A, so the offset is 0; pixel 490 is sample 980, held at B, so it is 800 - 200 = 600.
    dragTo (20, 80, atTail);
    EXPECT_EQ (tails.back(), 0);
    EXPECT_EQ (lane.tailMarker, 200);
    dragTo (490, 80, atTail);
    EXPECT_EQ (tails.back(), 600);
    dragTo (350, 80, atTail);
    EXPECT_EQ (tails.back(), 500);
    EXPECT_TRUE (regions.empty());
}

TEST_F (WaveformCanvasTest, MarkersMoveWithoutCallbacks)
{
    // The callbacks are optional. The lane updates its own markers and only reports through them,
    // so the fields must change with none installed.
    lane.onRegionChanged = nullptr;
    lane.onTailChanged = nullptr;
    press (200, 20);
    EXPECT_EQ (lane.markerA, 400);
    press (300, 80);
    EXPECT_EQ (lane.tailMarker, 600);
}

TEST_F (WaveformCanvasTest, PlayheadRepaintsOnlyTheStripsItLeavesAndEnters)
{
    // JUCE components start invisible, and repaint requests on an invisible one are ignored.
    // Showing the lane before the recorder is installed also keeps that repaint out of the record.
    lane.setVisible (true);
    auto* recorder = &installRepaintRecorder (lane);

    lane.setPlayheadSample (-1); // unchanged
    EXPECT_TRUE (recorder->areas.empty());

    lane.setPlayheadSample (200); // from none to pixel 100
    ASSERT_EQ (recorder->areas.size(), 1u);
    // The strip reaches two pixels to each side of the playhead's own column: 98 to 102 for pixel
    // 100.
    EXPECT_EQ (recorder->areas[0], juce::Rectangle<int> (98, 0, 5, 100));

    lane.setPlayheadSample (200);
    EXPECT_EQ (recorder->areas.size(), 1u);

    lane.setPlayheadSample (204); // pixel 102: the two strips overlap
    ASSERT_EQ (recorder->areas.size(), 2u);
    // The old strip starts at 98 and the new one ends before 105, so their union is 7 wide and
    // arrives as a single request.
    EXPECT_EQ (recorder->areas[1], juce::Rectangle<int> (98, 0, 7, 100));

    lane.setPlayheadSample (5000); // off the source: only the old strip
    ASSERT_EQ (recorder->areas.size(), 3u);
    EXPECT_EQ (recorder->areas[2], juce::Rectangle<int> (100, 0, 5, 100));

    // Sample 5000 was already outside the source, so going to -1 changes nothing on screen; the
    // value must still be stored.
    lane.setPlayheadSample (-1);
    EXPECT_EQ (recorder->areas.size(), 3u);
    EXPECT_FALSE (recorder->everything);
    EXPECT_EQ (lane.playheadSample, -1);
}

TEST_F (WaveformCanvasTest, ClearSourceKeepsPlayheadAndRate)
{
    lane.playheadSample = 300;
    lane.sampleRate = 48000.0;
    lane.clearSource();

    EXPECT_EQ (lane.sourceBuffer, nullptr);
    EXPECT_EQ (lane.sourceLength, 0);
    EXPECT_EQ (lane.markerA + lane.markerB + lane.tailMarker, 0);
    EXPECT_TRUE (lane.peaks.empty());
    EXPECT_FALSE (lane.peaksValid);
    // No lane can have a width of -1, so it marks that no peaks belong to any width.
    EXPECT_EQ (lane.peaksWidth, -1);
    EXPECT_EQ (lane.playheadSample, 300);
    EXPECT_EQ (lane.sampleRate, 48000.0);
}

TEST_F (WaveformCanvasTest, PaintShowsRegionWaveformMarkersAndPlayhead)
{
    for (int i = 0; i < 1000; ++i)
        audio.setSample (0, i, 0.5f);

    // At level 0.5 and height 100 the waveform reaches 0.5 * 46 = 23 rows from the centre,
    // covering about rows 27 to 73. Row 40 is therefore inside it and row 2 is above it.
    lane.rebuildPeaks();
    lane.playheadSample = 500; // pixel 250
    const auto image = render();

    const juce::Colour inside { 0xff3aa0dd };
    const auto outside = background.overlaidWith (juce::Colour (0x402a6f96));
    const auto band = background.overlaidWith (juce::Colour (0x223aa0dd));

    // The waveform inside the region is opaque, so its colour is compared as is. Outside, it is
    // translucent and must be blended with the background first.
    EXPECT_TRUE (sameColour (image.getPixelAt (200, 40), inside));
    EXPECT_TRUE (sameColour (image.getPixelAt (50, 40), outside));
    EXPECT_TRUE (sameColour (image.getPixelAt (460, 40), outside));
    // Above the waveform (0.46 h from the centre) only the band shows.
    EXPECT_TRUE (sameColour (image.getPixelAt (200, 2), band));
    EXPECT_TRUE (sameColour (image.getPixelAt (50, 2), background));
    EXPECT_EQ (image.getPixelAt (250, 40), juce::Colour (0xffffffff));
    // Flags hang from the top at A (green) and B (orange), with their lines below.
    EXPECT_TRUE (sameColour (image.getPixelAt (93, 1), juce::Colour (0xff3ad17a)));
    // This column and row also carry the waveform, so the marker line has to be drawn over it.
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 60), juce::Colour (0xff3ad17a)));
    EXPECT_TRUE (sameColour (image.getPixelAt (393, 1), juce::Colour (0xffe2a44a)));
}

TEST_F (WaveformCanvasTest, TailBadgeStaysInsideTheLane)
{
    const juce::Colour badge { 0xffd1593a };
    struct Case { const char* name; int a, tail; int left, right; };
    // The badge is 66 pixels wide and centred on the tail when there is room. A tail at 20 sits at
    // pixel 10, where centring would start at -23, so the badge shifts to 0. A tail at 990 sits at
    // pixel 495 and would end at 528, so it shifts back to 500.
    const Case cases[] = {
        { "middle", 200, 600, 300 - 33, 300 + 33 },
        { "near the left edge", 0, 20, 0, 66 },
        { "near the right edge", 200, 990, 500 - 66, 500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showSource (1000, c.a, 1000, c.tail);
        const auto image = render();
        EXPECT_TRUE (sameColour (image.getPixelAt (c.left + 1, 86), badge));
        EXPECT_TRUE (sameColour (image.getPixelAt (c.right - 2, 86), badge));
        // At the lane edges this x, or the one for the right side, falls outside the image, where
        // JUCE returns a transparent colour instead of failing.
        EXPECT_FALSE (sameColour (image.getPixelAt (c.left - 1, 86), badge, 20));
        EXPECT_FALSE (sameColour (image.getPixelAt (c.right, 86), badge, 20));
    }
}

// Markers on the lane's edges (a whole source selected) keep their flags
// whole inside the lane; the line still marks the very edge.
TEST_F (WaveformCanvasTest, FlagsOfMarkersOnTheEdgesStayWhole)
{
    // B's position works out to pixel 500, one past the last column, so its flag must be moved
    // inward to be seen whole.
    showSource (1000, 0, 1000, 1000);
    const auto image = render();
    const auto isColour = [] (juce::Colour flag) { return [flag] (juce::Colour c) { return sameColour (c, flag, 10); }; };

    // Row 5 lies between two dashes of the tail marker, which sits on B.
    const auto a = inkColumns (image, { 0, 5, 40, 1 }, isColour (juce::Colour (0xff3ad17a)));
    const auto b = inkColumns (image, { 460, 5, 40, 1 }, isColour (juce::Colour (0xffe2a44a)));
    // Ranges are half-open: both flags are 18 columns wide and pressed against their edge.
    EXPECT_EQ (a, juce::Range<int> (0, 18));
    EXPECT_EQ (b, juce::Range<int> (482, 500));
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 60), juce::Colour (0xff3ad17a)));
}

// However long the tail, its badge shows the whole text ("TAIL 600000 ms" at a
// rate of one sample a second), inside the lane.
TEST_F (WaveformCanvasTest, TheTailBadgeFitsItsWholeText)
{
    lane.sampleRate = 1.0;
    // The tail lies 800 - 200 = 600 samples past A, which at one sample a second is 600 seconds.
    showSource (1000, 200, 1000, 800);
    const auto image = render();
    const auto badge = inkColumns (image, { 0, 86, 500, 1 }, [] (juce::Colour c) { return sameColour (c, juce::Colour (0xffd1593a), 10); });
    // The text has the same colour as the bare lane, so the search must stay within the badge; a
    // wider one would count empty lane as text.
    const auto text = inkColumns (image, { badge.getStart(), 85, badge.getLength(), 15 },
                                  [] (juce::Colour c) { return sameColour (c, background, 40); });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getLength(), textInkWidth (juce::Font (10.0f, juce::Font::bold), "TAIL 600000 ms"), 1);
    EXPECT_GE (text.getStart(), badge.getStart() + 2);
    EXPECT_LE (text.getEnd(), badge.getEnd() - 2);
    EXPECT_LE (badge.getEnd(), 500);
}

TEST_F (WaveformCanvasTest, BadgeRateBelowOneCountsAsOne)
{
    // 600 samples at a rate of 1 read "600000 ms"; rates 0 and 0.5 must read the same.
    lane.sampleRate = 1.0;
    // The rate is read when painting, so changing it needs no rebuild. The fixture's tail lies 600
    // - 200 = 400 samples past A.
    const auto reference = render();

    for (const double rate : { 0.0, 0.5 })
    {
        lane.sampleRate = rate;
        const auto image = render();
        bool identical = true;

        for (int y = 85; y < 100 && identical; ++y)
            for (int x = 0; x < 500 && identical; ++x)
                identical = image.getPixelAt (x, y) == reference.getPixelAt (x, y);

        EXPECT_TRUE (identical) << "rate " << rate;
    }

    // The same offset now gives half the milliseconds, 400 / 2 seconds. This shows that the
    // comparison above can detect a changed text.
    lane.sampleRate = 2.0; // a real rate changes the text
    const auto halved = render();
    bool differs = false;

    // Only the columns around the tail at pixel 300 are compared, where the badge is.
    for (int x = 267; x < 333 && ! differs; ++x)
        for (int y = 85; y < 100 && ! differs; ++y)
            differs = halved.getPixelAt (x, y) != reference.getPixelAt (x, y);

    EXPECT_TRUE (differs);
}

TEST_F (WaveformCanvasTest, FileDragHighlightsAndPassesEveryDroppedPath)
{
    struct Case { juce::StringArray paths; bool interested; };
    // One audio file is enough to accept a drag. The extension is matched regardless of case and
    // only at the end of the name, so ".wave" and ".wav.txt" are refused.
    const Case cases[] = {
        { { "/a/notes.txt", "/a/Hit.FLAC" }, true },
        { { "/a/LOOP.WAV" }, true },
        { { "/a/song.wave", "/a/clip.wav.txt" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lane.isInterestedInFileDrag (c.paths), c.interested) << c.paths.joinIntoString (",");

    std::vector<juce::StringArray> drops;
    lane.onFilesDropped = [&] (const juce::StringArray& paths) { drops.push_back (paths); };

    lane.fileDragEnter ({ "/a/Hit.flac" }, 10, 10);
    EXPECT_TRUE (lane.dragHover);
    const auto hovered = render();
    EXPECT_TRUE (sameColour (hovered.getPixelAt (1, 30), juce::Colour (0xff3aa0dd)));

    lane.fileDragExit ({ "/a/Hit.flac" });
    EXPECT_FALSE (lane.dragHover);

    const juce::StringArray mixed { "/a/notes.txt", "/a/Hit.flac" };
    lane.fileDragEnter (mixed, 10, 10);
    // No exit event comes before this call, so the drop itself has to clear the highlight.
    lane.filesDropped (mixed, 10, 10);
    EXPECT_FALSE (lane.dragHover);
    ASSERT_EQ (drops.size(), 1u);
    // The text file is passed on too: the extension check decides only whether the drag is
    // accepted, and the receiver gets the list unfiltered.
    EXPECT_EQ (drops[0], mixed);

    lane.onFilesDropped = nullptr;
    lane.filesDropped (mixed, 10, 10); // skipped, no crash
    EXPECT_EQ (drops.size(), 1u);
}
} // namespace
