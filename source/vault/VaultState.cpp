/*
 * Carries vault slots into the state document and brings parts of them back. copyOf takes a
 * SlotCopy of a slot, and slotItemsToVar later turns a bank of those copies into items without
 * touching the slots. On the way back, fileFactsFromItem rebuilds the file facts, pathFromDocument
 * undoes the escaping of pathForDocument, and isOpenableAudioPath judges the result. The
 * unescaping must come before that judgement, or a name with escaped bytes would be looked up
 * under the wrong bytes. Nothing here keeps state between calls.
 */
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
    // The audio itself is not copied, only its length: 96000 samples at 48000 Hz give 2.0.
    copy.seconds = slot.sampleRate > 0.0 ? slot.numSamples / slot.sampleRate : 0.0;
    copy.routing = slot.routing;
    copy.fileFacts = slot.fileFacts;
    copy.unreadReason = slot.status == SlotStatus::missingFile ? slot.unreadReason : juce::String();
    return copy;
}

// Empty slots are left out, so an item's place in the array is not its slot number; "slot" carries
// that. With slots 0 and 3 in use, the array has two items, marked 0 and 3.
juce::var slotItemsToVar (const BankCopy& bank, bool withRouting)
{
    using tessel::state::setProperty;
    // Starts as an array, so a bank with nothing in use gives an empty array and not a void value.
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
        setProperty (*item, "file", pathForDocument (slot.file));
        setProperty (*item, "start", slot.start);
        setProperty (*item, "len", slot.len);
        setProperty (*item, "seconds", slot.seconds);
        if (withRouting)
            setProperty (*item, "routing", slot.routing);
        // Unknown facts leave out all three keys; fileFactsFromItem then sees rate 0 and returns
        // unknown facts again.
        if (slot.fileFacts.isKnown())
        {
            setProperty (*item, "fileRate", slot.fileFacts.rate);
            setProperty (*item, "fileChannels", slot.fileFacts.channels);
            setProperty (*item, "fileFrames", slot.fileFacts.frames);
        }
        items.append (juce::var (item.release()));
    }
    return items;
}

// The range test is written as a negated "all in range", so a NaN fails it as well. Rate and
// channels stand or fall together, while a bad frame count only makes the length unknown.
FileFacts fileFactsFromItem (const juce::var& item)
{
    FileFacts facts;
    const double rate = tessel::state::getNumberProperty (item, "fileRate", 0.0);
    const double channels = tessel::state::getNumberProperty (item, "fileChannels", 0.0);
    const double frames = tessel::state::getNumberProperty (item, "fileFrames", -1.0);
    // Figures no real file has are no facts at all.
    if (! (rate >= 1.0 && rate <= 1.0e6 && channels >= 1.0 && channels <= 1024.0))
        return facts;
    facts.rate = rate;
    facts.channels = (int) channels;
    // The upper bound lies just below the largest 64-bit integer, about 9.22e18, so the cast
    // cannot overflow.
    facts.frames = frames >= 0.0 && frames < 9.0e18 ? (juce::int64) frames : -1;
    return facts;
}

namespace
{
// Windows reserves these names whatever the extension or case, so only the part before the first
// dot counts: "nul.wav" and "Com1.take.wav" match, "COM10.wav" does not.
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
    // The limit counts UTF-8 bytes, not characters. The absolute-path test precedes the juce::File
    // below, which expects an absolute path.
    if (path.isEmpty() || path.getNumBytesAsUTF8() > 4096 || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
   #if JUCE_WINDOWS
    // The device namespaces ("\\.\pipe\x", "\\?\GLOBALROOT\...") and reserved device names.
    if (path.startsWith ("\\\\.\\") || path.startsWith ("\\\\?\\") || path.startsWith ("//./") || path.startsWith ("//?/")
        || isReservedWindowsDeviceName (file.getFileName()))
        return false;
    return file.existsAsFile() && file.getSize() > 0;
   #else
    juce::ignoreUnused (isReservedWindowsDeviceName);
    struct stat info {};
    // stat asks about the path without opening it, so a FIFO cannot block here. It follows
    // symbolic links, so a link to a regular file is accepted.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return false;
    // Regular files only; files that report no size (such as kernel files) are refused too.
    return S_ISREG (info.st_mode) && info.st_size > 0;
   #endif
}

namespace
{
// The length of the valid UTF-8 sequence at p (at most remaining bytes), or
// 0 when none starts there. Overlong forms, surrogates and values past
// U+10FFFF are not valid.
int validSequenceLength (const juce::uint8* p, size_t remaining) noexcept
{
    const auto lead = p[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    juce::uint32 minimum = 0, value = 0;
    // The lead byte gives the length, its payload bits and the smallest value that needs this
    // length. C0 80 decodes to 0, below 0x80, and is refused as overlong at the end.
    if ((lead & 0xe0) == 0xc0) { length = 2; minimum = 0x80; value = lead & 0x1f; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; minimum = 0x800; value = lead & 0x0f; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; minimum = 0x10000; value = lead & 0x07; }
    else return 0;
    // Must precede the loop, which reads p[1] up to p[length - 1].
    if ((size_t) length > remaining)
        return 0;
    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
        value = (value << 6) | (p[i] & 0x3f);
    }
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return length;
}

// Bytes below 0x80 are valid on their own and never escaped, so only U+DC80 to U+DCFF are
// produced.
constexpr juce::juce_wchar escapedByteBase = 0xdc00;

// A string holding exactly these bytes, whatever they are.
juce::String fromRawBytes (const std::string& bytes)
{
    if (bytes.empty())
        return {};
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}
} // namespace

juce::String pathForDocument (const juce::String& path)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (path.toRawUTF8());
    const auto size = path.getNumBytesAsUTF8();
    bool allValid = true;
    // A first pass that only looks, so that a valid path is returned as it is.
    for (size_t i = 0; i < size && allValid;)
    {
        const int length = validSequenceLength (bytes + i, size - i);
        allValid = length > 0;
        i += (size_t) juce::jmax (length, 1);
    }
    if (allValid)
        return path;

    // Escaped code points are written as raw UTF-8 here (three bytes each),
    // which the document writer turns into \udcXX escapes.
    std::string out;
    // After a bad byte the scan resumes at the very next one. In "caf", E9, ".wav", E9 announces
    // three bytes but a dot follows, so E9 alone becomes U+DCE9, written as ED B3 A9. Bytes in a
    // name that already look like such an escape are surrogates, hence invalid, and are escaped
    // one by one, which keeps the way back unambiguous.
    for (size_t i = 0; i < size;)
    {
        const int length = validSequenceLength (bytes + i, size - i);
        if (length > 0)
        {
            out.append (reinterpret_cast<const char*> (bytes + i), (size_t) length);
            i += (size_t) length;
            continue;
        }
        const auto escaped = (juce::juce_wchar) (escapedByteBase + bytes[i]);
        char encoded[4] = {};
        juce::CharPointer_UTF8 writer (encoded);
        writer.write (escaped);
        out.append (encoded, juce::CharPointer_UTF8::getBytesRequiredFor (escaped));
        ++i;
    }
    return fromRawBytes (out);
}

juce::String pathFromDocument (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();
    std::string out;
    bool changed = false;
    for (size_t i = 0; i < size;)
    {
        // U+DC80..U+DCFF as the parser stores it: ED B2 80 .. ED B3 BF.
        if (i + 2 < size && bytes[i] == 0xed && (bytes[i + 1] & 0xfe) == 0xb2 && (bytes[i + 2] & 0xc0) == 0x80)
        {
            // For ED B3 A9 the low bits give 0xCE9, plus 0xD000 makes 0xDCE9, and taking off the
            // base leaves the byte E9.
            const auto value = (juce::uint32) ((bytes[i + 1] & 0x3f) << 6 | (bytes[i + 2] & 0x3f)) + 0xd000;
            if (value >= 0xdc80 && value <= 0xdcff)
            {
                out += (char) (value - escapedByteBase);
                i += 3;
                changed = true;
                continue;
            }
        }
        // Everything else is copied byte for byte, including an ED that begins an ordinary
        // character.
        out += (char) bytes[i++];
    }
    return changed ? fromRawBytes (out) : text;
}
} // namespace tessel::vaultstate
