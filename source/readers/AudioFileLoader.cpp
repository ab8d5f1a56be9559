#include "AudioFileLoader.h"

#include "FlacFileSource.h"
#include "MeteredInput.h"
#include "PcmFileSource.h"
#include "RegularFileInput.h"
#include "SlotResampler.h"
#include "VorbisFileSource.h"
#include "MediaDecoder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace tessel
{
namespace
{
constexpr int blockFrames = 65536;

// The extension in lower case, found in the path's bytes: the framework's
// string positions drift in a name that is not valid UTF-8.
std::string extensionOf (const juce::File& file)
{
    const std::string path = file.getFullPathName().toRawUTF8();
    const auto dot = path.find_last_of ('.');
    const auto separator = path.find_last_of ("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return {};
    auto extension = path.substr (dot);
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return extension;
}

enum class Content
{
    unknown,
    wave,
    aiff,
    flac,
    ogg,
    media // MPEG-4, CAF or MP3: the media decoder tells them apart itself
};

bool startsWith (const juce::uint8* bytes, int size, int at, const char* text)
{
    const auto length = (int) std::strlen (text);
    return at >= 0 && at + length <= size && std::memcmp (bytes + at, text, (size_t) length) == 0;
}

// MPEG audio layer I, II or III frame sync (not the ADTS sync of raw AAC).
bool isMpegAudioSync (const juce::uint8* p) noexcept
{
    return p[0] == 0xff && (p[1] & 0xe0) == 0xe0 && ((p[1] >> 1) & 3) != 0 && ((p[1] >> 3) & 3) != 1;
}

// What the file is by its first bytes (at most 20 are read, outside the
// decode's budget, which meters the readers); the input is left at the start.
Content detectContent (juce::InputStream& input)
{
    juce::uint8 head[16] = {};
    const int size = input.read (head, (int) sizeof (head));
    auto content = Content::unknown;
    if (size >= 12 && (startsWith (head, size, 0, "RIFF") || startsWith (head, size, 0, "RF64") || startsWith (head, size, 0, "BW64"))
        && startsWith (head, size, 8, "WAVE"))
        content = Content::wave;
    else if (startsWith (head, size, 0, "FORM") && (startsWith (head, size, 8, "AIFF") || startsWith (head, size, 8, "AIFC")))
        content = Content::aiff;
    else if (startsWith (head, size, 0, "fLaC"))
        content = Content::flac;
    else if (startsWith (head, size, 0, "OggS"))
        content = Content::ogg;
    else if (startsWith (head, size, 0, "caff"))
        content = Content::media;
    else if (startsWith (head, size, 4, "ftyp") || startsWith (head, size, 4, "moov") || startsWith (head, size, 4, "mdat")
             || startsWith (head, size, 4, "free") || startsWith (head, size, 4, "skip") || startsWith (head, size, 4, "wide"))
        content = Content::media;
    else if (size >= 2 && isMpegAudioSync (head))
        content = Content::media;
    else if (size >= 10 && startsWith (head, size, 0, "ID3") && (head[6] | head[7] | head[8] | head[9]) < 0x80)
    {
        // A tag may stand before FLAC as before MP3: what follows it decides.
        const juce::int64 tagEnd = 10 + ((juce::int64) head[6] << 21 | (juce::int64) head[7] << 14 | (juce::int64) head[8] << 7 | head[9])
                                   + ((head[5] & 0x10) != 0 ? 10 : 0);
        juce::uint8 after[4] = {};
        const bool flac = input.setPosition (tagEnd) && input.read (after, 4) == 4 && startsWith (after, 4, 0, "fLaC");
        content = flac ? Content::flac : Content::media;
    }
    input.setPosition (0);
    return content;
}

std::unique_ptr<SampleSource> makeSource (Content content, MeteredInput& input)
{
    switch (content)
    {
        case Content::wave: return std::make_unique<PcmFileSource> (input, false);
        case Content::aiff: return std::make_unique<PcmFileSource> (input, true);
        case Content::flac: return std::make_unique<FlacFileSource> (input);
        case Content::ogg: return std::make_unique<VorbisFileSource> (input);
        case Content::media: return std::make_unique<MediaDecoder> (input);
        case Content::unknown: break;
    }
    return {};
}

// What the extension names, as the import filter lists them.
Content contentNamedBy (const std::string& extension)
{
    if (extension == ".wav" || extension == ".bwf")
        return Content::wave;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return Content::aiff;
    if (extension == ".flac")
        return Content::flac;
    if (extension == ".ogg")
        return Content::ogg;
    if (extension == ".mp3" || extension == ".m4a" || extension == ".caf")
        return Content::media;
    return Content::unknown;
}

AudioFileLoader::Failure failureFor (SampleSource::Refusal refusal, bool contentKnown, bool nameKnown)
{
    using Failure = AudioFileLoader::Failure;
    switch (refusal)
    {
        case SampleSource::Refusal::damagedHeader: return Failure::damagedHeader;
        case SampleSource::Refusal::unsupportedEncoding: return Failure::unsupportedEncoding;
        case SampleSource::Refusal::noAudio: return Failure::noAudio;
        case SampleSource::Refusal::none:
        case SampleSource::Refusal::notThisFormat: break;
    }
    // Content that no signature named, and that is not what the extension says either.
    return ! contentKnown && nameKnown ? Failure::notWhatItsNameSays : Failure::notAudio;
}

AudioFileLoader::Failure failureForOpen (RegularFileInput::Refusal refusal)
{
    using Failure = AudioFileLoader::Failure;
    switch (refusal)
    {
        case RegularFileInput::Refusal::folder: return Failure::folder;
        case RegularFileInput::Refusal::pipe: return Failure::pipe;
        case RegularFileInput::Refusal::device: return Failure::device;
        case RegularFileInput::Refusal::none:
        case RegularFileInput::Refusal::unreadable:
        case RegularFileInput::Refusal::tooLarge: break;
    }
    return Failure::unreadable;
}

// A length as the status line says it: tenths of a second under a minute,
// whole seconds under ten minutes, then minutes and hours. A length held is
// rounded down, so that what ended early never reads as the whole.
juce::String durationText (double seconds, bool roundDown)
{
    const auto rounded = [roundDown] (double value, double step)
    { return (roundDown ? std::floor (value / step + 1.0e-9) : std::round (value / step)) * step; };
    if (! (seconds >= 0.0))
        return "0 s";
    if (seconds < 0.1)
        return juce::String (rounded (seconds, 0.01), 2) + " s";
    if (seconds < 60.0)
    {
        const auto tenths = rounded (seconds, 0.1);
        return (std::abs (tenths - std::round (tenths)) < 1.0e-6 ? juce::String ((juce::int64) std::round (tenths))
                                                                : juce::String (tenths, 1)) + " s";
    }
    if (seconds < 600.0)
        return juce::String ((juce::int64) rounded (seconds, 1.0)) + " s";
    if (seconds < 6000.0 * 60.0)
        return juce::String ((juce::int64) rounded (seconds / 60.0, 1.0)) + " min";
    return juce::String ((juce::int64) juce::jmin (rounded (seconds / 3600.0, 1.0), 1.0e15)) + " h";
}

// Reads up to wanted frames, growing the scratch only as audio arrives.
// False when the decode failed (a spent budget or a read error).
bool readFrames (SampleSource& source, juce::int64 wanted, juce::AudioBuffer<float>& scratch, int& framesRead)
{
    juce::int64 kept = 0;
    while (kept < wanted)
    {
        const int frames = (int) juce::jmin<juce::int64> (blockFrames, wanted - kept);
        if (kept + frames > scratch.getNumSamples())
        {
            const auto grown = juce::jmin<juce::int64> (wanted, juce::jmax<juce::int64> (kept + frames, 2 * (juce::int64) scratch.getNumSamples()));
            scratch.setSize (2, (int) grown, true, false, false);
        }
        const int got = source.read (scratch.getWritePointer (0, (int) kept), scratch.getWritePointer (1, (int) kept), frames);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        kept += got;
    }
    framesRead = (int) kept;
    return true;
}
} // namespace

juce::String AudioFileLoader::Report::describeFailure() const
{
    if (loaded)
        return {};
    switch (stop)
    {
        case DecodeBudget::Stop::tooSlow: return "decoding it took too long";
        case DecodeBudget::Stop::driveTooSlow: return "its drive is too slow";
        case DecodeBudget::Stop::tooManyBytes: return "its decoder kept reading the same data";
        case DecodeBudget::Stop::tooLarge: return "its tables claim more than the file holds";
        case DecodeBudget::Stop::tooManyFragments: return "it is split into more fragments than Tessel can index";
        case DecodeBudget::Stop::cancelled: return "the load was stopped";
        case DecodeBudget::Stop::noAudio: return "it holds no audio that decodes";
        case DecodeBudget::Stop::none: break;
    }
    switch (failure)
    {
        case Failure::unreadable: return "the file could not be read";
        case Failure::folder: return "it is a folder, not a file";
        case Failure::pipe: return "it is a pipe, not a file";
        case Failure::device: return "it is a device, not a file";
        case Failure::notAudio: return "its content is not audio in a format Tessel reads (WAV, AIFF, FLAC, Ogg Vorbis, MP3, M4A, CAF)";
        case Failure::notWhatItsNameSays: return "its content is not what its name says";
        case Failure::damagedHeader: return "its header is damaged";
        case Failure::unsupportedEncoding: return "its encoding is not supported (" + encoding + ")";
        case Failure::noAudio: return "it holds no audio";
        case Failure::regionPastEnd: return "the region asked for starts after its audio ends";
        case Failure::none: break;
    }
    return "it could not be decoded";
}

juce::String AudioFileLoader::Report::describeFailureOfFile() const
{
    const auto reason = describeFailure();
    return reason.isEmpty() ? reason : "\"" + fileName + "\": " + reason;
}

juce::String AudioFileLoader::Report::describeEarlyEnd() const
{
    if (! loaded || ! endedEarly || ! (fileRate > 0.0))
        return {};
    return "the file ended early: " + durationText ((double) framesHeld / fileRate, true) + " of its "
           + durationText ((double) framesClaimed / fileRate, false);
}

bool AudioFileLoader::load (const juce::File& file, juce::int64 start, juce::int64 len, double targetRate,
                            juce::AudioBuffer<float>& result, int& resultSamples, bool* cutAtLimit)
{
    const auto report = load (file, start, len, targetRate, result, resultSamples, DecodeBudget::Limits());
    if (cutAtLimit != nullptr)
        *cutAtLimit = report.cutAtLimit;
    return report.loaded;
}

AudioFileLoader::Report AudioFileLoader::load (const juce::File& file, juce::int64 start, juce::int64 len,
                                               double targetRate, juce::AudioBuffer<float>& result,
                                               int& resultSamples, const DecodeBudget::Limits& limits)
{
    Report report;
    report.fileName = file.getFileName();
    report.failure = Failure::unreadable;
    if (! (targetRate >= minFileRate && targetRate <= maxFileRate))
        return report;

    // Opened without blocking; only a regular file is read at all.
    auto opened = std::make_unique<RegularFileInput> (file);
    if (! opened->openedOk())
    {
        report.failure = failureForOpen (opened->getRefusal());
        return report;
    }
    // The content chooses the reader; the name only when the content is
    // no format we know by its first bytes.
    const auto detected = detectContent (*opened);
    const auto named = contentNamedBy (extensionOf (file));
    DecodeBudget budget (opened->getTotalLength(), limits);
    MeteredInput input (std::move (opened), budget);
    auto finish = [&] (bool loaded, Failure failure = Failure::none)
    {
        report.loaded = loaded;
        report.failure = loaded ? Failure::none : failure;
        report.stop = budget.stopReason();
        report.bytesRead = budget.getBytesRead();
        report.packetsDecoded = budget.getPacketsCharged();
        return report;
    };
    if (input.getTotalLength() == 0)
        return finish (false, Failure::noAudio);

    auto source = makeSource (detected != Content::unknown ? detected : named, input);
    if (source == nullptr)
        return finish (false, input.hasFailed() ? Failure::unreadable : Failure::notAudio);
    if (! source->open())
    {
        report.encoding = source->getEncodingName();
        return finish (false, input.hasFailed() ? Failure::unreadable
                                                : failureFor (source->getRefusal(), detected != Content::unknown, named != Content::unknown));
    }

    const auto& format = source->getFormat();
    if (format.numChannels < 1 || format.numChannels > maxChannels)
    {
        report.encoding = juce::String (format.numChannels) + " channels";
        return finish (false, format.numChannels < 1 ? Failure::damagedHeader : Failure::unsupportedEncoding);
    }
    const double fileRate = format.sampleRate;
    if (! (fileRate >= minFileRate && fileRate <= maxFileRate))
    {
        report.encoding = "a sample rate of " + juce::String (fileRate, 0) + " Hz";
        return finish (false, Failure::unsupportedEncoding);
    }
    report.fileRate = fileRate;
    report.fileChannels = format.numChannels;
    report.fileFrames = format.exactLength;

    // 60 s of output, counted in file samples (a faster file needs more).
    const double ratio = fileRate / targetRate;
    const auto cap = (juce::int64) std::trunc (targetRate * maxSeconds * juce::jmax (ratio, 1.0));

    // An uncompressed file's length is measured; a decoder reads to its end.
    const juce::int64 fileLength = format.exactLength >= 0 ? format.exactLength
                                                           : std::numeric_limits<juce::int64>::max() / 2;
    const juce::int64 startUsed = start < 0 ? 0 : juce::jmin (start, fileLength);
    const juce::int64 remaining = fileLength - startUsed;
    const juce::int64 count = len >= 1 ? juce::jmin (len, remaining) : remaining;
    // One frame past the cap is asked for: when it arrives, the region was
    // longer than a slot holds (a decoder may not know its length beforehand).
    const juce::int64 wanted = juce::jmin (cap + 1, count);
    const auto emptyRegion = startUsed > 0 ? Failure::regionPastEnd : Failure::noAudio;
    if (wanted < 1 || ! source->seek (startUsed))
        return finish (false, emptyRegion);

    juce::AudioBuffer<float> scratch;
    int n = 0;
    if (! readFrames (*source, wanted, scratch, n))
        return finish (false, input.hasFailed() ? Failure::unreadable : Failure::damagedHeader);
    if (n < 1 || budget.failed())
        return finish (false, emptyRegion);
    // Where the audio really ended: measured for an uncompressed file, where
    // a decoder ran out before the region did otherwise. It ended early when
    // that is before both the end the headers claim and the end of the
    // region (at most the 60 s a slot holds).
    const auto claimed = format.claimedLength;
    const juce::int64 heldEnd = format.exactLength >= 0 ? format.exactLength : n < wanted ? startUsed + n : -1;
    const juce::int64 regionEnd = juce::jmin (len >= 1 ? startUsed + len : claimed,
                                              startUsed + (juce::int64) std::ceil (fileRate * maxSeconds));
    if (claimed > 0 && heldEnd >= 0 && heldEnd < claimed && heldEnd < regionEnd)
    {
        report.endedEarly = true;
        report.framesHeld = heldEnd;
        report.framesClaimed = claimed;
    }
    source.reset();
    report.cutAtLimit = n > cap;
    if (report.cutAtLimit)
        n = (int) cap;
    report.framesDecoded = n;
    resampling::makeFiniteAndBounded (scratch, n);

    if (std::abs (fileRate - targetRate) > 1.0)
    {
        const auto converted = resampling::resampledLength (n, fileRate, targetRate);
        const auto outCap = (juce::int64) std::trunc (targetRate * maxSeconds);
        const int out = (int) juce::jmin (converted, outCap);
        report.cutAtLimit = report.cutAtLimit || converted > outCap; // a slower file is cut once converted
        if (out < 1)
            return finish (false, Failure::noAudio);
        result = resampling::resampleToStereo (scratch, n, fileRate, targetRate, out);
        resultSamples = out;
    }
    else
    {
        juce::AudioBuffer<float> copy (2, n);
        copy.copyFrom (0, 0, scratch, 0, 0, n);
        copy.copyFrom (1, 0, scratch, 1, 0, n);
        result = std::move (copy);
        resultSamples = n;
    }
    return finish (true);
}
} // namespace tessel
