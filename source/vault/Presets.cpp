#include "vault/Presets.h"

#include "vault/PluginState.h"
#include "readers/RegularFileInput.h"

namespace tessel::presets
{
juce::Array<juce::File> findUserPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;
    files = folder.findChildFiles (juce::File::findFiles, false, "*.json");

    struct ByName
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            const int byName = a.getFileName().compareNatural (b.getFileName());
            return byName != 0 ? byName : a.getFileName().compare (b.getFileName());
        }
    } byName;
    files.sort (byName);
    return files;
}

juce::var readPresetFile (const juce::File& file)
{
    // Refuse large files before reading them whole: every rescan reads every
    // file, and the list keeps what it parsed for as long as the file is there.
    // A pipe or a device named like a preset is refused without blocking.
    juce::MemoryBlock bytes;
    if (RegularFileInput::readWhole (file, maxPresetFileBytes, bytes) != RegularFileInput::Refusal::none)
        return {};
    // Read as text, not bytes: a file saved by a text editor may start with a
    // byte-order mark (or be UTF-16), which the text reader takes care of.
    return tessel::state::parseDocument (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

PresetEntry makeUserEntry (const juce::var& state, const juce::File& file)
{
    PresetEntry entry;
    const auto* object = state.getDynamicObject();
    const auto path = file.getFullPathName();
    entry.name = object != nullptr && object->hasProperty ("name") ? object->getProperty ("name").toString()
                                                                   : tessel::state::displayNameFromPath (path);
    entry.category = object != nullptr && object->hasProperty ("category")
                         ? object->getProperty ("category").toString()
                         : juce::String ("User");
    entry.isFactory = false;
    entry.state = state;
    entry.file = path;
    return entry;
}

bool writeTextReplacing (const juce::File& target, const juce::String& text)
{
    const auto withCrLf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto temporary = target.getParentDirectory().getNonexistentChildFile (
        "." + target.getFileNameWithoutExtension() + "-saving", ".tmp", false);

    bool written = false;
    {
        juce::FileOutputStream stream (temporary, 16384);
        if (stream.openedOk())
        {
            stream.setPosition (0);
            stream.truncate();
            written = stream.writeText (withCrLf, false, false, nullptr);
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }

    const bool replaced = written && temporary.getSize() == (juce::int64) withCrLf.getNumBytesAsUTF8()
                          && temporary.replaceFileIn (target);
    if (temporary.existsAsFile())
        temporary.deleteFile();
    return replaced;
}
} // namespace tessel::presets
