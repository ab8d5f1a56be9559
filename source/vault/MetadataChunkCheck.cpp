#include "MetadataChunkCheck.h"

namespace tessel
{
namespace
{
constexpr juce::uint32 fourCC (const char (&name)[5]) noexcept
{
    return (juce::uint32) (juce::uint8) name[0] << 24 | (juce::uint32) (juce::uint8) name[1] << 16
           | (juce::uint32) (juce::uint8) name[2] << 8 | (juce::uint32) (juce::uint8) name[3];
}

juce::uint32 readFourCC (juce::InputStream& in) { return (juce::uint32) in.readIntBigEndian(); }

// Smallest size on disk of one item in the counted lists the readers walk.
constexpr juce::int64 cuePointBytes = 24, sampleLoopBytes = 24, aiffMarkerBytes = 8, aiffCommentBytes = 8;

// A chunk of claimed length starting at payload: the readers take it whole,
// so it has to be inside the file.
bool fitsInFile (juce::int64 payload, juce::int64 length, juce::int64 fileSize) noexcept
{
    return payload + length <= fileSize;
}

// Chunks are walked as far as the readers walk them: to the end the container
// claims, or the file's end if that comes first.
bool checkWave (juce::InputStream& in, bool isRF64, juce::int64 end, juce::int64 fileSize)
{
    juce::int64 dataSize64 = -1;
    for (auto position = (juce::int64) 12; position + 8 <= end;)
    {
        in.setPosition (position);
        const auto id = readFourCC (in);
        const auto payload = position + 8;
        juce::int64 length = (juce::uint32) in.readInt();

        if (id == fourCC ("data"))
        {
            if (isRF64 && dataSize64 >= 0)
                length = dataSize64;
            // A recording cut short ends in its audio: nothing follows to check.
            if (! fitsInFile (payload, length, fileSize))
                return true;
        }
        else
        {
            if (! fitsInFile (payload, length, fileSize))
                return false;
            if (id == fourCC ("ds64") && length >= 16)
            {
                in.setPosition (payload + 8);
                dataSize64 = juce::jmax<juce::int64> (0, in.readInt64());
            }
            else if (id == fourCC ("cue ") && length >= 4)
            {
                const auto count = (juce::int64) (juce::uint32) in.readInt();
                if (count > (length - 4) / cuePointBytes)
                    return false;
            }
            else if (id == fourCC ("smpl") && length >= 36)
            {
                in.setPosition (payload + 28);
                const auto count = (juce::int64) (juce::uint32) in.readInt();
                if (count > (length - 36) / sampleLoopBytes)
                    return false;
            }
        }
        position = payload + length + (length & 1);
    }
    return true;
}

bool checkAiff (juce::InputStream& in, juce::int64 end, juce::int64 fileSize)
{
    for (auto position = (juce::int64) 12; position + 8 <= end;)
    {
        in.setPosition (position);
        const auto id = readFourCC (in);
        const auto payload = position + 8;
        const juce::int64 length = (juce::uint32) in.readIntBigEndian();

        if (id == fourCC ("SSND"))
        {
            if (! fitsInFile (payload, length, fileSize))
                return true;
        }
        else
        {
            if (! fitsInFile (payload, length, fileSize))
                return false;
            // The reader takes the count even from a chunk too short to hold it.
            if (id == fourCC ("MARK") || id == fourCC ("COMT"))
            {
                const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
                const auto itemBytes = id == fourCC ("MARK") ? aiffMarkerBytes : aiffCommentBytes;
                if (count > juce::jmax<juce::int64> (0, length - 2) / itemBytes)
                    return false;
            }
        }
        position = payload + length + (length & 1);
    }
    return true;
}
} // namespace

bool MetadataChunkCheck::isSafeToOpen (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() && isSafeToOpen (in);
}

bool MetadataChunkCheck::isSafeToOpen (juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    if (fileSize < 12 || ! in.setPosition (0))
        return true;
    const auto container = readFourCC (in);
    const auto riffSize = (juce::int64) (juce::uint32) in.readInt();
    in.setPosition (4);
    const auto formSize = (juce::int64) in.readIntBigEndian();
    const auto form = readFourCC (in);

    // RF64 gives its real size later; its chunks are checked to the file's end.
    if (container == fourCC ("RF64") && form == fourCC ("WAVE"))
        return checkWave (in, true, fileSize, fileSize);
    if (container == fourCC ("RIFF") && form == fourCC ("WAVE"))
        return checkWave (in, false, juce::jmin (fileSize, 8 + riffSize), fileSize);
    if (container == fourCC ("FORM") && (form == fourCC ("AIFF") || form == fourCC ("AIFC")))
        return checkAiff (in, juce::jmin (fileSize, 8 + formSize), fileSize);
    return true;
}
} // namespace tessel
