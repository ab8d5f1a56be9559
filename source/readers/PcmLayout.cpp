#include "PcmLayout.h"

#include <cmath>
#include <cstring>

namespace tessel
{
namespace
{
constexpr juce::uint32 fourCC (const char (&name)[5]) noexcept
{
    return (juce::uint32) (juce::uint8) name[0] << 24 | (juce::uint32) (juce::uint8) name[1] << 16
           | (juce::uint32) (juce::uint8) name[2] << 8 | (juce::uint32) (juce::uint8) name[3];
}

// Reads exactly size bytes at position; false when the file ends first.
bool readAt (juce::InputStream& input, juce::int64 position, void* destination, int size)
{
    return input.setPosition (position) && input.read (destination, size) == size;
}

juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | (juce::uint32) p[3];
}
juce::uint16 bigEndian16 (const juce::uint8* p) noexcept { return (juce::uint16) (p[0] << 8 | p[1]); }
juce::uint32 littleEndian32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[3] << 24 | (juce::uint32) p[2] << 16 | (juce::uint32) p[1] << 8 | (juce::uint32) p[0];
}
juce::uint16 littleEndian16 (const juce::uint8* p) noexcept { return (juce::uint16) (p[1] << 8 | p[0]); }
juce::int64 littleEndian64 (const juce::uint8* p) noexcept
{
    return (juce::int64) ((juce::uint64) littleEndian32 (p + 4) << 32 | littleEndian32 (p));
}

// The 80-bit extended float of an AIFF sample rate; 0 for zero, infinities,
// not-a-number and denormals, which no rate can be.
double extendedToDouble (const juce::uint8* p) noexcept
{
    const int exponent = bigEndian16 (p) & 0x7fff;
    const auto mantissa = (juce::uint64) bigEndian32 (p + 2) << 32 | bigEndian32 (p + 6);
    if ((p[0] & 0x80) != 0 || exponent == 0 || exponent == 0x7fff || (mantissa >> 63) == 0)
        return 0.0;
    return std::ldexp ((double) mantissa, exponent - 16383 - 63);
}

// The frames of the data that are really in the file: the claimed byte count
// cut at the file's end, in whole frames.
juce::int64 framesHeld (juce::int64 claimedBytes, juce::int64 dataStart, juce::int64 fileSize, int bytesPerFrame) noexcept
{
    if (bytesPerFrame <= 0 || dataStart >= fileSize || claimedBytes <= 0)
        return 0;
    return juce::jmin (claimedBytes, fileSize - dataStart) / bytesPerFrame;
}

bool isUsableIntegerWidth (int bytesPerSample) noexcept { return bytesPerSample >= 1 && bytesPerSample <= 4; }

// Integer samples of fewer than 8 bits are no format any recorder writes.
constexpr int minIntegerBits = 8;

struct WaveFormatChunk
{
    int format = 0;
    int channels = 0;
    juce::uint32 rate = 0;
    int blockAlign = 0;
    int bits = 0;
};

// Extensible files name their sample format by a GUID: the plain ones share
// one tail, the ambisonic ones another; the format code is its first bytes.
// -1 for a GUID of neither kind.
int extensibleSubFormat (const juce::uint8* guid) noexcept
{
    static const juce::uint8 plainTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    static const juce::uint8 ambisonicTail[12] = { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    // A code wider than a format tag is not one with extra bits: it is unknown.
    const auto code = littleEndian32 (guid);
    if ((std::memcmp (guid + 4, plainTail, 12) != 0 && std::memcmp (guid + 4, ambisonicTail, 12) != 0) || code > 0xffff)
        return -1;
    return (int) code;
}

// What a WAV format code the reader does not decode is, in a user's words.
juce::String waveEncodingName (int code)
{
    switch (code)
    {
        case -1: return "a WAV sub-format it does not know";
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG audio in WAV";
        case 0x0055: return "MP3 in WAV";
        case 0x00ff: case 0x1610: return "AAC in WAV";
        case 0x0160: case 0x0161: case 0x0162: case 0x0163: return "Windows Media Audio";
        case 0x2000: return "AC-3";
        case 0x2001: return "DTS";
        default: return "WAV format 0x" + juce::String::toHexString (code).paddedLeft ('0', 4);
    }
}

// A four-character code as text, quoted, or in hex when it is not printable.
juce::String fourCCText (juce::uint32 code)
{
    juce::String text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = (char) ((code >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return "0x" + juce::String::toHexString ((juce::int64) code).paddedLeft ('0', 8);
        text << juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
    }
    return "'" + text + "'";
}

bool readWaveFormat (juce::InputStream& input, juce::int64 payload, juce::uint32 length, WaveFormatChunk& out,
                     juce::uint32& speakerMask)
{
    juce::uint8 bytes[40] = {};
    if (length < 16 || ! readAt (input, payload, bytes, 16))
        return false;
    out.format = littleEndian16 (bytes);
    out.channels = littleEndian16 (bytes + 2);
    out.rate = littleEndian32 (bytes + 4);
    out.blockAlign = littleEndian16 (bytes + 12);
    out.bits = littleEndian16 (bytes + 14);
    speakerMask = 0;
    if (out.format == 0xfffe)
    {
        if (length < 40 || ! readAt (input, payload, bytes, 40))
            return false;
        speakerMask = littleEndian32 (bytes + 20);
        out.format = extensibleSubFormat (bytes + 24);
    }
    return true;
}

// Whether the bytes at position begin a chunk: a printable name and a length
// that fits before end. A recorder that never finished its header leaves
// audio right after a data chunk of size 0, and audio is rarely that.
bool beginsChunk (juce::InputStream& input, juce::int64 position, juce::int64 end)
{
    juce::uint8 header[8];
    if (position + 8 > end || ! readAt (input, position, header, 8))
        return false;
    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7e)
            return false;
    return (juce::int64) littleEndian32 (header + 4) <= end - position - 8;
}

// The bytes of each channel's slot in a frame: the block align shared by
// the channels, whatever the bits per sample say (a writer may put 24 bits in
// 4-byte slots without the extensible header). 0 when the frames do not split
// into slots of one whole width.
int slotBytes (const WaveFormatChunk& format) noexcept
{
    if (format.channels < 1 || format.blockAlign < format.channels || format.blockAlign % format.channels != 0)
        return 0;
    return format.blockAlign / format.channels;
}
} // namespace

std::optional<PcmLayout> PcmLayout::readWave (juce::InputStream& input, Refusal* refusal)
{
    Refusal ignored;
    auto& why = refusal != nullptr ? *refusal : ignored;
    why = {};
    auto refuse = [&why] (SampleSource::Refusal reason, const juce::String& encoding = {})
    {
        why = { reason, encoding };
        return std::optional<PcmLayout>();
    };

    const auto fileSize = input.getTotalLength();
    juce::uint8 header[12];
    if (fileSize < 12 || ! readAt (input, 0, header, 12))
        return {};
    const auto container = bigEndian32 (header);
    const bool isRf64 = container == fourCC ("RF64") || container == fourCC ("BW64");
    if ((container != fourCC ("RIFF") && ! isRf64) || bigEndian32 (header + 8) != fourCC ("WAVE"))
        return {};
    why.reason = SampleSource::Refusal::damagedHeader;

    // A RIFF's end is where its size says, unless that is a placeholder left
    // by a recorder that never finished; an RF64's chunks run to the file's end.
    const auto riffSize = littleEndian32 (header + 4);
    juce::int64 end = fileSize;
    if (! isRf64 && riffSize != 0 && riffSize != 0xffffffffu)
        end = juce::jmin (fileSize, (juce::int64) riffSize + 8);

    WaveFormatChunk format;
    juce::uint32 speakerMask = 0;
    bool haveFormat = false, haveData = false;
    juce::int64 dataStart = 0, dataBytes = 0, claimedDataBytes = 0, rf64DataBytes = -1;

    juce::int64 position = 12;
    for (int chunk = 0; chunk < maxChunks && position + 8 <= end; ++chunk)
    {
        juce::uint8 chunkHeader[8];
        if (! readAt (input, position, chunkHeader, 8))
            break;
        const auto id = bigEndian32 (chunkHeader);
        const auto payload = position + 8;
        juce::int64 length = littleEndian32 (chunkHeader + 4);

        if (id == fourCC ("fmt "))
        {
            if (! readWaveFormat (input, payload, (juce::uint32) length, format, speakerMask))
                return refuse (SampleSource::Refusal::damagedHeader);
            haveFormat = true;
        }
        else if (id == fourCC ("ds64") && isRf64)
        {
            juce::uint8 sizes[16];
            if (length >= 16 && readAt (input, payload, sizes, 16))
                rf64DataBytes = juce::jmax<juce::int64> (0, littleEndian64 (sizes + 8));
        }
        else if (id == fourCC ("data"))
        {
            // An RF64 file gives its data size in its ds64 chunk (a 64-bit
            // figure: anything at all, so it is only believed up to the file).
            claimedDataBytes = length;
            if (isRf64 && rf64DataBytes >= 0 && length == 0xffffffffll)
            {
                claimedDataBytes = rf64DataBytes;
                length = juce::jmin (rf64DataBytes, fileSize);
            }
            // A size of 0 with audio after it, not another chunk, is a
            // header never finished: the audio runs to the file's end.
            if (length == 0 && payload < fileSize && ! beginsChunk (input, payload, end))
                claimedDataBytes = length = fileSize - payload;
            dataStart = payload;
            dataBytes = length;
            haveData = true;
        }
        if (haveFormat && haveData)
            break;
        position = payload + length + (length & 1);
    }
    if (! haveFormat || ! haveData)
        return refuse (SampleSource::Refusal::damagedHeader);

    PcmLayout layout;
    layout.sampleRate = (double) format.rate;
    layout.numChannels = format.channels;
    const bool integer = format.format == 1 && format.bits >= minIntegerBits && format.bits <= 32;
    const bool floating = format.format == 3 && (format.bits == 32 || format.bits == 64);
    if (format.format == 1 && ! integer)
        return refuse (SampleSource::Refusal::unsupportedEncoding, juce::String (format.bits) + "-bit integer PCM");
    if (format.format == 3 && ! floating)
        return refuse (SampleSource::Refusal::unsupportedEncoding, juce::String (format.bits) + "-bit floating point");
    if (! integer && ! floating)
        return refuse (SampleSource::Refusal::unsupportedEncoding, waveEncodingName (format.format));
    if (layout.numChannels < 1 || format.rate == 0)
        return refuse (SampleSource::Refusal::damagedHeader);

    // The frame's stride is the block align; the bits say how much of each
    // slot the sample fills, from its most significant end. Frames that do
    // not split into slots holding the bits are a header at odds with itself.
    const int slot = slotBytes (format);
    if (slot * 8 < format.bits)
        return refuse (SampleSource::Refusal::damagedHeader);
    const auto inSlots = [&] (const char* kind)
    {
        return refuse (SampleSource::Refusal::unsupportedEncoding,
                       juce::String (format.bits) + "-bit " + kind + " in " + juce::String (slot) + "-byte slots");
    };
    if (integer && (slot > 4 || (slot > 1 && format.bits <= 8)))
        return inSlots ("integer PCM"); // wider than any integer we read, or 8-bit samples (unsigned) in a wider slot
    if (floating && slot * 8 != format.bits)
        return inSlots ("floating point");
    layout.bytesPerSample = slot;
    layout.encoding = floating ? Encoding::floatingPoint : slot == 1 ? Encoding::unsignedInt : Encoding::signedInt;
    layout.paddingBits = floating ? 0 : slot * 8 - format.bits;

    layout.bigEndian = false;
    layout.dataStart = dataStart;
    layout.numFrames = framesHeld (dataBytes, dataStart, fileSize, layout.bytesPerFrame());
    layout.claimedFrames = juce::jmax (layout.numFrames, claimedDataBytes / layout.bytesPerFrame());
    layout.channels = StereoPair::fromSpeakerMask (speakerMask, layout.numChannels);
    return layout;
}

std::optional<PcmLayout> PcmLayout::readAiff (juce::InputStream& input, Refusal* refusal)
{
    Refusal ignored;
    auto& why = refusal != nullptr ? *refusal : ignored;
    why = {};
    auto refuse = [&why] (SampleSource::Refusal reason, const juce::String& encoding = {})
    {
        why = { reason, encoding };
        return std::optional<PcmLayout>();
    };

    const auto fileSize = input.getTotalLength();
    juce::uint8 header[12];
    if (fileSize < 12 || ! readAt (input, 0, header, 12) || bigEndian32 (header) != fourCC ("FORM"))
        return {};
    const auto form = bigEndian32 (header + 8);
    const bool isCompressedForm = form == fourCC ("AIFC");
    if (form != fourCC ("AIFF") && ! isCompressedForm)
        return {};
    why.reason = SampleSource::Refusal::damagedHeader;
    const auto formSize = bigEndian32 (header + 4);
    const juce::int64 end = formSize == 0 ? fileSize : juce::jmin (fileSize, (juce::int64) formSize + 8);

    bool haveCommon = false, haveData = false;
    int channels = 0, bits = 0;
    juce::uint32 claimedFrames = 0, compression = fourCC ("NONE");
    double rate = 0.0;
    juce::int64 dataStart = 0, dataBytes = 0;
    // A channel layout, when the file has one: its tag, bitmap and count,
    // and a description for each of up to maxChannelDescriptions channels.
    constexpr int maxChannelDescriptions = 64;
    juce::uint8 channelLayout[12 + 20 * maxChannelDescriptions];
    size_t channelLayoutSize = 0;

    // Every chunk is looked at (a channel layout may follow the sound data),
    // by its header alone.
    juce::int64 position = 12;
    for (int chunk = 0; chunk < maxChunks && position + 8 <= end; ++chunk)
    {
        juce::uint8 chunkHeader[8];
        if (! readAt (input, position, chunkHeader, 8))
            break;
        const auto id = bigEndian32 (chunkHeader);
        const auto payload = position + 8;
        const juce::int64 length = bigEndian32 (chunkHeader + 4);

        if (id == fourCC ("CHAN") && channelLayoutSize == 0 && length >= 12)
        {
            const auto size = (size_t) juce::jmin<juce::int64> (length, (juce::int64) sizeof (channelLayout));
            if (readAt (input, payload, channelLayout, (int) size))
                channelLayoutSize = size;
        }
        else if (id == fourCC ("COMM"))
        {
            juce::uint8 common[22];
            if (length < 18 || ! readAt (input, payload, common, 18))
                return refuse (SampleSource::Refusal::damagedHeader);
            channels = (juce::int16) bigEndian16 (common);
            claimedFrames = bigEndian32 (common + 2);
            bits = (juce::int16) bigEndian16 (common + 6);
            rate = extendedToDouble (common + 8);
            if (isCompressedForm && length >= 22 && readAt (input, payload + 18, common + 18, 4))
                compression = bigEndian32 (common + 18);
            haveCommon = true;
        }
        else if (id == fourCC ("SSND"))
        {
            juce::uint8 offsets[8];
            if (length < 8 || ! readAt (input, payload, offsets, 8))
                return refuse (SampleSource::Refusal::damagedHeader);
            const juce::int64 offset = bigEndian32 (offsets);
            dataStart = payload + 8 + offset;
            dataBytes = juce::jmax<juce::int64> (0, length - 8 - offset);
            haveData = true;
        }
        position = payload + length + (length & 1);
    }
    if (! haveCommon || ! haveData || channels < 1 || ! (rate > 0.0))
        return refuse (SampleSource::Refusal::damagedHeader);

    PcmLayout layout;
    layout.sampleRate = rate;
    layout.numChannels = channels;
    layout.bytesPerSample = (bits + 7) / 8;
    layout.bigEndian = true;
    const auto badWidth = [&] { return refuse (SampleSource::Refusal::unsupportedEncoding, juce::String (bits) + "-bit integer PCM"); };
    if (compression == fourCC ("NONE") || compression == fourCC ("twos") || compression == fourCC ("sowt"))
    {
        layout.encoding = Encoding::signedInt;
        layout.bigEndian = compression != fourCC ("sowt");
        if (bits < minIntegerBits || ! isUsableIntegerWidth (layout.bytesPerSample))
            return badWidth();
        layout.paddingBits = layout.bytesPerSample * 8 - bits;
    }
    else if (compression == fourCC ("in24") || compression == fourCC ("42ni"))
    {
        // Integers of a fixed width, whatever the sample size says.
        layout.encoding = Encoding::signedInt;
        layout.bytesPerSample = 3;
        layout.bigEndian = compression == fourCC ("in24");
    }
    else if (compression == fourCC ("in32") || compression == fourCC ("23ni"))
    {
        layout.encoding = Encoding::signedInt;
        layout.bytesPerSample = 4;
        layout.bigEndian = compression == fourCC ("in32");
    }
    else if (compression == fourCC ("raw "))
    {
        layout.encoding = Encoding::unsignedInt;
        if (bits < minIntegerBits || layout.bytesPerSample != 1)
            return badWidth();
    }
    else if (compression == fourCC ("fl32") || compression == fourCC ("FL32"))
    {
        layout.encoding = Encoding::floatingPoint;
        layout.bytesPerSample = 4;
    }
    else if (compression == fourCC ("fl64") || compression == fourCC ("FL64"))
    {
        layout.encoding = Encoding::floatingPoint;
        layout.bytesPerSample = 8;
    }
    else
    {
        return refuse (SampleSource::Refusal::unsupportedEncoding, "AIFF-C compression " + fourCCText (compression));
    }

    layout.dataStart = dataStart;
    layout.numFrames = juce::jmin ((juce::int64) claimedFrames,
                                   framesHeld (dataBytes, dataStart, fileSize, layout.bytesPerFrame()));
    // Both the common chunk and the sound data chunk bound the audio; the
    // smaller is what the headers claim.
    layout.claimedFrames = juce::jmax (layout.numFrames, juce::jmin ((juce::int64) claimedFrames, dataBytes / layout.bytesPerFrame()));
    layout.channels = StereoPair::fromChannelLayoutChunk (channelLayoutSize > 0 ? channelLayout : nullptr,
                                                          channelLayoutSize, layout.numChannels);
    return layout;
}
} // namespace tessel
