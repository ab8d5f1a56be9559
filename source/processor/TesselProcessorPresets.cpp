/*
 * Keeps one list of presets, factory entries first and user entries read from the presets folder
 * after them, and tracks which one is selected. Saving and deleting work on the files and then
 * rescan the folder, so the user part of the list mirrors what can be read from disk. Because a
 * rescan can reorder user entries, the selection is found again by file path, while factory
 * indexes stay put. The selection is an index into the list, or -1 when no entry matches the
 * sound.
 */
#include "TesselProcessor.h"

#include "vault/UserFolders.h"
#include "vault/FactoryPresets.h"
#include "vault/PluginState.h"

namespace
{
// Compares as juce::File, so the platform's own rule on upper and lower case decides. Factory
// entries have no file and are skipped; -1 means no match.
int findEntryByFile (const std::vector<PresetEntry>& list, const juce::String& path)
{
    const juce::File wanted (path);
    for (size_t i = 0; i < list.size(); ++i)
        if (! list[i].isFactory && list[i].file.isNotEmpty() && juce::File (list[i].file) == wanted)
            return (int) i;
    return -1;
}
} // namespace

//==============================================================================
void TesselProcessor::initialisePresets()
{
    currentPreset = 0;
    presetDirty = false;
    rebuildPresetList();
    rescanUserPresets();
    if (! presetList.empty())
    {
        // The selection and dirty flag are written after this call, so they hold whatever applying
        // the state does to them.
        applyState (presetList.front().state);
        currentPreset = 0;
        presetDirty = false;
    }

    publishVaultStateCopy();
}

// Drops user entries too, so a rescan has to follow to bring them back.
void TesselProcessor::rebuildPresetList()
{
    std::vector<tessel::presets::FactoryPreset> factory;
    tessel::presets::addFactoryPresets (factory);

    presetList.clear();
    presetList.reserve (factory.size());
    for (auto& preset : factory)
        presetList.push_back ({ preset.name, preset.category, true, preset.state, {} });
    publishPresetNames();
}

void TesselProcessor::rescanUserPresets()
{
    // The current user preset is followed by its file: the rescan may move it.
    const int current = currentPreset.load();
    juce::String currentFile;
    if (juce::isPositiveAndBelow (current, (int) presetList.size()) && ! presetList[(size_t) current].isFactory)
        currentFile = presetList[(size_t) current].file;

    presetList.erase (std::remove_if (presetList.begin(), presetList.end(),
                                      [] (const PresetEntry& entry) { return ! entry.isFactory; }),
                      presetList.end());

    for (const auto& file : tessel::presets::findUserPresetFiles (tessel::getPresetsFolder()))
    {
        const auto state = tessel::presets::readPresetFile (file);
        if (tessel::state::holdsObject (state))
            presetList.push_back (tessel::presets::makeUserEntry (state, file));
    }

    // Becomes -1 when the selected file has gone or no longer parses. A selected factory preset
    // needs no search, as its index has not moved.
    if (currentFile.isNotEmpty())
        currentPreset = findEntryByFile (presetList, currentFile);
    publishPresetNames();
}

void TesselProcessor::loadPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) presetList.size()))
        return;
    const auto state = presetList[(size_t) index].state; // the list may change while applying
    applyState (state);
    currentPreset = index;
    presetDirty = false;
}

juce::File TesselProcessor::saveUserPreset (const juce::String& name, const juce::String& category)
{
    const auto folder = tessel::getPresetsFolder();
    folder.createDirectory();

    auto state = buildState (false);
    if (auto* object = state.getDynamicObject())
    {
        object->setProperty ("name", name);
        object->setProperty ("category", category.isEmpty() ? juce::String ("User") : category);
    }

    const auto target = getUserPresetFile (name);
    const bool written = tessel::presets::writeTextReplacing (target, tessel::state::toDocumentText (state));

    // Runs even after a failed write, so the list still matches the folder.
    rescanUserPresets();
    if (! written)
        return {};

    const int saved = findEntryByFile (presetList, target.getFullPathName());
    if (saved >= 0)
        currentPreset = saved;
    presetDirty = false;
    return target;
}

// Characters not allowed in file names are removed, so "A/B" and "AB" both give AB.json and the
// later save replaces the earlier.
juce::File TesselProcessor::getUserPresetFile (const juce::String& name) const
{
    return tessel::getPresetsFolder().getChildFile (juce::File::createLegalFileName (name) + ".json");
}

bool TesselProcessor::deleteUserPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) presetList.size()))
        return false;
    const auto& entry = presetList[(size_t) index];
    if (entry.isFactory || entry.file.isEmpty() || ! juce::File (entry.file).existsAsFile())
        return false;

    const bool wasCurrent = currentPreset.load() == index;
    if (! juce::File (entry.file).deleteFile())
        return false; // nothing changed: keep the list and the selection pointing at the same file

    // The rescan rebuilds the list that entry refers into, so entry must not be used from here on.
    rescanUserPresets();
    const int last = juce::jmax ((int) presetList.size() - 1, 0);
    // Deleting the selected last entry of five (index 4) leaves last = 3, so 3 is selected. Only
    // the index moves; no state is applied.
    currentPreset = juce::jlimit (0, last, wasCurrent ? index : currentPreset.load());
    return true;
}

void TesselProcessor::applyDefaultState()
{
    applyState (tessel::presets::buildDefaultState());
    currentPreset = -1;
    presetDirty = false;
}

juce::String TesselProcessor::getPresetName (int index) const
{
    // Read from the copy: the host's save and the file naming may ask from
    // other threads while the list is rescanned.
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    return juce::isPositiveAndBelow (index, presetNamesCopy.size()) ? presetNamesCopy[index] : juce::String();
}

// Reads the list itself without a lock, so it must not run during a rescan.
juce::String TesselProcessor::getPresetCategory (int index) const
{
    return juce::isPositiveAndBelow (index, (int) presetList.size()) ? presetList[(size_t) index].category
                                                                     : juce::String();
}
