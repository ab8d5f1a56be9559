#include "TesselEditor.h"

#include "EditorKit.h"
#include "processor/TesselProcessor.h"
#include "ui/AudioFileTypes.h"

void TesselEditor::setUpImportControls()
{
    editorkit::addControl (*this, importAudioButton, "importAudio");
}

bool TesselEditor::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void TesselEditor::filesDropped (const juce::StringArray&, int, int) {}
bool TesselEditor::isInterestedInTextDrag (const juce::String&) { return false; }
void TesselEditor::textDropped (const juce::String&, int, int) {}
void TesselEditor::importFiles (const juce::StringArray&, int) {}
void TesselEditor::importOneFile (const juce::File&) {}
juce::StringArray TesselEditor::extractDroppedAudioPaths (const juce::String&) { return {}; }
int TesselEditor::importHostClipXml (const juce::String&) { return 0; }
juce::String TesselEditor::findXmlTagValue (const juce::String&, const juce::String&) { return {}; }
juce::String TesselEditor::decodeXmlEntities (const juce::String& text) { return text; }
