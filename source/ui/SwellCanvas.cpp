/*
 * Draws the print lane and turns presses on it into trim, fade and drag-out gestures. sampleToX
 * maps print samples to pixels across the view, and dragHandleTo runs that mapping backwards.
 * rebuildPeaks caches one peak per pixel column, so outside changes to the buffer, its length, the
 * gain or the view need a rebuild to show; zoomBy and resized do their own. Empty peaks double as
 * the no-print state, in which paint shows the placeholder and presses do nothing. mouseDown picks
 * dragTarget or arms a drag-out, mouseDrag acts on that choice and mouseUp clears it.
 */
#include "ui/SwellCanvas.h"

#include "ui/DragOutZone.h"
#include "ui/LaneDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const juce::Colour laneBackground { 0xff141a18 };
const juce::Colour amber { 0xffd9a441 };
const juce::Colour fadeBlue { 0xff7ad1ff };
const juce::Colour landingColour { 0xffd1593a };

constexpr int rulerHeight = 15;
// Last row, inclusive, where a press takes a fade handle; trims and the drag-out start below it.
// paint draws the fade handles at y 19, inside this band, so the two must move together.
constexpr int fadeZoneBottom = 40;
constexpr int trimGrabDistance = 16;
constexpr int dragOutThreshold = 7;

// Fade shape at t: 0 Linear, 1 Exp, 2 Log, 3 S-Curve, 4 Equal Pwr (unknown: linear).
double fadeCurve (int shape, double t)
{
    t = juce::jlimit (0.0, 1.0, t);

    // The shapes run from 0 at t = 0 to 1 at t = 1 and differ in between: at t = 0.25 Exp gives
    // 0.0625, Log 0.5, S-Curve about 0.156 and Equal Pwr about 0.383.
    switch (shape)
    {
        case 1: return t * t;
        case 2: return std::sqrt (t);
        case 3: return t * t * (3.0 - 2.0 * t);
        case 4: return std::sin (t * juce::MathConstants<double>::halfPi);
        default: return t;
    }
}
} // namespace

// sampleToX divides by this, so a view of under two samples, such as the initial 0 to 0, counts as
// one sample and never as zero.
double SwellCanvas::viewLength() const
{
    const double length = (double) viewEnd - (double) viewStart;
    return length < 2.0 ? 1.0 : length;
}

// Linear and unclamped: a sample outside the view gets an x outside the lane. With a view of 1000
// to 3000 in a 500 pixel lane, sample 1500 falls at 500 / 2000 * 500 = 125.
double SwellCanvas::sampleToX (double sample) const
{
    return (sample - (double) viewStart) / viewLength() * (double) getWidth();
}

// The grid comes from the print's own length, not from a tempo: 384000 samples over 2 bars of 4
// beats give 48000 a beat. Counting at least one beat keeps the divisor above zero.
double SwellCanvas::samplesPerBeat() const
{
    return (double) printLength / std::max ((double) beatsPerBar * swellBars, 1.0);
}

void SwellCanvas::rebuildPeaks()
{
    // Cleared before the checks, so an early return leaves the no-print state and not stale peaks.
    peaks.clear();

    const int width = getWidth();

    // A buffer shorter than the stated length would be read past its end.
    if (width <= 0 || ! laneCanReadPeaks (printBuffer, printLength))
        return;

    peaks.assign ((size_t) width, 0.0f);
    const double step = viewLength() / (double) width;

    // With a view from 0 and a step of 2.5, column 0 reads samples 0 to 2 and column 1 reads 2 to
    // 5. Columns past the end of the print keep the zero they were assigned.
    for (int column = 0; column < width; ++column)
    {
        const int first = std::max (viewStart + (int) (column * step), 0);

        if (first >= printLength)
            break;

        // Neighbouring columns share one sample, so no peak falls between them.
        const int end = std::min (viewStart + (int) ((column + 1) * step) + 1, printLength);

        // A column that lies wholly before sample 0 has nothing to read and stays at zero.
        if (end <= first)
            continue;

        // A zero, negative or non-finite gain counts as 1, so it can neither blank the lane nor
        // put a NaN into the peaks.
        const float gain = std::isfinite (displayGain) && displayGain > 0.0f ? displayGain : 1.0f;
        peaks[(size_t) column] = std::min (lanePeak (*printBuffer, first, end - first) * gain, 1.0f);
    }
}

// Trims, fades and the view keep their values; only the audio pointer, its length and the cached
// peaks go.
void SwellCanvas::clearPrint()
{
    printBuffer = nullptr;
    printLength = 0;
    peaks.clear();
    repaint();
}

void SwellCanvas::setPlayheadSample (int sample)
{
    if (sample == playheadSample)
        return;

    const int previous = playheadSample;
    playheadSample = sample;

    // Old and new positions both go through the current view. A playhead of -1 in a view that
    // starts at 0 gives nullopt, so hiding it repaints just the place it left.
    const auto xInView = [this] (int position) -> std::optional<double>
    {
        if (position < viewStart || position > viewEnd || printLength <= 0)
            return std::nullopt;
        return sampleToX (position);
    };

    repaintPlayheadStrips (*this, xInView (previous), xInView (sample));
}

// Scales the view about its centre; a factor below 1 zooms in. With 1000 samples fully in view,
// 0.5 gives a length of 500 and a view of 250 to 750.
void SwellCanvas::zoomBy (double factor)
{
    if (printLength <= 0)
        return;

    double length = ((double) viewEnd - (double) viewStart) * factor;
    length = length < 64.0 ? 64.0 : std::min (length, (double) printLength);

    double start = ((double) viewStart + (double) viewEnd) / 2.0 - length / 2.0;
    // At an edge the view slides instead of shrinking: 0 to 200 doubled would start at -100, so it
    // becomes 0 to 400.
    start = start < 0.0 ? 0.0 : std::min (start, (double) printLength - length);

    viewStart = (int) start;
    viewEnd = (int) std::min (start + length, (double) printLength);

    rebuildPeaks();
    repaint();
}

void SwellCanvas::resized()
{
    rebuildPeaks();
}

void SwellCanvas::mouseDown (const juce::MouseEvent& event)
{
    if (peaks.empty())
        return;

    const int x = event.x;
    const int y = event.y;

    if (y < rulerHeight)
    {
        dragOutArmed = false;
        dragTarget = 0;
        return;
    }

    // The handles are compared in pixels, so the grab distance feels the same at every zoom level.
    const int fadeInEnd = (int) sampleToX ((double) trimStart + fadeInSamples);
    const int fadeOutStart = (int) sampleToX ((double) trimEnd - fadeOutSamples);
    const int trimStartX = (int) sampleToX (trimStart);
    const int trimEndX = (int) sampleToX (trimEnd);
    const bool nearerFadeOut = std::abs (x - fadeOutStart) < std::abs (x - fadeInEnd);

    // Right clicks are settled before any handle is picked, so opening the fade menu never moves a
    // trim or fade. It works at any height below the ruler and reports the nearer fade; a tie goes
    // to the fade-in.
    if (event.mods.isRightButtonDown())
    {
        if (onFadeMenu)
            onFadeMenu (nearerFadeOut ? 1 : 0);

        dragOutArmed = false;
        dragTarget = 0;
        return;
    }

    // No distance limit here: a press anywhere in the band takes the nearer fade.
    if (y <= fadeZoneBottom)
    {
        dragTarget = nearerFadeOut ? 4 : 3;
    }
    else if (std::abs (x - trimStartX) <= trimGrabDistance)
    {
        // Tested before the trim end, so the start wins when both lie within reach of the press.
        dragTarget = 1;
    }
    else if (std::abs (x - trimEndX) <= trimGrabDistance)
    {
        dragTarget = 2;
    }
    else
    {
        // Away from the handles a press may turn into dragging the swell out.
        dragTarget = 0;
        dragOutArmed = true;
        return;
    }

    // The grabbed handle jumps to the pointer on the press itself, before any drag.
    dragHandleTo (x);
}

void SwellCanvas::mouseDrag (const juce::MouseEvent& event)
{
    if (dragTarget != 0)
    {
        dragHandleTo (event.x);
        return;
    }

    // dragOutRunning keeps further moves of the same gesture from starting a second drag.
    if (dragOutArmed && ! dragOutRunning && getDragFile && event.getDistanceFromDragStart() > dragOutThreshold)
        startDragOut();
}

void SwellCanvas::mouseUp (const juce::MouseEvent&)
{
    dragTarget = 0;
    dragOutArmed = false;
}

void SwellCanvas::startDragOut()
{
    // The system call goes through the virtual beginExternalFileDrag, so a subclass can replace
    // that step alone.
    startExternalFileDrag (*this, getDragFile, dragOutRunning,
                           [this] (const juce::String& path, std::function<void()> onFinished)
                           { return beginExternalFileDrag (juce::File (path), std::move (onFinished)); });
}

bool SwellCanvas::beginExternalFileDrag (const juce::File& file, std::function<void()> onFinished)
{
    // The false tells the receiver that it may copy the file but not move it away.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (file.getFullPathName()),
                                                                       false,
                                                                       nullptr,
                                                                       std::move (onFinished));
}

void SwellCanvas::dragHandleTo (int x)
{
    int sample = viewStart;

    if (getWidth() > 0)
        sample = viewStart + (int) (viewLength() * (double) x / (double) getWidth());

    // The pointer can leave the lane during a drag, so the sample is held within the print before
    // snapping.
    sample = juce::jlimit (0, std::max (printLength, 0), sample);

    if (snapMode > 0 && printLength > 0)
    {
        static constexpr double beatsPerStep[] = { 0.0, 0.0, 2.0, 1.0, 0.5, 0.25 };
        // Mode 1 depends on the bar length and so bypasses the table, whose first two entries are
        // fillers. Modes above 5 act as 5. At 48000 samples a beat, mode 4 gives a grid of 24000,
        // and sample 37000 snaps to 48000.
        const double multiple = snapMode == 1 ? (double) beatsPerBar : beatsPerStep[std::min (snapMode, 5)];
        const double grid = samplesPerBeat() * multiple;

        // Whole multiples of the rounded step, so every snapped position is
        // an exact grid line.
        if (grid >= 1.0)
        {
            const auto snapped = std::llround ((double) sample / grid) * std::llround (grid);
            // Rounding up can pass the end: in a print of 6 beats with a 4 beat bar grid, the last
            // sample rounds to beat 8 and is pulled back to the print's length.
            sample = (int) juce::jlimit ((long long) 0, (long long) printLength, snapped);
        }
    }

    const auto clampFade = [] (int fade, int limit) { return juce::jlimit (0, std::max (limit, 0), fade); };

    if (dragTarget == 1 || dragTarget == 2)
    {
        // The handles cannot cross: with the trim end at 1000, dragging the start to 1500 stops it
        // at 999.
        if (dragTarget == 1)
            trimStart = std::min (sample, trimEnd < 2 ? 0 : trimEnd - 1);
        else
            trimEnd = std::min (std::max (sample, std::min (trimStart + 1, printLength)), printLength);

        const int kept = trimEnd - trimStart;
        // A shorter kept range cuts the fades down with it: with 500 samples kept, a fade of 800
        // becomes 500. This comes before the callbacks, so listeners get the adjusted values.
        fadeInSamples = clampFade (fadeInSamples, kept);
        fadeOutSamples = clampFade (fadeOutSamples, kept);

        if (onTrimChanged)
            onTrimChanged (trimStart, trimEnd);

        if (onFadesChanged)
            onFadesChanged (fadeInSamples, fadeOutSamples);
    }
    else if (dragTarget == 3 || dragTarget == 4)
    {
        // With trims at 1000 and 5000 and a fade-out of 1000, dragging the fade-in to 4500 asks
        // for 3500 samples but gets 4000 - 1000 = 3000.
        const int kept = trimEnd - trimStart < 2 ? 1 : trimEnd - trimStart;

        // A fade stops where the other one begins.
        if (dragTarget == 3)
            fadeInSamples = sample < trimStart ? 0 : std::max (std::min (sample - trimStart, kept - fadeOutSamples), 0);
        else
            fadeOutSamples = sample > trimEnd ? 0 : std::max (std::min (trimEnd - sample, kept - fadeInSamples), 0);

        if (onFadesChanged)
            onFadesChanged (fadeInSamples, fadeOutSamples);
    }

    repaint();
}

void SwellCanvas::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto width = (float) w;
    const auto height = (float) h;
    const auto top = (float) rulerHeight;

    g.setColour (laneBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 6.0f);

    if (peaks.empty())
    {
        g.setColour (juce::Colour (0x18ffffff));
        g.fillRect (0, h / 2, w, 1);
        g.setColour (juce::Colour (0x88ffd9a4));
        g.setFont (13.0f);
        g.drawFittedText (placeholder, 20, 20, std::max (w - 40, 0), std::max (h - 40, 0), juce::Justification::centred, 3);
        return;
    }

    const auto ts = (float) sampleToX (trimStart);
    const auto te = (float) sampleToX (trimEnd);
    const auto fi = (float) sampleToX ((double) trimStart + fadeInSamples);
    const auto fo = (float) sampleToX ((double) trimEnd - fadeOutSamples);

    g.setColour (juce::Colour (0x22d9a441));
    g.fillRect (ts, top, std::max (te - ts, 0.0f), height - top);

    const double beats = (double) beatsPerBar * swellBars;
    const double beat = samplesPerBeat();
    const bool hasGrid = beat >= 1.0;
    const int lastBeat = (int) std::ceil (beats);
    const auto beatSample = [beat] (int k) { return (int) ((double) k * beat); };
    const auto insideView = [this] (int sample) { return sample >= viewStart && sample <= viewEnd; };
    const auto isBarStart = [this] (int k) { return beatsPerBar > 0 && k % beatsPerBar == 0; };

    if (hasGrid)
    {
        for (int k = 0; k <= lastBeat; ++k)
        {
            const int sample = beatSample (k);

            if (! insideView (sample))
                continue;

            g.setColour (juce::Colour (isBarStart (k) ? 0x33ffffff : 0x14ffffff));
            g.fillRect ((int) sampleToX (sample), rulerHeight, 1, h - rulerHeight);
        }
    }

    const float centre = top + (height - top) / 2.0f;
    // A full-scale peak fills 88% of the area below the ruler, leaving 6% free above and below.
    const float amplitude = 0.44f * (height - top);
    const juce::Colour outside { 0x40916b2a };

    for (size_t column = 0; column < peaks.size(); ++column)
    {
        const float v = amplitude * peaks[column];

        if (v <= 0.0f)
            continue;

        const auto i = (float) column;
        g.setColour (ts <= i && i <= te ? amber : outside);
        g.fillRect (i, centre - v, 1.0f, 2.0f * v);
    }

    g.setColour (juce::Colour (0x1cffffff));

    if (ts < fi)
        g.fillRect (ts, top, fi - ts, height - top);

    if (fo < te)
        g.fillRect (fo, top, te - fo, height - top);

    const float bottom = height - 5.0f;
    const float handleY = 19.0f;
    // Drawn as gain over time: up from the bottom at the trim start, level between the fades, then
    // down to the trim end. At height 119 the bottom is 114, so an Exp fade-in reaches 114 - 95 *
    // 0.25 = 90.25 halfway.
    juce::Path curve;
    curve.startNewSubPath (ts, bottom);

    for (int i = 1; i <= 24; ++i)
        curve.lineTo (ts + (fi - ts) * (float) i / 24.0f,
                      bottom + (handleY - bottom) * (float) fadeCurve (fadeInCurve, i / 24.0));

    curve.lineTo (fo, handleY);

    // The fade-out reads its curve backwards, from 1 to 0, so both fades share one set of shapes.
    for (int j = 1; j <= 24; ++j)
        curve.lineTo (fo + (te - fo) * (float) j / 24.0f,
                      bottom + (handleY - bottom) * (float) fadeCurve (fadeOutCurve, 1.0 - j / 24.0));

    g.setColour (juce::Colour (0xdd7ad1ff));
    g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    drawFadeHandle (g, fi, handleY);
    drawFadeHandle (g, fo, handleY);

    if (playheadSample >= 0 && insideView (playheadSample))
    {
        g.setColour (juce::Colours::white);
        g.fillRect ((float) sampleToX (playheadSample) - 0.5f, top, 1.5f, height - top);
    }

    drawMarkerFlag (g, ts, top, juce::Colour (0xff3ad17a), "A");
    drawMarkerFlag (g, te, top, juce::Colour (0xffe2a44a), "B");

    // A landing point that is unset or outside the print falls back to the trim end.
    const int landing = landingSample < 0 || landingSample > printLength ? trimEnd : landingSample;
    const auto landingX = (float) sampleToX (landing);
    g.setColour (landingColour.withAlpha (0.85f));
    g.fillRect (landingX - 0.75f, top, 1.5f, height - top);

    // The badge ends 2 pixels left of the landing line, but stops at x 2 near the left edge so its
    // text stays in the lane.
    const juce::Rectangle<float> badge (std::max (landingX - 64.0f, 2.0f), height - 14.0f, 62.0f, 13.0f);
    g.setColour (landingColour);
    g.fillRect (badge);
    g.setColour (juce::Colour (0xff14171a));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText ("LANDING >", badge, juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff10120f));
    g.fillRect (0, 0, w, rulerHeight);

    if (! hasGrid)
        return;

    // Every beat is labelled only when the beats are far enough apart to read.
    const bool labelEveryBeat = sampleToX (beatSample (1)) - sampleToX (0) > 26.0;
    // Set before placeRulerLabels, which takes the current font, so labels are measured in the
    // font they are drawn with.
    g.setFont (9.5f);
    std::vector<RulerLabel> labels;

    for (int k = 0; k <= lastBeat; ++k)
    {
        const int sample = beatSample (k);

        if (! insideView (sample))
            continue;

        const int p = (int) sampleToX (sample);
        const bool barStart = isBarStart (k);
        const int tickTop = barStart ? 2 : 6;

        g.setColour (juce::Colour (barStart ? 0x99ffd9a4 : 0x44ffffff));
        g.fillRect (p, tickTop, 1, rulerHeight - tickTop);

        // Bars and beats count from 1: with 4 beats a bar, index 5 reads 2.2 and index 8 reads
        // 3.1.
        if (barStart || labelEveryBeat)
            labels.push_back ({ (float) p, juce::String (k / beatsPerBar + 1) + "." + juce::String (k % beatsPerBar + 1),
                                barStart, {} });
    }

    // The last label (the swell's end) stays whole inside the lane.
    placeRulerLabels (labels, g.getCurrentFont(), (float) w, 1.0f, 14.0f);
    for (const auto& label : labels)
    {
        g.setColour (juce::Colour (label.barStart ? 0xffd9a441 : 0x88ffffff));
        g.drawText (label.text, label.bounds, juce::Justification::left, false);
    }
}

void SwellCanvas::drawFadeHandle (juce::Graphics& g, float x, float y)
{
    const auto height = (float) getHeight();

    if (y < height)
    {
        g.setColour (juce::Colour (0x557ad1ff));
        g.fillRect ((float) (int) x, y, 1.0f, height - y);
    }

    // Points down from just above y, with its tip 12 pixels below; the stem marks the same
    // position on a whole pixel.
    juce::Path triangle;
    triangle.addTriangle (x - 8.0f, y - 3.0f, x + 8.0f, y - 3.0f, x, y + 12.0f);
    g.setColour (fadeBlue);
    g.fillPath (triangle);

    g.setColour (juce::Colour (0xff0e1416));
    g.fillEllipse (x - 2.0f, y + 1.0f, 4.0f, 4.0f);
}

void SwellCanvas::drawMarkerFlag (juce::Graphics& g, float x, float y, juce::Colour colour, const juce::String& letter)
{
    const auto height = (float) getHeight();
    g.setColour (colour);

    // The stem stays at the marker's own x even where the flag is pushed inward, so it still shows
    // the true position.
    if (y < height)
        g.fillRect ((float) (int) x, y, 1.0f, height - y);

    const auto flag = laneFlagBounds (x, height - 15.0f, (float) getWidth());
    g.fillRect (flag);

    g.setColour (laneBackground);
    g.setFont (11.0f);
    g.drawText (letter, flag, juce::Justification::centred, false);
}
