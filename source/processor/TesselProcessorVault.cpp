#include "TesselProcessor.h"

#include "FilterStage.h"
#include "vault/AudioFileLoader.h"
#include "vault/FileNaming.h"
#include "vault/SlotResampler.h"
#include "vault/SidecarMetadata.h"
#include "vault/UserFolders.h"
#include "vault/WavFileWriter.h"

namespace
{
bool isSlotIndex (int index) noexcept { return index >= 0 && index < 8; }

int clampedSlotIndex (int index) noexcept { return juce::jlimit (0, 7, index); }
} // namespace

//==============================================================================
void TesselProcessor::selectSourceSlot (int index)
{
    if (! isSlotIndex (index))
        return;

    const std::lock_guard<std::mutex> lock (slotMutex);
    activeSource = index;
    viewingPrint = false;
    trimIn = 0;
    trimOut = sourceSlots[(size_t) index].numSamples;
    tailStart = -1;
    swellDirty = true;
    slotsChanged = true;
}

void TesselProcessor::selectPrintSlot (int index)
{
    if (! isSlotIndex (index))
        return;

    const std::lock_guard<std::mutex> lock (slotMutex);
    activePrint = index;
    viewingPrint = printSlots[(size_t) index].numSamples > 0;
    swellDirty = true;
    slotsChanged = true;
}

void TesselProcessor::clearSourceSlot (int index)
{
    if (! isSlotIndex (index))
        return;

    const std::lock_guard<std::mutex> lock (slotMutex);
    sourceSlots[(size_t) index].clear();
    if (index == activeSource.load())
    {
        trimIn = 0;
        trimOut = 0;
        swellDirty = true;
    }
    publishVaultStateCopy();
    slotsChanged = true;
}

void TesselProcessor::clearPrintSlot (int index)
{
    if (! isSlotIndex (index))
        return;

    const std::lock_guard<std::mutex> lock (slotMutex);
    printSlots[(size_t) index].clear();
    if (index == activePrint.load() && viewingPrint.load())
    {
        viewingPrint = false;
        swellDirty = true;
    }
    publishVaultStateCopy();
    slotsChanged = true;
}

juce::String TesselProcessor::getSourceSlotName (int index) const
{
    if (! isSlotIndex (index))
        return {};
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    return sourceBankCopy[(size_t) index].name;
}

juce::String TesselProcessor::getPrintSlotName (int index) const
{
    if (! isSlotIndex (index))
        return {};
    const std::lock_guard<std::mutex> lock (stateCopyMutex);
    return printBankCopy[(size_t) index].name;
}

int TesselProcessor::findFreeSourceSlot() const
{
    for (int i = 0; i < 8; ++i)
        if (! sourceSlots[(size_t) i].isInUse())
            return i;
    return -1;
}

int TesselProcessor::findFreePrintSlot() const
{
    for (int i = 0; i < 8; ++i)
        if (! printSlots[(size_t) i].isInUse())
            return i;
    return -1;
}

void TesselProcessor::renameSlot (bool isPrint, int index, const juce::String& newName)
{
    if (! isSlotIndex (index))
        return;
    // A juce::String cannot be swapped atomically and the render thread reads
    // slot names (exports, window jobs), so the name is written under the lock;
    // only the name is handed to the copy a host save reads.
    const auto trimmed = newName.trim();
    const std::lock_guard<std::mutex> lock (slotMutex);
    (isPrint ? printSlots : sourceSlots)[(size_t) index].name = trimmed;
    publishSlotNameCopy (isPrint, index, trimmed);
    slotsChanged = true;
}

//==============================================================================
void TesselProcessor::armCapture()
{
    captureTargetSlot = clampedSlotIndex (activeSource.load());
    captureTransport.armRequested = true;
}

TesselProcessor::CaptureStoreResult TesselProcessor::captureToSourceSlot()
{
    // The target is taken even for an empty capture, so a later capture
    // without an arm (a restored session) falls back to the active slot.
    const int armedFor = captureTargetSlot.exchange (-1);
    if (captureBuffer.writePosition.load() < 1)
        return {};

    const std::lock_guard<std::mutex> lock (slotMutex);
    // prepareToPlay resizes the capture record under this lock, so read it here.
    const int n = juce::jmin (captureBuffer.writePosition.load(), captureBuffer.audio.getNumSamples());
    const int captureChannels = captureBuffer.audio.getNumChannels();
    if (n < 1 || captureChannels < 1)
        return {};

    const int index = clampedSlotIndex (armedFor >= 0 ? armedFor : activeSource.load());
    auto& slot = sourceSlots[(size_t) index];
    const double rate = sampleRate.load();

    juce::AudioBuffer<float> audio (2, n);
    audio.copyFrom (0, 0, captureBuffer.audio, 0, 0, n);
    audio.copyFrom (1, 0, captureBuffer.audio, juce::jmin (1, captureChannels - 1), 0, n);
    slot.audio = std::move (audio);
    slot.numSamples = n;
    slot.status = SlotStatus::loadedSource;
    slot.sampleRate = rate;
    if (slot.name.isEmpty())
        slot.name = "Capture " + juce::String (index + 1);

    // The slot keeps the capture even when the file cannot be written.
    slot.filePath = writeWavFile (slot.audio, n, rate, tessel::getCapturesFolder(),
                                  tessel::naming::captureBaseName (juce::Time::getCurrentTime()));
    slot.fileStart = 0;
    slot.fileLength = 0;

    // The capture becomes the active source, wholly selected.
    activeSource = index;
    viewingPrint = false;
    trimIn = 0;
    trimOut = n;
    tailStart = -1;
    swellDirty = true;
    publishVaultStateCopy();
    slotsChanged = true;

    if (slot.filePath.isNotEmpty())
        writeSidecarMetadata (juce::File (slot.filePath), n, false);

    return { index, slot.filePath };
}

//==============================================================================
bool TesselProcessor::decodeAudioFile (const juce::File& file, juce::int64 start, juce::int64 len,
                                       DecodedAudio& decoded, juce::String* failureReason)
{
    decoded.rate = sampleRate.load();
    ++audioFilesDecoded;
    const auto report = tessel::AudioFileLoader::load (file, start, len, decoded.rate, decoded.audio, decoded.numSamples,
                                                       tessel::DecodeBudget::Limits());
    if (! report.loaded && failureReason != nullptr)
        *failureReason = report.describeFailure();
    return report.loaded;
}

void TesselProcessor::storeDecodedAudio (SlotRecord& slot, DecodedAudio&& decoded, const juce::File& file,
                                         juce::int64 start, juce::int64 len)
{
    // The host may have prepared at another rate while the file was decoded.
    const double rate = sampleRate.load();
    if (std::abs (decoded.rate - rate) > 1.0 && decoded.rate > 0.0)
    {
        const int length = tessel::resampling::resampledSlotLength (decoded.numSamples, decoded.rate, rate);
        decoded.audio = tessel::resampling::resampleToStereo (decoded.audio, decoded.numSamples, decoded.rate, rate, length);
        decoded.numSamples = length;
    }
    slot.audio = std::move (decoded.audio);
    slot.numSamples = decoded.numSamples;
    slot.sampleRate = rate;
    slot.filePath = file.getFullPathName();
    slot.fileStart = start;
    slot.fileLength = len;
}

bool TesselProcessor::readAudioFileIntoSlot (SlotRecord& slot, const juce::File& file, juce::int64 start,
                                             juce::int64 len)
{
    DecodedAudio decoded;
    if (! decodeAudioFile (file, start, len, decoded))
        return false;
    storeDecodedAudio (slot, std::move (decoded), file, start, len);
    return true;
}

juce::String TesselProcessor::loadSourceFile (int index, const juce::File& file, juce::int64 start, juce::int64 len,
                                              juce::String* failureReason)
{
    if (! isSlotIndex (index))
        return {};

    DecodedAudio decoded;
    if (! decodeAudioFile (file, start, len, decoded, failureReason))
        return {};

    const std::lock_guard<std::mutex> lock (slotMutex);
    auto& slot = sourceSlots[(size_t) index];
    storeDecodedAudio (slot, std::move (decoded), file, start, len);
    slot.status = SlotStatus::loadedSource;
    slot.name = tessel::naming::displayNameOfPath (file.getFullPathName());

    activeSource = index;
    viewingPrint = false;
    trimIn = 0;
    trimOut = slot.numSamples;
    tailStart = -1;
    swellDirty = true;
    publishVaultStateCopy();
    slotsChanged = true;
    return file.getFullPathName();
}

//==============================================================================
juce::String TesselProcessor::writeWavFile (const juce::AudioBuffer<float>& audio, int numSamples, double audioRate,
                                            const juce::File& folder, const juce::String& baseName)
{
    const double rate = audioRate > 0.0 ? audioRate : sampleRate.load();
    const auto written = tessel::writeStereoWav24 (audio, numSamples, rate, folder, baseName);
    return written == juce::File() ? juce::String() : written.getFullPathName();
}

juce::String TesselProcessor::exportSlotToWav (int index, bool isPrint, const juce::File& folder)
{
    if (! isSlotIndex (index))
        return {};

    // prepareToPlay may replace a slot's audio at any time: write from a copy
    // taken under the lock, so the file write itself never blocks a render.
    juce::AudioBuffer<float> audio;
    int numSamples = 0;
    double rate = 0.0;
    juce::String baseName;
    {
        const std::lock_guard<std::mutex> lock (slotMutex);
        const auto& slot = (isPrint ? printSlots : sourceSlots)[(size_t) index];
        if (slot.numSamples <= 0 || slot.audio.getNumChannels() < 1)
            return {};
        numSamples = juce::jmin (slot.numSamples, slot.audio.getNumSamples());
        audio.makeCopyOf (slot.audio);
        rate = slot.sampleRate;
        baseName = tessel::naming::slotExportBaseName (isPrint, index, slot.name);
    }
    return writeWavFile (audio, numSamples, rate, folder, baseName);
}

//==============================================================================
TesselProcessor::PrintResult TesselProcessor::renderSwellToFileInternal (const juce::File& folder,
                                                                         const juce::String& baseName,
                                                                         bool storeInPrintSlot)
{
    if (! swellReady.load() && ! buildSwellNow())
        return {};

    // Both steps take slotMutex themselves; filtering and writing run on this
    // local copy without it.
    juce::AudioBuffer<float> rendered;
    const int renderedLength = renderPlaybackBuffer (rendered);
    const int n = juce::jmin (renderedLength, rendered.getNumSamples());
    if (n <= 0 || rendered.getNumChannels() < 1)
        return {};

    const double rate = sampleRate.load();
    applyStaticOutputFilters (rendered.getArrayOfWritePointers(), juce::jmin (2, rendered.getNumChannels()), n,
                              outHpf.load(), outLpf.load(), rate);

    const auto path = writeWavFile (rendered, n, rate, folder, juce::File::createLegalFileName (baseName));
    if (path.isEmpty())
        return {};
    writeSidecarMetadata (juce::File (path), n, true);

    PrintResult result;
    result.path = path;
    if (! storeInPrintSlot)
        return result;

    juce::AudioBuffer<float> stereo (2, n);
    const int channels = rendered.getNumChannels();
    stereo.copyFrom (0, 0, rendered, 0, 0, n);
    stereo.copyFrom (1, 0, rendered, juce::jmin (1, channels - 1), 0, n);
    const auto name = makePrintSlotName();

    const std::lock_guard<std::mutex> lock (slotMutex);
    const int index = choosePrintSlot (printSlots, activePrint.load());
    auto& slot = printSlots[(size_t) index];
    // All eight in use: the active print is replaced (its file stays on
    // disk), and the result says so, so the user can be told.
    result.slot = index;
    result.replacedEarlierPrint = slot.isInUse();
    slot.audio = std::move (stereo);
    slot.numSamples = n;
    slot.status = SlotStatus::print;
    slot.sampleRate = rate;
    slot.routing = juce::jlimit (0, 5, tailType.load());
    slot.filePath = path;
    slot.fileStart = 0;
    slot.fileLength = 0;
    slot.name = name;
    lastPrintedSlot = index;
    publishVaultStateCopy();
    slotsChanged = true;
    return result;
}

juce::String TesselProcessor::renderSwellToFile (const juce::File& folder, const juce::String& baseName,
                                                 bool storeInPrintSlot)
{
    return renderSwellToFileInternal (folder, baseName, storeInPrintSlot).path;
}

TesselProcessor::PrintResult TesselProcessor::printSwellToSlot()
{
    return renderSwellToFileInternal (tessel::getCapturesFolder(), makeSwellFileName(), true);
}

juce::String TesselProcessor::exportSwellToCaptures()
{
    return renderSwellToFile (tessel::getCapturesFolder(), makeSwellFileName(), false);
}

juce::String TesselProcessor::exportSwellToLibrary()
{
    return renderSwellToFile (tessel::getLibraryFolder(), makeSwellFileName(), false);
}

//==============================================================================
int TesselProcessor::choosePrintSlot (const std::array<SlotRecord, 8>& bank, int activePrintIndex)
{
    for (int i = 0; i < 8; ++i)
        if (! bank[(size_t) i].isInUse())
            return i;
    return clampedSlotIndex (activePrintIndex);
}

juce::String TesselProcessor::presetNameForFiles() const
{
    const int preset = currentPreset.load();
    return preset < 0 ? juce::String ("Swell") : getPresetName (preset);
}

juce::String TesselProcessor::makeSwellFileName() const
{
    return tessel::naming::swellFileBaseName (presetNameForFiles(), swellLengthBars.load());
}

juce::String TesselProcessor::makePrintSlotName() const
{
    return tessel::naming::printSlotName (presetNameForFiles(), swellLengthBars.load());
}

//==============================================================================
void TesselProcessor::writeSidecarMetadata (const juce::File& wavFile, int numSamples, bool isPrint)
{
    tessel::sidecar::Contents contents;
    contents.name = wavFile.getFileNameWithoutExtension();
    contents.created = juce::Time::getCurrentTime().toISO8601 (true);
    contents.sampleRate = sampleRate.load();
    contents.samples = numSamples;

    const auto& transport = captureTransport;
    contents.capture.mode = transport.capturedMode.load();
    contents.capture.bpm = transport.capturedBpm.load();
    contents.capture.numerator = transport.capturedNumerator.load();
    contents.capture.denominator = transport.capturedDenominator.load();
    contents.capture.ppqStart = transport.capturedStartPpq.load();
    contents.capture.ppqEnd = transport.capturedEndPpq.load();
    contents.capture.locatorLocked = transport.capturedLocatorLock.load();

    contents.trimIn = trimIn.load();
    contents.trimOut = trimOut.load();
    contents.tailStart = tailStart.load();
    contents.reverse = isPrint;
    contents.landAtSource = landAtSource.load();
    contents.pitchSemitones = pitchSemis.load();
    contents.tailType = tailType.load();
    contents.delayType = delayFlavor.load();
    contents.reverbType = reverbFlavor.load();
    for (int i = 0; i < kDelayKnobCount; ++i)
        contents.delayKnobs[i] = delayValues[(size_t) i].load();
    for (int i = 0; i < kReverbKnobCount; ++i)
        contents.reverbKnobs[i] = reverbValues[(size_t) i].load();

    tessel::sidecar::writeBeside (wavFile, tessel::sidecar::buildObject (contents));
}
