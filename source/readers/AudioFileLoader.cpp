#include "AudioFileLoader.h"

#include "FlacFileSource.h"
#include "MeteredInput.h"
#include "PcmFileSource.h"
#include "SlotResampler.h"
#include "VorbisFileSource.h"
#include "MediaDecoder.h"

#include <cmath>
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

// The reader for a file, chosen by its extension as the import filter lists them.
std::unique_ptr<SampleSource> makeSource (const juce::File& file, MeteredInput& input)
{
    const auto extension = extensionOf (file);
    if (extension == ".wav" || extension == ".bwf")
        return std::make_unique<PcmFileSource> (input, false);
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return std::make_unique<PcmFileSource> (input, true);
    if (extension == ".flac")
        return std::make_unique<FlacFileSource> (input);
    if (extension == ".ogg")
        return std::make_unique<VorbisFileSource> (input);
    if (extension == ".mp3" || extension == ".m4a" || extension == ".caf")
        return std::make_unique<MediaDecoder> (input);
    return {};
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
    switch (stop)
    {
        case DecodeBudget::Stop::tooSlow: return "decoding it took too long";
        case DecodeBudget::Stop::tooManyBytes: return "its decoder kept reading the same data";
        case DecodeBudget::Stop::tooLarge: return "its tables claim more than the file holds";
        case DecodeBudget::Stop::cancelled: return "the load was stopped";
        case DecodeBudget::Stop::noAudio:
        case DecodeBudget::Stop::none: break;
    }
    return {};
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
    if (! (targetRate >= minFileRate && targetRate <= maxFileRate) || ! file.existsAsFile())
        return report;

    DecodeBudget budget (file.getSize(), limits);
    MeteredInput input (file, budget);
    auto finish = [&] (bool loaded)
    {
        report.loaded = loaded;
        report.stop = budget.stopReason();
        report.bytesRead = budget.getBytesRead();
        return report;
    };

    auto source = input.openedOk() ? makeSource (file, input) : nullptr;
    if (source == nullptr || ! source->open())
        return finish (false);

    const auto& format = source->getFormat();
    if (format.numChannels < 1 || format.numChannels > maxChannels)
        return finish (false);
    const double fileRate = format.sampleRate;
    if (! (fileRate >= minFileRate && fileRate <= maxFileRate))
        return finish (false);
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
    if (wanted < 1 || ! source->seek (startUsed))
        return finish (false);

    juce::AudioBuffer<float> scratch;
    int n = 0;
    if (! readFrames (*source, wanted, scratch, n) || n < 1 || budget.failed())
        return finish (false);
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
            return finish (false);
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
