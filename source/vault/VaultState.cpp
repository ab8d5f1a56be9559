#include "vault/VaultState.h"

#include "vault/PluginState.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace tessel::vaultstate
{
SlotCopy copyOf (const SlotRecord& slot)
{
    SlotCopy copy;
    copy.status = (int) slot.status;
    copy.name = slot.name;
    copy.file = slot.filePath;
    copy.start = slot.fileStart;
    copy.len = slot.fileLength;
    copy.seconds = slot.sampleRate > 0.0 ? slot.numSamples / slot.sampleRate : 0.0;
    copy.routing = slot.routing;
    return copy;
}

juce::var slotItemsToVar (const BankCopy& bank, bool withRouting)
{
    using tessel::state::setProperty;
    juce::var items = juce::Array<juce::var>();
    for (size_t index = 0; index < bank.size(); ++index)
    {
        const auto& slot = bank[index];
        if (slot.status == 0)
            continue;
        auto item = std::make_unique<juce::DynamicObject>();
        setProperty (*item, "slot", (int) index);
        setProperty (*item, "name", slot.name);
        setProperty (*item, "status", slot.status);
        setProperty (*item, "file", slot.file);
        setProperty (*item, "start", slot.start);
        setProperty (*item, "len", slot.len);
        setProperty (*item, "seconds", slot.seconds);
        if (withRouting)
            setProperty (*item, "routing", slot.routing);
        items.append (juce::var (item.release()));
    }
    return items;
}

namespace
{
bool isReservedWindowsDeviceName (const juce::String& fileName)
{
    const auto base = fileName.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT"))
           && juce::CharacterFunctions::isDigit (base[3]);
}
} // namespace

bool isOpenableAudioPath (const juce::String& path)
{
    if (path.isEmpty() || path.length() > 4096 || ! juce::File::isAbsolutePath (path))
        return false;
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20)
            return false;
    // Network shares and the device namespaces ("\\server\share", "\\.\pipe\x", "\\?\...").
    if (path.startsWith ("\\\\") || path.startsWith ("//") || path.startsWith ("\\/") || path.startsWith ("/\\"))
        return false;

    const juce::File file (path);
   #if JUCE_WINDOWS
    if (isReservedWindowsDeviceName (file.getFileName()))
        return false;
    return file.existsAsFile() && file.getSize() > 0;
   #else
    juce::ignoreUnused (isReservedWindowsDeviceName);
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    // Regular files only; files that report no size (such as kernel files) are refused too.
    return S_ISREG (info.st_mode) && info.st_size > 0;
   #endif
}
} // namespace tessel::vaultstate
