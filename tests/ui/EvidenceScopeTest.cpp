#include "ui/EvidenceScope.h"
#include "ui/VelmarKit.h"

#include "UiTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace UiTestKit;

namespace
{
const juce::Colour background { 0xff0b0e13 };
const juce::Colour inputColour { 0xffa072e8 };

// 600 x 200 gives W 584, caption strip 6..22, lanes 22..178 (middle 100), footer 178..194.
constexpr int width = 600;
constexpr int height = 200;
constexpr int laneTop = 22;
constexpr int laneBottom = 178;
constexpr int laneMiddle = 100;
constexpr int footerTop = 178;
constexpr int cleanRow = 80; // between the grid rows at 61 and 100

juce::Image render (EvidenceScope& scope, int w = width, int h = height) { return paintToImage (scope, w, h); }

int maxChannel (const juce::Image& image, juce::Rectangle<int> area, int channel)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            best = std::max (best, channel == 0 ? (int) c.getRed() : channel == 1 ? (int) c.getGreen() : (int) c.getBlue());
        }
    return best;
}

// Horizontal extent of everything that differs clearly from the background.
juce::Range<int> inkExtent (const juce::Image& image, juce::Rectangle<int> area)
{
    int left = area.getRight(), right = area.getX() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! sameColour (image.getPixelAt (x, y), background, 20))
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }
    return { left, right + 1 };
}

std::vector<int> brightColumns (const juce::Image& image, int y)
{
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getRed() > 60)
            columns.push_back (x);
    return columns;
}

juce::AudioBuffer<float> bufferOf (std::initializer_list<std::vector<float>> channels)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels.begin()->size());
    int channel = 0;
    for (const auto& samples : channels)
    {
        for (int i = 0; i < (int) samples.size(); ++i)
            buffer.setSample (channel, i, samples[(size_t) i]);
        ++channel;
    }
    return buffer;
}
} // namespace

TEST (EvidenceScopeEnvelope, RegionsTooShortLeaveTheOutputAlone)
{
    const auto four = bufferOf ({ { 0.1f, 0.2f, 0.3f, 0.4f } });
    const juce::AudioBuffer<float> empty (1, 0);

    struct Case { const juce::AudioBuffer<float>* buffer; int start; int length; };
    const Case cases[] = {
        { &four, 0, -1 },  // negative length
        { &four, 0, 0 },
        { &four, 0, 1 },
        { &four, 3, 10 },  // one sample left
        { &four, 99, 10 }, // start past the end goes to the last sample
        { &empty, 0, 10 },
    };

    for (const auto& c : cases)
    {
        std::vector<float> out { 0.42f };
        computeEnvelope (*c.buffer, c.start, c.length, out);
        EXPECT_EQ (out, std::vector<float> { 0.42f }) << "start " << c.start << " length " << c.length;
    }
}

TEST (EvidenceScopeEnvelope, ShortRegionStillGivesEveryBucketASample)
{
    const auto buffer = bufferOf ({ { 0.1f, -0.5f, 0.9f, 0.7f } });
    std::vector<float> out;
    computeEnvelope (buffer, 0, 3, out);

    ASSERT_EQ (out.size(), 900u);
    for (int i = 0; i < 900; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], i < 300 ? 0.1f : i < 600 ? 0.5f : 0.9f) << i;

    // A negative start counts from 0; the sample past the region never leaks in.
    computeEnvelope (buffer, -5, 2, out);
    EXPECT_FLOAT_EQ (out.front(), 0.1f);
    EXPECT_FLOAT_EQ (out.back(), 0.5f);
}

TEST (EvidenceScopeEnvelope, PeaksSpanChannelsClampAndFollowTheRegion)
{
    // 1800 samples in two channels: each bucket covers two frames.
    juce::AudioBuffer<float> buffer (2, 1800);
    buffer.clear();
    buffer.setSample (0, 0, 2.0f);     // before the region: must not show
    buffer.setSample (0, 11, -0.25f);  // region frame 10 -> bucket 5
    buffer.setSample (1, 10, -0.75f);  // same bucket, louder, other channel
    buffer.setSample (1, 201, -3.0f);  // region frame 200 -> bucket 100, clamped
    buffer.setSample (0, 1799, 0.5f);  // past the region's end

    std::vector<float> out;
    computeEnvelope (buffer, 1, 1798, out); // 1798 frames: buckets of one or two

    ASSERT_EQ (out.size(), 900u);
    EXPECT_FLOAT_EQ (out[0], 0.0f);
    EXPECT_FLOAT_EQ (out[5], 0.75f);
    EXPECT_FLOAT_EQ (out[100], 1.0f);
    EXPECT_FLOAT_EQ (out[899], 0.0f);

    // A length past the end is cut to what the buffer holds.
    computeEnvelope (buffer, 1000, 5000, out);
    EXPECT_FLOAT_EQ (out[899], 0.5f);
}

TEST (EvidenceScope, DurationTexts)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0 ms" },      { 0.0005, "1 ms" },  { 0.25, "250 ms" }, { 0.9994, "999 ms" },
        { 1.0, "1.00 s" },    { 1.5, "1.50 s" },   { 59.999, "60.00 s" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (EvidenceScope::formatDuration (seconds), juce::String (text)) << seconds;
}

TEST (EvidenceScope, LiveViewClearsItsBufferBeforeEachSnapshot)
{
    EvidenceScope scope;
    scope.liveMode = true;
    scope.pointCount = 16;
    scope.liveEnvelope.assign (16, 1.0f);
    int calls = 0;
    scope.getSnapshot = [&] (float*) { ++calls; };

    const auto image = render (scope);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (scope.liveEnvelope, std::vector<float> (16, 0.0f));
    // Flat: nothing above or below the middle of the lane.
    EXPECT_TRUE (pixelIs (image, 280, cleanRow, background));
    EXPECT_TRUE (pixelIs (image, 280, 120, background));

    // At least two points are kept, with or without a callback.
    scope.pointCount = 0;
    scope.getSnapshot = nullptr;
    render (scope);
    EXPECT_EQ (scope.liveEnvelope.size(), 2u);
}

TEST (EvidenceScope, LiveViewDrawsTheSnapshotAndHighlightsTheLead)
{
    EvidenceScope scope;
    scope.liveMode = true;
    scope.inputSeconds = 3.0; // clip durations play no part in the live view
    scope.getSnapshot = [] (float* destination) { std::fill (destination, destination + 512, 1.0f); };
    const auto image = render (scope);

    // Full scale reaches 0.46 of the lane height either side of its middle.
    const auto fill = background.overlaidWith (Velmar::Palette::accent.withAlpha ((juce::uint8) 0x33));
    EXPECT_TRUE (pixelIs (image, 280, 40, fill));
    EXPECT_TRUE (pixelIs (image, 280, 160, fill));
    EXPECT_TRUE (pixelIs (image, 280, 25, background));
    EXPECT_TRUE (pixelIs (image, 280, 175, background));

    // Newest-point column one pixel in from the right edge of the lanes.
    EXPECT_GT (image.getPixelAt (width - 9, 170).getRed(), 100);

    // Caption strip: "PREVERB LEAD" at full colour, the others at 0.32.
    const int cell = 584 / 3;
    EXPECT_GT (maxChannel (image, { 8 + cell, 6, cell, 16 }, 1), 170);
    EXPECT_LT (maxChannel (image, { 8, 6, cell, 16 }, 0), 80);
    EXPECT_LT (maxChannel (image, { 8 + 2 * cell, 6, cell, 16 }, 0), 90);

    // The footer carries the hint line.
    EXPECT_FALSE (inkExtent (image, { 8, footerTop, 584, 16 }).isEmpty());
}

TEST (EvidenceScope, NothingLoadedShowsHintAndDimCaptions)
{
    EvidenceScope scope;
    scope.inputEnvelope.assign (900, 1.0f); // envelopes without durations are not drawn
    const auto image = render (scope);

    EXPECT_FALSE (inkExtent (image, { 8, laneMiddle - 12, 584, 24 }).isEmpty());
    EXPECT_TRUE (brightColumns (image, cleanRow).empty());
    EXPECT_TRUE (pixelIs (image, 280, 40, background));

    const int cell = 584 / 3;
    EXPECT_LT (maxChannel (image, { 8, 6, cell, 16 }, 0), 80);
    EXPECT_LT (maxChannel (image, { 8 + cell, 6, cell, 16 }, 1), 90);
    EXPECT_LT (maxChannel (image, { 8 + 2 * cell, 6, cell, 16 }, 0), 90);
}

TEST (EvidenceScope, LanesTakeWidthByDurationWithSplicesAtTheJoins)
{
    struct Case { int w; double input, lead, tail; std::vector<int> splices; };
    const Case cases[] = {
        { 600, 1.0, 0.0, 0.0, { 412, 502 } },       // only input: empty lanes take 90 each
        { 600, 1.0, 2.0, 1.0, { 154, 446 } },       // all three in proportion
        { 600, 1.0, 1.0, 0.0, { 255, 502 } },
        { 216, 1.0, 0.0, 0.0, { 128, 168 } },       // narrow: empty lanes take W / 5
        { 600, 1.0, 1.0e-6, 0.0, { 502, 504 } },    // a lane is never narrower than 2
        { 600, 0.0, -1.0, 2.0, { 98, 188 } },       // non-positive durations count as empty
    };

    for (const auto& c : cases)
    {
        EvidenceScope scope;
        scope.inputSeconds = c.input;
        scope.leadSeconds = c.lead;
        scope.tailSeconds = c.tail;
        const auto image = render (scope, c.w, height);
        EXPECT_EQ (brightColumns (image, cleanRow), c.splices)
            << c.w << " " << c.input << " " << c.lead << " " << c.tail;
    }
}

TEST (EvidenceScope, LoadedLanesDrawTheirEnvelopesOthersAPlaceholder)
{
    EvidenceScope scope;
    scope.inputSeconds = 1.0;
    scope.leadSeconds = 2.0;
    scope.tailSeconds = 1.0;
    scope.inputEnvelope.assign (900, 1.0f);
    scope.tailEnvelope.assign (900, 1.0f);
    // The lead has a duration but no envelope yet.
    const auto image = render (scope);

    const auto fillOf = [] (juce::Colour c) { return background.overlaidWith (c.withAlpha ((juce::uint8) 0x33)); };
    EXPECT_TRUE (pixelIs (image, 80, 40, fillOf (inputColour)));
    EXPECT_TRUE (pixelIs (image, 520, 40, fillOf (Velmar::Palette::amber)));
    EXPECT_TRUE (pixelIs (image, 280, 40, background));

    // The placeholder row in the lead's colour over the middle grid row.
    const auto placeholderRow = background.overlaidWith (juce::Colour (0x0e6f8ab5))
                                    .overlaidWith (juce::Colour (0x24ffffff))
                                    .overlaidWith (Velmar::Palette::accent.withAlpha ((juce::uint8) 0x29));
    EXPECT_TRUE (pixelIs (image, 170, laneMiddle, placeholderRow));
    // ... with "NO PRINT" at its centre.
    EXPECT_GT (maxChannel (image, { 250, laneMiddle - 8, 100, 16 }, 1), 90);

    // Every loaded lane lights its caption.
    const int cell = 584 / 3;
    EXPECT_GT (maxChannel (image, { 8, 6, cell, 16 }, 0), 130);
    EXPECT_GT (maxChannel (image, { 8 + cell, 6, cell, 16 }, 1), 170);
    EXPECT_GT (maxChannel (image, { 8 + 2 * cell, 6, cell, 16 }, 0), 170);
}

TEST (EvidenceScope, DurationsSitTopRightAndTimeAxisSpansTheLanes)
{
    EvidenceScope scope;
    scope.inputSeconds = 1.0;
    scope.leadSeconds = 2.0;
    scope.tailSeconds = 1.0;
    const auto image = render (scope);

    // The lead lane runs 154..446; its "2.00 s" ends 4 pixels in from the right.
    const auto label = inkExtent (image, { 155, 24, 290, 11 });
    ASSERT_FALSE (label.isEmpty());
    EXPECT_GT (label.getStart(), 154 + 146);
    EXPECT_NEAR (label.getEnd(), 446 - 4, 3);

    // "0 ms" starts at the lanes' left edge, "4.00 s" ends at their right edge.
    const auto axis = inkExtent (image, { 0, footerTop, width, 16 });
    EXPECT_NEAR (axis.getStart(), 8, 2);
    EXPECT_NEAR (axis.getEnd(), width - 8, 3);
}

// The time axis runs along the lanes that hold time: with a lane empty (no
// print yet) the last label sits at the end of the last timed lane, where its
// time is drawn, not at the end of the empty lanes.
TEST (EvidenceScope, TheTimeAxisEndsWhereTheTimedLanesEnd)
{
    struct Case { double input, lead, tail; int axisStart, axisEnd; };
    const Case cases[] {
        { 60.0, 0.0, 0.0, 8, 412 },  // a 60 s source, nothing printed: lanes 8..412, 412..502, 502..592
        { 1.0, 1.0, 0.0, 8, 502 },   // no tail: 8..255, 255..502, 502..592
        { 0.0, 0.0, 2.0, 188, 592 }, // only the tail: 98, 188, then 188..592
        { 1.0, 2.0, 1.0, 8, 592 },   // every lane timed: the whole width
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + " " + juce::String (c.lead) + " " + juce::String (c.tail));
        EvidenceScope scope;
        scope.inputSeconds = c.input;
        scope.leadSeconds = c.lead;
        scope.tailSeconds = c.tail;
        const auto axis = inkExtent (render (scope), { 0, footerTop, width, 16 });
        ASSERT_FALSE (axis.isEmpty());
        EXPECT_NEAR (axis.getStart(), c.axisStart, 2);
        EXPECT_NEAR (axis.getEnd(), c.axisEnd, 3);
    }

    // The middle label of the 60 s source ("30.00 s") is centred on the
    // input lane's middle.
    EvidenceScope scope;
    scope.inputSeconds = 60.0;
    const auto middle = inkExtent (render (scope), { 182, footerTop, 56, 16 });
    ASSERT_FALSE (middle.isEmpty());
    EXPECT_NEAR ((middle.getStart() + middle.getEnd()) / 2.0, (8 + 412) / 2.0, 3.0);
}

// A short swell after a long region leaves its lanes a few pixels wide: their
// durations and the second splice mark have no room and are left out rather
// than drawn cut or on top of each other.
TEST (EvidenceScope, NarrowLanesShowNoCutDurationOrOverlappingSpliceMarks)
{
    EvidenceScope scope;
    scope.inputSeconds = 20.0; // lanes 8..551, 551..578, 578..592
    scope.leadSeconds = 1.0;
    scope.tailSeconds = 0.5;
    const auto image = render (scope);
    ASSERT_EQ (brightColumns (image, cleanRow), (std::vector<int> { 551, 578 }));

    // The input's "20.00 s" still ends 4 pixels in from its lane's right edge.
    EXPECT_NEAR (inkExtent (image, { 400, 28, 150, 13 }).getEnd(), 551 - 4, 3);
    EXPECT_TRUE (inkExtent (image, { 552, 28, 25, 13 }).isEmpty()) << "the lead's duration, cut";
    EXPECT_TRUE (inkExtent (image, { 579, 28, 13, 13 }).isEmpty()) << "the tail's duration, cut";

    // The first mark is whole around its join; nothing is drawn over it.
    const auto firstMark = inkExtent (image, { 520, laneBottom - 11, 57, 10 });
    ASSERT_FALSE (firstMark.isEmpty());
    EXPECT_NEAR ((firstMark.getStart() + firstMark.getEnd()) / 2, 551, 3);
    EXPECT_TRUE (inkExtent (image, { 579, laneBottom - 11, 21, 10 }).isEmpty()) << "a second mark over the first";
}

TEST (EvidenceScope, TakesNoMouseInputAndSurvivesTinySizes)
{
    EvidenceScope scope;
    bool self = true, children = true;
    scope.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    scope.inputSeconds = 1.0;
    scope.inputEnvelope.assign (900, 1.0f);
    for (const auto& [w, h] : { std::pair { 1, 1 }, { 16, 12 }, { 17, 13 }, { 40, 30 } })
    {
        render (scope, w, h);
        scope.liveMode = true;
        render (scope, w, h);
        scope.liveMode = false;
    }
}

namespace
{
// Which lane's colour a pixel's ink is drawn in: the colour whose blend over
// the background explains it best; -1 for background and faint grid lines.
int laneColourOf (juce::Colour pixel)
{
    const juce::Colour laneColours[] { inputColour, Velmar::Palette::accent, Velmar::Palette::amber };
    const float d[] { (float) pixel.getRed() - background.getRed(), (float) pixel.getGreen() - background.getGreen(),
                      (float) pixel.getBlue() - background.getBlue() };
    if (std::max ({ std::abs (d[0]), std::abs (d[1]), std::abs (d[2]) }) < 50.0f)
        return -1;

    int best = -1;
    float bestResidual = 0.0f;
    for (int lane = 0; lane < 3; ++lane)
    {
        const auto c = laneColours[lane];
        const float v[] { (float) c.getRed() - background.getRed(), (float) c.getGreen() - background.getGreen(),
                          (float) c.getBlue() - background.getBlue() };
        const float t = (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        float residual = 0.0f;
        for (int i = 0; i < 3; ++i)
            residual += (d[i] - t * v[i]) * (d[i] - t * v[i]);
        if (best < 0 || residual < bestResidual)
        {
            best = lane;
            bestResidual = residual;
        }
    }
    return best;
}

juce::Range<int> inkRows (const juce::Image& image, juce::Rectangle<int> area, int lane)
{
    int first = -1, last = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (laneColourOf (image.getPixelAt (x, y)) == lane)
            {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}
} // namespace

// Each heading stands over its own lane, whatever the lanes' widths: over a
// short source all three sit side by side; after a 60 s source the swell's two
// lanes are a few pixels wide at the right end, and their headings stand there
// (on two rows) rather than at fixed thirds over the source's waveform.
TEST (EvidenceScope, EachHeadingStandsOverItsOwnLane)
{
    // The front panel's scope: 1112 x 100, lanes from x = 8 to 1104.
    constexpr int w = 1112, h = 100, right = w - 8;
    struct Case { const char* name; double input, lead, tail; bool oneRow; };
    const Case cases[] {
        { "short source and swell", 1.0, 1.5, 1.55, true },
        { "60 s source and a swell", 60.0, 1.5, 1.55, false },
        { "60 s source, nothing printed", 60.0, 0.0, 0.0, true },
        { "a click before a long swell", 0.02, 0.4, 4.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EvidenceScope scope;
        scope.inputSeconds = c.input;
        scope.leadSeconds = c.lead;
        scope.tailSeconds = c.tail;
        const auto image = render (scope, w, h);

        // The lanes, found by their splice marks a little above the footer.
        // and their top where the first mark, followed upwards, ends.
        const int probeRow = h - 6 - 16 - 13;
        const auto splices = brightColumns (image, probeRow);
        ASSERT_EQ (splices.size(), 2u);
        const int edges[] { 8, splices[0], splices[1], right };
        int laneTop = probeRow;
        while (laneTop > 0 && image.getPixelAt (splices[0], laneTop - 1).getRed() > 60)
            --laneTop;
        if (c.oneRow)
        {
            EXPECT_EQ (laneTop, 22) << "the lanes lose height with no second row of headings needed";
        }

        juce::Range<int> columns[3], rows[3];
        for (int lane = 0; lane < 3; ++lane)
        {
            const juce::Rectangle<int> strip (0, 0, w, laneTop);
            columns[lane] = inkColumns (image, strip, [lane] (juce::Colour p) { return laneColourOf (p) == lane; });
            rows[lane] = inkRows (image, strip, lane);
            ASSERT_FALSE (columns[lane].isEmpty()) << "lane " << lane << " has no heading above it";

            const auto laneSpan = juce::Range<int> (edges[lane], edges[lane + 1]);
            EXPECT_GE (columns[lane].getStart(), 8) << lane;
            EXPECT_LE (columns[lane].getEnd(), right) << lane;
            EXPECT_TRUE (columns[lane].contains ((laneSpan.getStart() + laneSpan.getEnd()) / 2))
                << "lane " << lane << " spans " << laneSpan.getStart() << ".." << laneSpan.getEnd()
                << ", its heading " << columns[lane].getStart() << ".." << columns[lane].getEnd();
            if (laneSpan.getLength() >= columns[lane].getLength() + 2)
            {
                EXPECT_GE (columns[lane].getStart(), laneSpan.getStart()) << lane;
                EXPECT_LE (columns[lane].getEnd(), laneSpan.getEnd()) << lane;
            }
        }

        // No heading is drawn over another.
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                EXPECT_FALSE (columns[a].intersects (columns[b]) && rows[a].intersects (rows[b]))
                    << "headings " << a << " and " << b << " overlap";
    }
}
