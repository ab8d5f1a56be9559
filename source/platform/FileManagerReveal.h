#pragma once

#include <juce_core/juce_core.h>

// Shows a file to the user in the desktop's file manager.
namespace tessel::platform
{
// The "file://" URI of a path, every byte outside the unreserved set and "/"
// percent-encoded (so the URI carries no quote or blank).
juce::String makeFileUri (const juce::File& file);

// The folder to open for a file: the file's folder, or the folder itself; the
// nearest existing one upwards when it has gone.
juce::File folderToOpen (const juce::File& fileOrFolder);

// Argument lists, run directly (never through a shell): asks the desktop's
// file manager over D-Bus to show the file selected (org.freedesktop.FileManager1
// ShowItems), and opens the folder with the desktop's default handler.
juce::StringArray makeShowItemsCommand (const juce::File& file);
juce::StringArray makeOpenFolderCommand (const juce::File& fileOrFolder);

// Opens the file's folder with the file selected where the desktop supports
// it, else just its folder. Returns at once: the helper programs run in a
// detached process of their own, found on PATH when the call is made.
void revealInFileManager (const juce::File& fileOrFolder);
} // namespace tessel::platform
