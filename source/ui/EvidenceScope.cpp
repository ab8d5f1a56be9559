/*
 * Draws input, lead and tail side by side as mirrored envelopes, or a single live envelope across
 * the full width. computeEnvelope reduces audio to peaks beforehand; paint derives the rest from
 * the public fields each time. makeLanes pairs envelopes with durations, layOutLanes turns
 * durations into pixel spans, and placeHeadings fits captions over those spans. The number of
 * heading rows decides how much height the lanes keep, so this layout must be finished before
 * anything is drawn. The live and nothing-loaded views return before the spans are needed.
 */
#include "EvidenceScope.h"

#include "VelmarKit.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr int envelopePoints = 900;

const juce::Colour frameColour { 0xff0b0e13 };
const juce::Colour inputColour { 0xffa072e8 };

juce::Colour accentColour() { return Velmar::Palette::accent; }
juce::Colour amberColour() { return Velmar::Palette::amber; }
juce::Colour dimTextColour() { return Velmar::Palette::dimText; }

// A NaN entry draws as silence instead of corrupting the path.
float clampLevel (float value) noexcept
{
    return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
}

// Traces one closed outline: the upper edge from left to right, then the lower edge back, mirrored
// about the centre. The factor 0.46 leaves a margin, so full level in a lane 100 pixels high
// reaches 46 pixels each way.
void drawLane (juce::Graphics& g, int x, int y, int w, int h, const std::vector<float>& envelope, juce::Colour colour)
{
    if (envelope.empty() || w < 2)
        return;

    const auto count = (juce::int64) envelope.size();
    const float centre = (float) (y + h / 2);
    const float amplitude = 0.46f * (float) h;
    const auto levelAt = [&] (int i)
    {
        // Each column samples one entry: with 900 entries over 300 columns, column 1 reads entry 3
        // and the two between are not looked at. The product is 64-bit so that a long envelope
        // cannot overflow it.
        const auto index = juce::jmin ((count * i) / w, count - 1);
        return clampLevel (envelope[(size_t) index]);
    };

    juce::Path path;
    path.startNewSubPath ((float) x, centre - levelAt (0) * amplitude);
    for (int i = 1; i < w; ++i)
        path.lineTo ((float) (x + i), centre - levelAt (i) * amplitude);
    for (int i = w - 1; i >= 0; --i)
        path.lineTo ((float) (x + i), centre + levelAt (i) * amplitude);
    path.closeSubPath();

    g.setColour (colour.withAlpha ((juce::uint8) 0x33));
    g.fillPath (path);
    g.setColour (colour.withAlpha ((juce::uint8) 0xeb));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font headingFont() { return Velmar::makeFont (10.0f, juce::Font::bold); }

// A heading is lit when it is the highlighted lane or, with none highlighted,
// when its lane holds time.
juce::Colour headingColour (const EvidenceLane& lane, bool lit)
{
    return lit ? lane.colour : lane.colour.withAlpha (0.32f);
}

void drawChainStrip (juce::Graphics& g, int x, int y, int w, int h,
                     const std::array<EvidenceLane, 3>& lanes, int highlightedLane)
{
    // Equal thirds, because the views that use this strip have no lane spans to align with. A
    // width of 200 gives cells of 66 and leaves 2 pixels unused at the right.
    const int cellWidth = w / 3;
    g.setFont (headingFont());

    for (int i = 0; i < 3; ++i)
    {
        const auto& lane = lanes[(size_t) i];
        const bool lit = highlightedLane >= 0 ? (i == highlightedLane) : (lane.seconds > 0.0);
        g.setColour (headingColour (lane, lit));
        g.drawText (lane.caption, juce::Rectangle<int> (x + i * cellWidth, y, cellWidth, h),
                    juce::Justification::centred, false);
    }
}

// The lanes point into the scope's own vectors, so they must not outlive it or be kept while those
// are replaced. The order is fixed: paint takes index 0 for the input when it picks the
// placeholder text.
std::array<EvidenceLane, 3> makeLanes (const EvidenceScope& scope, double input, double lead, double tail)
{
    return { { { &scope.inputEnvelope, input, inputColour, "INPUT" },
               { &scope.leadEnvelope, lead, accentColour(), "PREVERB LEAD" },
               { &scope.tailEnvelope, tail, amberColour(), "RETURN TAIL" } } };
}

// Where the clip view's lanes lie, from x = 8: each as wide as its duration,
// an empty lane min (W / 5, 90), none narrower than 2.
struct LaneSpans
{
    std::array<int, 3> x {}, width {};
};

// Needs a positive, finite total, since it divides by it; paint checks that first. For example,
// 600 pixels and durations of 2, 1 and 0 s reserve 90 for the empty lane and share 510, giving
// widths 340, 170 and 90 at x = 8, 348 and 518.
LaneSpans layOutLanes (const std::array<EvidenceLane, 3>& lanes, double totalSeconds, int innerWidth)
{
    const int emptyWidth = juce::jmin (innerWidth / 5, 90);
    int emptyLanes = 0;
    for (const auto& lane : lanes)
        if (lane.seconds <= 0.0)
            ++emptyLanes;
    const int sharedWidth = juce::jmax (innerWidth - emptyWidth * emptyLanes, innerWidth / 3);

    LaneSpans spans;
    int x = 8;
    for (size_t index = 0; index < 3; ++index)
    {
        const auto seconds = lanes[index].seconds;
        // Clamped so a lane never outgrows the shared width, whatever the durations.
        spans.width[index] = juce::jmax (2, seconds > 0.0
            ? (int) std::llround (juce::jlimit (0.0, (double) sharedWidth, seconds * sharedWidth / totalSeconds))
            : emptyWidth);
        // Each lane starts where the previous one ends, so there are no gaps. Widths are rounded
        // separately and have a minimum, so their sum can differ slightly from innerWidth.
        spans.x[index] = x;
        x += spans.width[index];
    }
    return spans;
}

// The clip view's headings stand over their own lanes: each is centred on its
// lane and kept inside the strip; one that would run into a heading before it
// (two short lanes after a long one) takes a second row, when the lanes keep
// room to be read below it.
constexpr int headingRowHeight = 16;
// Smaller than the row height, so the rows' boxes overlap by 6 pixels and two rows take 26 instead
// of 32.
constexpr int headingRowStep = 10;
constexpr int headingGap = 8;
constexpr int minLaneHeightBelowTwoRows = 32;

struct HeadingPlaces
{
    std::array<int, 3> x {}, width {}, row {};
    // The default of one row also serves the live and nothing-loaded views, which never call
    // placeHeadings but still reserve a caption strip.
    int rows = 1;
};

HeadingPlaces placeHeadings (const std::array<EvidenceLane, 3>& lanes, const LaneSpans& spans, int innerWidth,
                             int rowsThatFit)
{
    const auto font = headingFont();
    HeadingPlaces places;
    std::array<int, 2> rowEnd;
    // Far enough left that the first heading in a row never counts as a collision.
    rowEnd.fill (std::numeric_limits<int>::min() / 2);
    rowsThatFit = juce::jlimit (1, (int) rowEnd.size(), rowsThatFit);

    for (size_t index = 0; index < 3; ++index)
    {
        const int width = (int) std::ceil (font.getStringWidthFloat (lanes[index].caption));
        const int centre = spans.x[index] + spans.width[index] / 2;
        // The left limit is applied last and wins, so a caption wider than the strip starts at 8
        // and runs over on the right.
        const int x = juce::jmax (8, juce::jmin (centre - width / 2, 8 + innerWidth - width));

        int row = 0;
        // With row 0 ending at 100, a heading at 105 moves down because it needs 108, while one at
        // 108 stays. The last permitted row takes whatever reaches it, even if it collides there.
        while (row + 1 < rowsThatFit && x < rowEnd[(size_t) row] + headingGap)
            ++row;

        places.x[index] = x;
        places.width[index] = width;
        places.row[index] = row;
        places.rows = juce::jmax (places.rows, row + 1);
        rowEnd[(size_t) row] = juce::jmax (rowEnd[(size_t) row], x + width);
    }
    return places;
}
} // namespace

// Clamps the region to the buffer, then splits it into contiguous buckets and keeps each one's
// peak. The early returns come before out is assigned, which is what preserves the previous
// envelope.
void computeEnvelope (const juce::AudioBuffer<float>& buffer, int start, int length, std::vector<float>& out)
{
    const int numSamples = buffer.getNumSamples();
    // A start past the end becomes the last sample: with 1000 samples, start 5000 gives s = 999
    // and n = 1, which the length test below then rejects.
    const int s = start >= 0 ? juce::jmin (start, juce::jmax (numSamples - 1, 0)) : 0;

    if (length < 0)
        return;

    const int n = juce::jmin (numSamples - s, length);
    if (n < 2)
        return;

    out.assign ((size_t) envelopePoints, 0.0f);

    for (int i = 0; i < envelopePoints; ++i)
    {
        // With 2700 samples bucket 1 covers offsets 3 to 5. With 450 the plain division would
        // leave some buckets empty, so end is pushed to first + 1 and every sample serves two
        // buckets. first stays below s + n, so that extra step remains inside the region.
        const auto first = (juce::int64) s + ((juce::int64) n * i) / envelopePoints;
        const auto end = juce::jmax ((juce::int64) s + ((juce::int64) n * (i + 1)) / envelopePoints, first + 1);

        float peak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (auto index = first; index < end; ++index)
            {
                // A NaN compares false and so never becomes the peak.
                const float level = std::abs (samples[index]);
                if (level > peak)
                    peak = level;
            }
        }

        out[(size_t) i] = juce::jmin (peak, 1.0f);
    }
}

EvidenceScope::EvidenceScope()
{
    // Clicks pass through to whatever lies beneath, for this component and for any children.
    setInterceptsMouseClicks (false, false);
}

juce::String EvidenceScope::formatDuration (double seconds)
{
    if (seconds < 1.0)
        return juce::String ((juce::int64) std::llround (seconds * 1000.0)) + " ms";

    return juce::String (seconds, 2) + " s";
}

void EvidenceScope::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    const int innerWidth = juce::jmax (w - 16, 0);
    const int innerHeight = juce::jmax (h - 12, 0);
    const int footerHeight = juce::jmin (innerHeight, 16);
    // The footer's bottom edge is 6 + innerHeight in either case; below a height of 13 the inner
    // area is empty and everything collapses onto y = 6. A height of 200 puts the footer at 178.
    const int footerTop = (h >= 13 ? h - 6 : 6) - footerHeight;

    const auto lanes = makeLanes (*this, inputSeconds, leadSeconds, tailSeconds);
    const double totalSeconds = inputSeconds + leadSeconds + tailSeconds;
    // A non-finite total has no sensible layout; it shows as nothing loaded.
    const bool timed = ! liveMode && totalSeconds > 0.0 && std::isfinite (totalSeconds);
    const auto spans = timed ? layOutLanes (lanes, totalSeconds, innerWidth) : LaneSpans {};

    const int spareHeight = innerHeight - footerHeight;
    // A second heading row needs 16 + 10 + 32 = 58 spare pixels, which a component reaches at a
    // height of 86.
    const int rowsThatFit = spareHeight - headingRowHeight - headingRowStep >= minLaneHeightBelowTwoRows ? 2 : 1;
    const auto headings = timed ? placeHeadings (lanes, spans, innerWidth, rowsThatFit) : HeadingPlaces {};
    // Takes the second row's height only if a heading was really moved there. The cap at
    // spareHeight keeps laneHeight from going negative in a very short component.
    const int captionHeight = juce::jmin (spareHeight, headingRowHeight + headingRowStep * (headings.rows - 1));
    const int laneTop = 6 + captionHeight;
    const int laneHeight = innerHeight - footerHeight - captionHeight;
    const int laneBottom = laneTop + laneHeight;
    const int laneMiddle = captionHeight + 6 + laneHeight / 2;

    // Frame.
    g.setColour (frameColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f);
    g.setColour (juce::Colour (0x99000000));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 5.0f, 1.2f);
    g.setColour (juce::Colour (0x10ffffff));
    g.drawLine (5.0f, (float) (h - 1), (float) (w - 5), (float) (h - 1), 1.0f);

    // Grid.
    g.setColour (juce::Colour (0x0e6f8ab5));
    if (laneTop < laneBottom)
        for (int k = 1; k <= 11; ++k)
            g.fillRect (8 + (k * innerWidth) / 12, laneTop, 1, laneBottom - laneTop);
    if (innerWidth >= 1)
        for (int k = 1; k <= 3; ++k)
            g.fillRect (8, captionHeight + 6 + (k * laneHeight) / 4, innerWidth, 1);
    g.setColour (juce::Colour (0x24ffffff));
    g.fillRect (8, laneMiddle, innerWidth, 1);

    if (liveMode)
    {
        // Cleared first, so a callback that writes nothing shows a flat line.
        liveEnvelope.assign ((size_t) juce::jmax (pointCount, 2), 0.0f);
        // The callback writes pointCount floats through a raw pointer, so the vector has to be
        // sized before this call.
        if (getSnapshot)
            getSnapshot (liveEnvelope.data());

        drawLane (g, 8, laneTop, innerWidth, laneHeight, liveEnvelope, accentColour());

        g.setColour (juce::Colour (0x66ffffff));
        // Marks the newest edge: the last column of the inner area, 8 + innerWidth - 1 in both
        // cases.
        g.fillRect (w <= 16 ? 7 : w - 9, laneTop, 1, laneBottom - laneTop);

        g.setColour (accentColour());
        g.setFont (Velmar::makeFont (9.5f, juce::Font::bold));
        g.drawText ("LIVE OUTPUT",
                    juce::Rectangle<int> (12, captionHeight + 8, juce::jmax (w - 24, 0),
                                          juce::jmin (juce::jmax (laneHeight - 4, 0), 12)),
                    juce::Justification::topLeft, false);

        // The durations are placeholders here: with lane 1 highlighted explicitly, drawChainStrip
        // does not consult them.
        drawChainStrip (g, 8, 6, innerWidth, captionHeight, makeLanes (*this, 0.0, 1.0, 0.0), 1);

        g.setColour (dimTextColour().withAlpha ((juce::uint8) 0x99));
        g.setFont (Velmar::makeFont (8.5f, juce::Font::plain));
        g.drawText ("real-time output tap  -  switch to Clip view for the three-layer chain",
                    juce::Rectangle<int> (8, footerTop, innerWidth, footerHeight), juce::Justification::centred, false);
        return;
    }

    if (! timed)
    {
        g.setColour (dimTextColour());
        g.setFont (Velmar::makeFont (11.0f, juce::Font::bold));
        g.drawText ("NO EVIDENCE LOADED", juce::Rectangle<int> (8, laneTop, innerWidth, laneHeight),
                    juce::Justification::centred);

        g.setColour (dimTextColour().withAlpha ((juce::uint8) 0x80));
        g.setFont (Velmar::makeFont (9.5f, juce::Font::plain));
        g.drawText ("Open the Fennick Vault to import a source, then print a swell.",
                    juce::Rectangle<int> (8, captionHeight + laneHeight / 2 + 12, innerWidth,
                                          juce::jmax (laneHeight - laneHeight / 2 - 6, 0)),
                    juce::Justification::centred);

        // Without a highlight each heading is lit by its own duration, so all three are dim when
        // nothing is loaded.
        drawChainStrip (g, 8, 6, innerWidth, captionHeight, lanes, -1);
        return;
    }

    const auto& laneXs = spans.x;
    const auto& laneWidths = spans.width;

    int x = 8;
    // Lets the first splice mark always pass the distance test. The halving matters: subtracting
    // the plain minimum from x would overflow.
    int lastSpliceLabelX = std::numeric_limits<int>::min() / 2;
    for (int index = 0; index < 3; ++index)
    {
        const auto& lane = lanes[(size_t) index];
        const bool hasDuration = lane.seconds > 0.0;
        const int laneWidth = laneWidths[(size_t) index];
        const int laneX = x;

        // A lane with a duration but no envelope keeps its proportional width and gets the
        // placeholder, so the time axis still matches.
        if (hasDuration && ! lane.envelope->empty())
        {
            drawLane (g, laneX, laneTop, laneWidth, laneHeight, *lane.envelope, lane.colour);
        }
        else
        {
            if (laneWidth - 4 > 0)
            {
                g.setColour (lane.colour.withAlpha ((juce::uint8) 0x29));
                g.fillRect (laneX + 2, laneMiddle, laneWidth - 4, 1);
            }

            g.setColour (lane.colour.withAlpha ((juce::uint8) 0x73));
            g.setFont (Velmar::makeFont (9.0f, juce::Font::bold));
            g.drawText (index == 0 ? "NO SOURCE" : "NO PRINT",
                        juce::Rectangle<int> (laneX, laneTop, laneWidth, laneHeight), juce::Justification::centred);
        }

        x += laneWidth;

        if (index < 2)
        {
            g.setColour (juce::Colour (0x55ffffff));
            g.fillRect (x, laneTop, 1, laneBottom - laneTop);

            // A lane narrower than its mark would put the two marks on top of
            // each other: the second keeps only its column.
            if (x - lastSpliceLabelX >= 52)
            {
                g.setColour (dimTextColour().withAlpha ((juce::uint8) 0x8c));
                g.setFont (Velmar::makeFont (7.5f, juce::Font::bold));
                g.drawText ("SPLICE", juce::Rectangle<int> (x - 26, laneBottom - 11, 52, 10),
                            juce::Justification::centred, false);
                lastSpliceLabelX = x;
            }
        }

        // A duration is shown whole or not at all: a lane a few pixels wide
        // (a short swell after a long region) has no room for one.
        const auto durationFont = Velmar::makeFont (8.5f, juce::Font::bold);
        const auto duration = formatDuration (lane.seconds);
        // The 8 pixels are the 4-pixel inset on each side of the label's rectangle.
        if (hasDuration && durationFont.getStringWidthFloat (duration) <= (float) (laneWidth - 8))
        {
            g.setColour (lane.colour.withAlpha ((juce::uint8) 0xbf));
            g.setFont (durationFont);
            g.drawText (duration,
                        juce::Rectangle<int> (laneX + 4, captionHeight + 8, juce::jmax (laneWidth - 8, 0),
                                              juce::jmin (juce::jmax (laneHeight - 4, 0), 11)),
                        juce::Justification::topRight, false);
        }
    }

    g.setFont (headingFont());
    for (size_t index = 0; index < 3; ++index)
    {
        const int rowTop = 6 + headingRowStep * headings.row[index];
        g.setColour (headingColour (lanes[index], lanes[index].seconds > 0.0));
        // The box ends at laneTop at the latest, so when the caption strip has been cut short the
        // heading shrinks, down to zero height, instead of covering the lanes.
        g.drawText (lanes[index].caption,
                    juce::Rectangle<int> (headings.x[index], rowTop, headings.width[index],
                                          juce::jlimit (0, headingRowHeight, laneTop - rowTop)),
                    juce::Justification::centred, false);
    }

    // The time axis runs from the first timed lane's left edge to the last
    // one's right edge, through the timed lanes only, so that each label sits
    // where its time is drawn.
    int axisStart = 8, axisEnd = 8;
    bool anyTimed = false;
    for (int index = 0; index < 3; ++index)
        if (lanes[(size_t) index].seconds > 0.0)
        {
            if (! anyTimed)
                axisStart = laneXs[(size_t) index];
            axisEnd = laneXs[(size_t) index] + laneWidths[(size_t) index];
            anyTimed = true;
        }
    // Walks the timed lanes, skipping empty ones, and interpolates within the lane that contains
    // the time. With durations 2, 0 and 1 s and widths 340, 90 and 170, 2.25 s lies a quarter into
    // the lane at 438 and maps to 481. A time exactly on a boundary belongs to the earlier lane's
    // right edge, so 2 s maps to 348.
    const auto axisX = [&] (double seconds)
    {
        double before = 0.0;
        int at = axisStart;
        for (int index = 0; index < 3; ++index)
        {
            const auto laneSeconds = lanes[(size_t) index].seconds;
            if (! (laneSeconds > 0.0))
                continue;
            at = laneXs[(size_t) index];
            if (seconds <= before + laneSeconds)
                return at + (int) std::llround ((seconds - before) / laneSeconds * laneWidths[(size_t) index]);
            before += laneSeconds;
            at += laneWidths[(size_t) index];
        }
        // Reached only when rounding puts a time just past the last lane's end; it then gets that
        // lane's right edge.
        return at;
    };

    g.setColour (dimTextColour().withAlpha ((juce::uint8) 0x8c));
    g.setFont (Velmar::makeFont (8.5f, juce::Font::plain));
    for (int k = 0; k <= 8; ++k)
    {
        // The last label takes axisEnd directly, so it does not depend on the durations adding up
        // exactly.
        const int offset = k == 8 ? axisEnd - axisStart : axisX (k * totalSeconds / 8.0) - axisStart;
        // Labels are 52 wide and centred on their time, but held inside the ends. On an axis from
        // 8 to 608, offset 0 gives 8, offset 300 gives 282, and offset 600 gives 556, where right
        // justification ends the text at 608.
        const int labelX = offset <= 25 ? axisStart : juce::jmin (axisEnd - 52, axisStart + offset - 26);
        const auto justification = k == 0 ? juce::Justification::centredLeft
                                 : k == 8 ? juce::Justification::centredRight
                                          : juce::Justification::centred;
        g.drawText (formatDuration (k * totalSeconds / 8.0),
                    juce::Rectangle<int> (labelX, footerTop, 52, footerHeight), justification, false);
    }
}
