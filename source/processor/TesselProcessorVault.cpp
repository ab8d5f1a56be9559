#include "TesselProcessor.h"

#include "FilterStage.h"
#include "SwellShaping.h"
#include "readers/AudioFileLoader.h"
#include "vault/FileNaming.h"
#include "readers/SlotResampler.h"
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
    releaseHeldRegion();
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
    noteSlotStored (false, index);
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
    noteSlotStored (true, index);
    if (index == activePrint.load() && viewingPrint.load())
    {
        // The swell was this print: it goes with it (a changed setting would
        // not bring it back; a new render from the source will).
        viewingPrint = false;
        swellReady = false;
        swellDirty = true;
        ++swellSerial;
        swellChanged = true;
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

void TesselProcessor::noteSlotStored (bool isPrint, int index, bool audioChanged) noexcept
{
    if (! isSlotIndex (index))
        return;
    const auto generation = ++slotStoreCounter;
    slotGenerations[(size_t) ((isPrint ? 8 : 0) + index)] = generation;
    if (audioChanged)
        slotAudioGenerations[(size_t) ((isPrint ? 8 : 0) + index)] = generation;
}

juce::uint64 TesselProcessor::getSlotGeneration (bool isPrint, int index) const noexcept
{
    return isSlotIndex (index) ? slotGenerations[(size_t) ((isPrint ? 8 : 0) + index)].load() : 0;
}

juce::uint64 TesselProcessor::getSlotAudioGeneration (bool isPrint, int index) const noexcept
{
    return isSlotIndex (index) ? slotAudioGenerations[(size_t) ((isPrint ? 8 : 0) + index)].load() : 0;
}

//==============================================================================
bool TesselProcessor::SwellOrigin::operator== (const SwellOrigin& other) const noexcept
{
    return viewedPrint == other.viewedPrint && slot == other.slot && audio == other.audio && trimIn == other.trimIn
           && trimOut == other.trimOut;
}

TesselProcessor::SwellOrigin TesselProcessor::currentSwellOrigin() const noexcept
{
    SwellOrigin origin;
    origin.viewedPrint = viewingPrint.load();
    origin.slot = origin.viewedPrint ? activePrint.load() : activeSource.load();
    origin.audio = getSlotAudioGeneration (origin.viewedPrint, origin.slot);
    if (! origin.viewedPrint)
    {
        origin.trimIn = trimIn.load();
        origin.trimOut = trimOut.load();
    }
    return origin;
}

TesselProcessor::SwellStanding TesselProcessor::swellStanding() const noexcept
{
    if (! swellReady.load())
        return SwellStanding::none;
    if (swellOrigin != currentSwellOrigin())
        return SwellStanding::otherSelection;
    if (swellHostSession != hostSessionGeneration.load())
        return SwellStanding::otherSession;
    if (swellSettingsSession != sessionGeneration.load())
        return SwellStanding::otherPreset;
    return SwellStanding::current;
}

bool TesselProcessor::swellStillCurrent (const SwellOrigin& origin, juce::uint64 hostSession,
                                         juce::uint64 settingsSession) const noexcept
{
    return origin == currentSwellOrigin() && hostSession == hostSessionGeneration.load()
           && settingsSession == sessionGeneration.load();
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
    noteSlotStored (isPrint, index, false); // the name is part of an exported file's name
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
    // A capture started before a host restore belongs to the session that
    // restore replaced: it is not stored over the restored vault.
    if (! captureTransport.isCaptureOfThisSession())
    {
        CaptureStoreResult ended;
        ended.endedByRestore = true;
        return ended;
    }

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
    slot.fileFacts = slot.filePath.isNotEmpty() ? FileFacts { rate, 2, n } : FileFacts {};
    noteSlotStored (false, index);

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
                                       DecodedAudio& decoded, juce::String* failureReason, bool* cutAtLimit,
                                       const std::atomic<bool>* cancel)
{
    decoded.rate = sampleRate.load();
    ++audioFilesDecoded;
    auto limits = decodeLimits;
    limits.cancel = cancel != nullptr ? cancel : &closing;
    const auto report = tessel::AudioFileLoader::load (file, start, len, decoded.rate, decoded.audio, decoded.numSamples,
                                                       limits);
    lastDecodeStop = report.stop;
    if (! report.loaded && failureReason != nullptr)
        *failureReason = report.describeFailureOfFile();
    if (cutAtLimit != nullptr)
        *cutAtLimit = report.loaded && report.cutAtLimit;
    decoded.facts = { report.fileRate, report.fileChannels, report.fileFrames };
    decoded.earlyEnd = report.describeEarlyEnd();
    return report.loaded;
}

void TesselProcessor::convertDecodedToRate (DecodedAudio& decoded, double rate)
{
    if (std::abs (decoded.rate - rate) > 1.0 && decoded.rate > 0.0 && decoded.numSamples > 0)
    {
        const int length = tessel::resampling::resampledSlotLength (decoded.numSamples, decoded.rate, rate);
        decoded.audio = tessel::resampling::resampleToStereo (decoded.audio, decoded.numSamples, decoded.rate, rate, length);
        decoded.numSamples = length;
    }
    decoded.rate = rate;
}

std::unique_lock<std::mutex> TesselProcessor::lockSlotsAtCurrentRate (const std::function<bool (double)>& convert)
{
    for (;;)
    {
        // A prepare changes the rate only under slotMutex: under the lock the
        // rate read here either still holds, or the conversion runs again.
        const double rate = sampleRate.load();
        if (! convert (rate))
            return {};
        std::unique_lock<std::mutex> lock (slotMutex);
        if (sampleRate.load() == rate)
            return lock;
    }
}

void TesselProcessor::storeDecodedAudio (SlotRecord& slot, DecodedAudio&& decoded, const juce::File& file,
                                         juce::int64 start, juce::int64 len)
{
    // Callers convert before they lock (lockSlotsAtCurrentRate); this only
    // catches a caller that did not.
    const double rate = sampleRate.load();
    convertDecodedToRate (decoded, rate);
    slot.audio = std::move (decoded.audio);
    slot.numSamples = decoded.numSamples;
    slot.sampleRate = rate;
    slot.filePath = file.getFullPathName();
    slot.fileStart = start;
    slot.fileLength = len;
    slot.fileFacts = decoded.facts;
}

juce::String TesselProcessor::loadSourceFile (int index, const juce::File& file, juce::int64 start, juce::int64 len,
                                              juce::String* failureReason, bool* cutAtLimit, juce::String* endedEarly)
{
    if (! isSlotIndex (index))
        return {};

    // A session's vault not yet read back would replace the slots as soon as
    // it is: a file loaded now would be reported and then lost.
    auto refuseWhileRestoring = [this, failureReason, &file]
    {
        if (! isRestoringVault())
            return false;
        // Named like the loader's refusals: the file, then why.
        if (failureReason != nullptr)
            *failureReason = "\"" + file.getFileName() + "\": " + restoringRefusal;
        return true;
    };
    if (refuseWhileRestoring())
        return {};

    DecodedAudio decoded;
    if (! decodeAudioFile (file, start, len, decoded, failureReason, cutAtLimit))
        return {};
    if (endedEarly != nullptr)
        *endedEarly = decoded.earlyEnd;

    const auto lock = lockSlotsAtCurrentRate ([&decoded] (double rate)
    {
        convertDecodedToRate (decoded, rate);
        return true;
    });
    if (refuseWhileRestoring())
        return {};
    auto& slot = sourceSlots[(size_t) index];
    storeDecodedAudio (slot, std::move (decoded), file, start, len);
    noteSlotStored (false, index);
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

juce::String TesselProcessor::exportSlotToWav (int index, bool isPrint, const juce::File& folder,
                                              juce::uint64* writtenGeneration)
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
        if (writtenGeneration != nullptr)
            *writtenGeneration = getSlotGeneration (isPrint, index);
    }
    return writeWavFile (audio, numSamples, rate, folder, baseName);
}

//==============================================================================
TesselProcessor::PrintResult TesselProcessor::renderSwellToFileInternal (const juce::File& folder,
                                                                         const juce::String& baseName,
                                                                         bool storeInPrintSlot)
{
    using Refusal = PrintResult::Refusal;
    PrintResult result;
    auto refuse = [&result] (Refusal why)
    {
        result.refusal = why;
        return result;
    };

    // A vault waiting to be read back replaces the slots this would read and
    // store into: a file written now would be reported and then lost.
    if (isRestoringVault())
        return refuse (Refusal::vaultRestoring);

    // Both steps take slotMutex themselves; filtering and writing run on this
    // local copy without it. A prepare-to-play (or the plug-in closing) stops
    // them: what they made belongs to the rate and buffers that went.
    juce::AudioBuffer<float> rendered;
    SwellFileFacts facts;
    int renderedLength = 0;
    // A source, region or preset chosen while the swell was made empties the
    // lane again: the swell is made once more, a few times at most.
    constexpr int maxAttempts = 3;
    for (int attempt = 1;; ++attempt)
    {
        SwellStanding standing;
        {
            const std::lock_guard<std::mutex> lock (slotMutex);
            standing = swellStanding();
        }
        // A swell of the session that went is not this session's to write.
        if (standing == SwellStanding::otherSession)
            return refuse (Refusal::sessionReplaced);
        // No swell, or one of another source, region, print or preset: the
        // one of what is selected now is built first.
        if (standing != SwellStanding::current && ! buildSwellNow())
        {
            if (lastRenderStop.load() != RenderStop::none)
                return refuse (Refusal::hostPrepared);
            if (lastRenderSuperseded.load())
                return refuse (isRestoringVault() ? Refusal::vaultRestoring : Refusal::sessionReplaced);
            return refuse (lastSwellSilent.load() ? Refusal::silent : Refusal::noSwell);
        }

        renderedLength = renderPlaybackBuffer (rendered, &facts);
        if (facts.standing == SwellStanding::otherSession)
            return refuse (Refusal::sessionReplaced);
        if (facts.standing == SwellStanding::current || renderCancel.load())
            break;
        if (attempt == maxAttempts)
            return refuse (Refusal::sessionReplaced);
    }
    const int n = juce::jmin (renderedLength, rendered.getNumSamples());
    if (renderCancel.load() || facts.prepareGeneration != livePrepareGeneration.load())
        return refuse (Refusal::hostPrepared);
    if (n <= 0 || rendered.getNumChannels() < 1)
        return refuse (Refusal::noSwell);

    const double rate = facts.rate;
    if (! applyStaticOutputFilters (rendered.getArrayOfWritePointers(), juce::jmin (2, rendered.getNumChannels()), n,
                                    outHpf.load(), outLpf.load(), rate, &renderCancel))
        return refuse (Refusal::hostPrepared);

    // A file of silence is no print: the user is told instead.
    if (tessel::swell::isSilent (rendered, n))
        return refuse (Refusal::silent);

    const auto path = writeWavFile (rendered, n, rate, folder, juce::File::createLegalFileName (baseName));
    if (path.isEmpty())
        return refuse (Refusal::noSwell);
    writeSidecarMetadata (juce::File (path), n, true, facts.recipe);

    juce::AudioBuffer<float> stereo;
    if (storeInPrintSlot)
    {
        stereo.setSize (2, n);
        const int channels = rendered.getNumChannels();
        stereo.copyFrom (0, 0, rendered, 0, 0, n);
        stereo.copyFrom (1, 0, rendered, juce::jmin (1, channels - 1), 0, n);
    }
    const auto name = storeInPrintSlot ? makePrintSlotName() : juce::String();

    {
        // The session is looked at once more, in one step with the store
        // against a host load's generation bumps and vault restore: what a
        // replaced session made is neither stored nor reported.
        const std::lock_guard<std::mutex> lock (slotMutex);
        const std::lock_guard<std::mutex> sessionLock (sessionMutex);
        result.refusal = isRestoringVault()                                       ? Refusal::vaultRestoring
                         : facts.hostSession != hostSessionGeneration.load()           ? Refusal::sessionReplaced
                         : facts.prepareGeneration != livePrepareGeneration.load() ? Refusal::hostPrepared
                                                                                   : Refusal::none;
        if (result.refusal == Refusal::none)
        {
            result.path = path;
            result.swellKey = facts.key;
            if (storeInPrintSlot)
            {
                const int index = choosePrintSlot (printSlots, activePrint.load());
                auto& slot = printSlots[(size_t) index];
                // All eight in use: the active print is replaced (its file stays
                // on disk), and the result says so, so the user can be told.
                result.slot = index;
                result.replacedEarlierPrint = slot.isInUse();
                slot.audio = std::move (stereo);
                slot.numSamples = n;
                slot.status = SlotStatus::print;
                slot.sampleRate = rate;
                slot.routing = juce::jlimit (0, 5, facts.recipe.tailType); // the tail type it was rendered with
                slot.filePath = path;
                slot.fileStart = 0;
                slot.fileLength = 0;
                slot.fileFacts = { rate, 2, n }; // the WAV just written
                slot.name = name;
                slot.recipe = facts.recipe;
                slot.hasRecipe = true;
                noteSlotStored (true, index);
                lastPrintedSlot = index;
                publishVaultStateCopy();
                slotsChanged = true;
            }
        }
    }

    if (result.refusal != Refusal::none)
    {
        // Written for a session that is gone: nothing of it stays behind.
        const juce::File written (path);
        tessel::naming::sidecarFileFor (written).deleteFile();
        written.deleteFile();
    }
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
    return exportSwellTo (tessel::getCapturesFolder()).path;
}

juce::String TesselProcessor::exportSwellToLibrary()
{
    return exportSwellTo (tessel::getLibraryFolder()).path;
}

TesselProcessor::PrintResult TesselProcessor::exportSwellTo (const juce::File& folder)
{
    return renderSwellToFileInternal (folder, makeSwellFileName(), false);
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
tessel::sidecar::Recipe TesselProcessor::currentRecipe() const
{
    tessel::sidecar::Recipe recipe;
    recipe.trimIn = trimIn.load();
    recipe.trimOut = trimOut.load();
    recipe.tailStart = tailStart.load();
    recipe.landAtSource = landAtSource.load();
    recipe.pitchSemitones = pitchSemis.load();
    recipe.tailType = tailType.load();
    recipe.delayType = delayFlavor.load();
    recipe.reverbType = reverbFlavor.load();
    for (int i = 0; i < kDelayKnobCount; ++i)
        recipe.delayKnobs[i] = delayValues[(size_t) i].load();
    for (int i = 0; i < kReverbKnobCount; ++i)
        recipe.reverbKnobs[i] = reverbValues[(size_t) i].load();
    return recipe;
}

void TesselProcessor::writeSidecarMetadata (const juce::File& wavFile, int numSamples, bool isPrint)
{
    writeSidecarMetadata (wavFile, numSamples, isPrint, currentRecipe());
}

void TesselProcessor::writeSidecarMetadata (const juce::File& wavFile, int numSamples, bool isPrint,
                                            const tessel::sidecar::Recipe& recipe)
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

    contents.reverse = isPrint;
    contents.recipe = recipe;

    tessel::sidecar::writeBeside (wavFile, tessel::sidecar::buildObject (contents));
}
