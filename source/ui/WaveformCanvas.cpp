/*
 * Shows an audio buffer as a lane of peak columns with region markers A and B, a tail marker and a
 * playhead, and lets the mouse move the markers. Peaks are cached, one per pixel column, and
 * painting reads only that cache, so it has to be rebuilt when the width changes. Samples and
 * pixels convert on one linear scale in both directions. A press picks a marker, which dragTarget
 * remembers until release (0 none, 1 A, 2 B, 3 tail), and each move updates the markers before the
 * callbacks hear of it. Dropped files are passed on through a callback.
 */
#include "ui/WaveformCanvas.h"

#include "ui/AudioFileTypes.h"
#include "ui/LaneDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const juce::Colour laneBackground { 0xff14171a };
const juce::Colour laneBlue { 0xff3aa0dd };
const juce::Colour tailColour { 0xffd1593a };

// Markers are grabbed within this many pixels.
constexpr int grabDistance = 12;
} // namespace

// Sample 0 maps to the left edge and sourceLength to the full width: sample 250 of 1000 in a lane
// 200 wide lands at 50. Positions are not clamped, and an empty source gives 0 instead of dividing
// by zero.
float WaveformCanvas::sampleToX (int sample) const
{
    if (sourceLength <= 0)
        return 0.0f;

    return (float) sample / (float) sourceLength * (float) getWidth();
}

void WaveformCanvas::rebuildPeaks()
{
    peaks.clear();
    // The width is recorded even if nothing can be read, so resized does not try again at the same
    // width. peaksValid turns true only once every column is filled.
    peaksWidth = getWidth();
    peaksValid = false;

    const int width = getWidth();

    if (width <= 0 || ! laneCanReadPeaks (sourceBuffer, sourceLength))
        return;

    // Column c covers every sample that sampleToX maps into [c, c + 1): peaks
    // and markers share one scale at every source length, shorter than the
    // lane or not.
    const double samplesPerColumn = (double) sourceLength / (double) width;
    peaks.assign ((size_t) width, 0.0f);

    for (int column = 0; column < width; ++column)
    {
        // With 10 samples over 4 columns, column 1 reads samples 2 to 4, and sample 2 also counts
        // for column 0. When the source is shorter than the lane, neighbouring columns repeat a
        // sample; the limits guarantee at least one sample per column and none past the end.
        const int start = std::min ((int) std::floor (column * samplesPerColumn), sourceLength - 1);
        const int end = std::max ((int) std::ceil ((column + 1) * samplesPerColumn), start + 1);
        peaks[(size_t) column] = lanePeak (*sourceBuffer, start, std::min (end, sourceLength) - start);
    }

    peaksValid = true;
}

void WaveformCanvas::clearSource()
{
    sourceBuffer = nullptr;
    sourceLength = 0;
    markerA = 0;
    markerB = 0;
    tailMarker = 0;
    peaks.clear();
    peaksValid = false;
    // No real width equals -1, so the next resized call rebuilds the peaks.
    peaksWidth = -1;
    repaint();
}

void WaveformCanvas::setPlayheadSample (int sample)
{
    if (sample == playheadSample)
        return;

    const int previous = playheadSample;
    playheadSample = sample;

    // Positions outside the source have no x, matching paint, which draws no playhead there. That
    // lets only the old and new strips be repainted instead of the whole lane.
    const auto xInSource = [this] (int position) -> std::optional<double>
    {
        if (position < 0 || position > sourceLength || sourceLength <= 0)
            return std::nullopt;
        return sampleToX (position);
    };

    repaintPlayheadStrips (*this, xInSource (previous), xInSource (sample));
}

void WaveformCanvas::resized()
{
    // Height does not matter here, because paint scales the peaks to it.
    if (getWidth() != peaksWidth)
        rebuildPeaks();
}

void WaveformCanvas::mouseDown (const juce::MouseEvent& event)
{
    // Without peaks no marker is picked, so dragTarget stays 0 and the drag that follows does
    // nothing.
    if (peaks.empty())
        return;

    const int x = event.x;
    // A press out of reach of every marker still moves the nearer of A and B. With A at 50 and B
    // at 150, pressing at 90 brings A there. Within reach an exact tie goes to A, beyond it to B.
    const int distanceA = std::abs (x - (int) sampleToX (markerA));
    const int distanceB = std::abs (x - (int) sampleToX (markerB));
    const int distanceTail = std::abs (x - (int) sampleToX (tailMarker));

    // The tail is grabbed only in the lower half, so A and B stay reachable
    // where the markers overlap.
    if (distanceTail <= grabDistance && (float) event.y > (float) getHeight() / 2.0f)
        dragTarget = 3;
    else if (distanceA <= grabDistance && distanceA <= distanceB)
        dragTarget = 1;
    else if (distanceB <= grabDistance)
        dragTarget = 2;
    else
        dragTarget = distanceA < distanceB ? 1 : 2;

    dragMarkerTo (x);
}

void WaveformCanvas::mouseDrag (const juce::MouseEvent& event)
{
    if (dragTarget != 0)
        dragMarkerTo (event.x);
}

void WaveformCanvas::mouseUp (const juce::MouseEvent&)
{
    dragTarget = 0;
}

void WaveformCanvas::dragMarkerTo (int x)
{
    int sample = 0;

    if (getWidth() > 0)
    {
        // The limit is applied before the cast, so dragging outside the lane settles on 0 or
        // sourceLength.
        const double exact = (double) x / (double) getWidth() * (double) sourceLength;
        sample = (int) juce::jlimit (0.0, (double) sourceLength, exact);
    }

    if (dragTarget == 3)
    {
        // The tail is held between A and B, and is reported as a length counted from A, not as a
        // position: A at 200 and the tail at 500 reports 300.
        tailMarker = sample < markerA ? markerA : std::min (sample, markerB);

        if (onTailChanged)
            onTailChanged (tailMarker - markerA);
    }
    else if (dragTarget == 1 || dragTarget == 2)
    {
        // A and B stay at least one sample apart in a source that has any: with B at 100, dragging
        // A to 150 stops it at 99. The inner min keeps B's lower limit from passing its upper one.
        if (dragTarget == 1)
            markerA = std::min (sample, std::max (markerB - 1, 0));
        else
            markerB = juce::jlimit (std::min (markerA + 1, sourceLength), sourceLength, sample);

        // Moving either end puts the tail back on B, before the callback runs. onTailChanged is
        // not called for this.
        tailMarker = markerB;

        if (onRegionChanged)
            onRegionChanged (markerA, markerB);
    }

    repaint();
}

void WaveformCanvas::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (laneBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 6.0f);

    if (dragHover)
    {
        g.setColour (juce::Colour (0x333aa0dd));
        g.fillRoundedRectangle (0.0f, 0.0f, width, height, 6.0f);
        g.setColour (laneBlue);
        g.drawRoundedRectangle (1.0f, 1.0f, std::max (width - 2.0f, 0.0f), std::max (height - 2.0f, 0.0f), 6.0f, 2.0f);
    }

    const auto drawCentreLine = [&]
    {
        g.setColour (juce::Colour (0x18ffffff));
        g.fillRect (0, h / 2, w, 1);
    };

    if (! peaksValid || peaks.empty())
    {
        drawCentreLine();
        g.setColour (juce::Colour (0xaa3aa0dd));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawFittedText (placeholder, 20, 20, std::max (w - 40, 0), std::max (h - 40, 0), juce::Justification::centred, 3);
        return;
    }

    const float a = sampleToX (markerA);
    const float b = sampleToX (markerB);

    g.setColour (juce::Colour (0x223aa0dd));
    g.fillRect (a, 0.0f, std::max (b - a, 0.0f), height);

    drawCentreLine();

    // A peak of 1.0 leaves 4 percent of the height free above and below: in a lane 100 high the
    // bar runs from 4 to 96.
    const float amplitude = 0.46f * height;
    const juce::Colour inside = laneBlue;
    const juce::Colour outside { 0x402a6f96 };

    for (size_t column = 0; column < peaks.size(); ++column)
    {
        const float v = amplitude * peaks[column];

        if (v <= 0.0f)
            continue;

        const auto i = (float) column;
        g.setColour (a <= i && i <= b ? inside : outside);
        g.fillRect (i, height / 2.0f - v, 1.0f, 2.0f * v);
    }

    if (playheadSample >= 0 && playheadSample <= sourceLength)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (sampleToX (playheadSample) - 0.5f, 0.0f, 1.5f, height);
    }

    drawMarkerFlag (g, a, juce::Colour (0xff3ad17a), "A");
    drawMarkerFlag (g, b, juce::Colour (0xffe2a44a), "B");

    const float t = sampleToX (tailMarker);
    g.setColour (tailColour.withAlpha (0.85f));

    // Dashes of 4 pixels with gaps of 3 set the tail apart from the solid A and B lines.
    for (int y = 0; y < h; y += 7)
        g.fillRect (t - 0.75f, (float) y, 1.5f, 4.0f);

    // The badge is at least 66 pixels wide and wide enough for its text, and
    // is pushed back inside the lane at either edge.
    const auto milliseconds = (int) ((double) (tailMarker - markerA) / std::max (sampleRate, 1.0) * 1000.0);
    const juce::String badgeText = "TAIL " + juce::String (milliseconds) + " ms";
    const juce::Font badgeFont (10.0f, juce::Font::bold);
    const float badgeWidth = std::max (66.0f, std::ceil (badgeFont.getStringWidthFloat (badgeText)) + 8.0f);
    float badgeX = t - badgeWidth / 2.0f;

    // The right edge is handled first and the left last, so in a lane narrower than the badge the
    // text starts at 0 and overflows on the right.
    if (badgeX + badgeWidth > width)
        badgeX = width - badgeWidth;

    if (badgeX < 0.0f)
        badgeX = 0.0f;

    const juce::Rectangle<float> badge (badgeX, height - 15.0f, badgeWidth, 15.0f);
    g.setColour (tailColour);
    g.fillRect (badge);

    g.setColour (laneBackground);
    g.setFont (badgeFont);
    g.drawText (badgeText, badge, juce::Justification::centred, false);
}

void WaveformCanvas::drawMarkerFlag (juce::Graphics& g, float x, juce::Colour colour, const juce::String& letter)
{
    const int h = getHeight();
    g.setColour (colour);

    if (h > 0)
        g.fillRect ((int) x, 0, 1, h);

    const auto flag = laneFlagBounds (x, 0.0f, (float) getWidth());
    g.fillRect (flag);

    g.setColour (laneBackground);
    g.setFont (11.0f);
    g.drawText (letter, flag, juce::Justification::centred, false);
}

bool WaveformCanvas::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One supported file is enough to accept the drag, so a mixed drop can still hand unsupported
    // paths to onFilesDropped.
    return std::any_of (files.begin(), files.end(), [] (const juce::String& path) { return isSupportedAudioFile (path); });
}

void WaveformCanvas::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void WaveformCanvas::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void WaveformCanvas::filesDropped (const juce::StringArray& files, int, int)
{
    // JUCE ends a drag with either an exit or a drop, so the highlight must be cleared here as
    // well.
    dragHover = false;
    repaint();

    // Filtering is the editor's: every dropped path goes on.
    if (onFilesDropped)
        onFilesDropped (files);
}
