/*
 * Builds the editor's capture controls, passes their clicks to the processor's captureTransport,
 * and updates the display after a capture has been stored. The controls are first set from the
 * processor without notification, so showing a value never writes it back. The capture button
 * either arms or requests a stop, depending on the transport's state. While captureStorePending is
 * set it refuses to arm, and finishCaptureStore lifts that block.
 */
#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/VelmarKit.h"

void TesselEditor::setUpCaptureControls()
{
    const auto white = Velmar::Palette::white;

    editorkit::styleText (advancedCaptureCaption, white.withAlpha (0.35f), 10.0f);
    editorkit::addControl (*this, advancedCaptureCaption, "advancedCaptureCaption");

    for (int i = 0; i < CaptureModeNames.size(); ++i)
    {
        auto* button = captureModeButtons.add (new juce::TextButton (CaptureModeNames[i]));
        button->setClickingTogglesState (true);
        // The two button rows need different ids: with a shared one, picking a bar count would
        // switch off the chosen mode.
        button->setRadioGroupId (100);
        // Joins the row into one strip: of three buttons the first connects on its right, the
        // middle on both sides and the last on its left.
        int edges = 0;
        if (i < CaptureModeNames.size() - 1)
            edges |= juce::Button::ConnectedOnRight;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        button->setConnectedEdges (edges);
        // The index is captured by value because i changes with the loop. It has to match the
        // order of modeValues in onCaptureModeClicked.
        button->onClick = [this, i] { onCaptureModeClicked (i); };
        editorkit::addControl (*this, *button, "captureMode" + juce::String (i));
    }

    // Without notification onClick does not run, so a mode that has no button of its own keeps its
    // value in the processor while another button is lit.
    captureModeButtons[captureModeButtonFor (tesselProcessor.getCaptureMode())]->setToggleState (
        true, juce::dontSendNotification);

    for (int i = 0; i < FallbackBarCounts.size(); ++i)
    {
        auto* button = fallbackBarButtons.add (new juce::TextButton (juce::String (FallbackBarCounts[i])));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (101);
        button->onClick = [this, i] { onFallbackBarsClicked (i); };
        editorkit::addControl (*this, *button, "fallbackBar" + juce::String (i), false);
    }

    // Likewise a count missing from the table lights a button but is not replaced until the user
    // clicks one.
    fallbackBarButtons[fallbackBarButtonFor (tesselProcessor.getCaptureBars())]->setToggleState (
        true, juce::dontSendNotification);

    editorkit::styleText (transportLine, white.withAlpha ((juce::uint8) 0xd9), 13.0f, juce::Justification::centredLeft);
    editorkit::addControl (*this, transportLine, "transportLine");
    editorkit::styleText (locatorLine, white.withAlpha ((juce::uint8) 0xd9), 13.0f, juce::Justification::centredRight);
    editorkit::addControl (*this, locatorLine, "locatorLine");
    editorkit::addControl (*this, fallbackCaption, "fallbackCaption", false);

    captureButton.onClick = [this] { onCaptureButtonClicked(); };
    editorkit::addControl (*this, captureButton, "capture");
    locatorLockToggle.setColour (juce::ToggleButton::textColourId, white.withAlpha (0.8f));
    locatorLockToggle.setToggleState (tesselProcessor.getLocatorLock(), juce::dontSendNotification);
    // The toggle has already flipped when onClick runs, so its state is the new setting.
    locatorLockToggle.onClick = [this]
    { tesselProcessor.captureTransport.locatorLock.exchange (locatorLockToggle.getToggleState()); };
    editorkit::addControl (*this, locatorLockToggle, "locatorLock");
}

// Modes 1 to 3 (from a restored vault) have no button: "Manual" shows then.
int TesselEditor::captureModeButtonFor (int mode)
{
    // The inverse of modeValues for the three modes with buttons; manual itself also ends up at
    // the final 0.
    return mode == CaptureTransport::hostLocators ? 1 : mode == CaptureTransport::nextCycle ? 2 : 0;
}

// A bar count outside the table shows "4".
int TesselEditor::fallbackBarButtonFor (int bars)
{
    const int index = FallbackBarCounts.indexOf (bars);
    return index >= 0 ? index : 2;
}

void TesselEditor::onCaptureModeClicked (int buttonIndex)
{
    // Indexed by button position, so the order must agree with CaptureModeNames and
    // captureModeButtonFor.
    static constexpr int modeValues[] = { CaptureTransport::manual, CaptureTransport::hostLocators,
                                          CaptureTransport::nextCycle };
    if (buttonIndex >= 0 && buttonIndex < 3)
        tesselProcessor.captureTransport.captureMode.exchange (modeValues[buttonIndex]);
}

void TesselEditor::onFallbackBarsClicked (int buttonIndex)
{
    // An index outside the table stores 0 bars instead of reading past its end.
    const int bars = juce::isPositiveAndBelow (buttonIndex, FallbackBarCounts.size()) ? FallbackBarCounts[buttonIndex] : 0;
    tesselProcessor.captureTransport.captureBars.exchange (bars);
}

void TesselEditor::onCaptureButtonClicked()
{
    auto& transport = tesselProcessor.captureTransport;
    // The state is read once, so a single click acts on one state even if the transport moves on
    // meanwhile.
    switch (transport.captureState.load())
    {
        case CaptureTransport::idle:
            // The record still holds the last capture until it is stored.
            if (captureStorePending)
            {
                statusLine.setText ("Storing the last capture - press Capture again in a moment",
                                    juce::dontSendNotification);
                // Leaves before armCapture, so the transport is not armed and the click has to be
                // repeated.
                return;
            }
            tesselProcessor.armCapture();
            break;

        case CaptureTransport::armed:
        case CaptureTransport::recording:
            // Armed and recording share this branch, so a second click also calls off a capture
            // that is still waiting to start.
            transport.stopRequested.exchange (true);
            break;

        default:
            // Finished: the capture already ended; a stop request now would
            // end the next one the moment it starts.
            break;
    }
}

// Ends the storing phase in one of three ways: ended by a restore, nothing captured (storedSlot
// below 0), or stored in a slot. An empty writtenFile matters only in the last case, where it
// means the WAV was not written.
void TesselEditor::finishCaptureStore (int storedSlot, const juce::String& writtenFile, bool reachedLimit,
                                       bool endedByRestore)
{
    // Cleared before any return, because otherwise the capture button would go on refusing to arm
    // after a restore.
    captureStorePending = false;
    if (endedByRestore)
    {
        if (captureButton.getButtonText() != "Capture")
            captureButton.setButtonText ("Capture");
        statusLine.setText (captureEndedByRestoreText, juce::dontSendNotification);
        // Returns before the view, bank, selection and slot list are touched; only the button and
        // status line change.
        return;
    }

    // These two resets apply to an empty capture as well; only the block below depends on a stored
    // slot.
    liveViewEnabled = false;
    currentBank = 0;
    // Only a stored capture becomes the selection: an empty one leaves the
    // user's region and swell as they were.
    if (storedSlot >= 0)
    {
        refreshWaveform();
        printLane.clearPrint();
        refreshPrintStatus();
    }
    if (captureButton.getButtonText() != "Capture")
        captureButton.setButtonText ("Capture");
    refreshSlotList();

    juce::String text;
    if (storedSlot < 0)
        text = "Nothing was captured";
    else
        text = reachedLimit ? juce::String ("Reached 60 s limit") : "Captured to Source " + juce::String (storedSlot + 1);

    // Appended to either success text, for example after "Reached 60 s limit"; an empty capture
    // has no file to report.
    if (storedSlot >= 0 && writtenFile.isEmpty())
        text << " - WAV could not be written; the session will not keep it";

    statusLine.setText (text, juce::dontSendNotification);
    showSettingsChanged (false);
}
