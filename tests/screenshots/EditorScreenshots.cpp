// Writes pictures of the plug-in window for a look by eye: both pages at the
// design size and at the smallest and largest window sizes.
//
//   TesselEditorScreenshots [output folder]   (default: ./screenshots)
//
// The processor runs in a throw-away Music folder, so no user files are read.
#include "editor/TesselEditor.h"
#include "plugin/TemporaryMusicFolder.h"
#include "processor/TesselProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "screenshots");
    folder.createDirectory();

    TemporaryMusicFolder music ("tessel-screenshots");
    TesselProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    TesselEditor editor (processor);

    const struct
    {
        int width, height;
    } sizes[] { { 1320, 752 }, { 660, 376 }, { 2640, 1504 } };

    int failures = 0;
    for (const auto page : { 0, 1 })
    {
        editor.showPage (page);
        for (const auto size : sizes)
        {
            editor.setSize (size.width, size.height);
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (juce::String (page == 0 ? "front" : "vault") + "-"
                                                   + juce::String (size.width) + "x" + juce::String (size.height)
                                                   + ".png");
            if (writePng (image, file))
                std::cout << "wrote " << file.getFullPathName() << "\n";
            else
                ++failures;
        }
    }
    // The section tags at every size: the reverb silenced by a blended delay
    // (NO BLEND), the delay chosen but not blended in (NO BLEND on the delay),
    // and both sections off. Set as the host would, and shown by a refresh tick.
    editor.showPage (0);
    const struct
    {
        const char* name;
        int delayFlavour, reverbFlavour;
        float delayBlend, reverbBlend;
    } tagStates[] { { "front-reverb-no-blend", 3, 2, 0.6f, 0.0f },
                    { "front-delay-no-blend", 2, 1, 0.0f, 1.0f },
                    { "front-both-off", 0, 0, 0.5f, 1.0f } };
    for (const auto& state : tagStates)
    {
        processor.setParameterById ("delay_flavor", (float) state.delayFlavour);
        processor.setParameterById ("reverb_flavor", (float) state.reverbFlavour);
        processor.setParameterById ("delay_blend", state.delayBlend);
        processor.setParameterById ("reverb_blend", state.reverbBlend);
        editor.timerCallback();
        for (const auto size : sizes)
        {
            editor.setSize (size.width, size.height);
            const auto file = folder.getChildFile (juce::String (state.name) + "-" + juce::String (size.width) + "x"
                                                   + juce::String (size.height) + ".png");
            if (writePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), file))
                std::cout << "wrote " << file.getFullPathName() << "\n";
            else
                ++failures;
        }
    }

    // A source of the given length in slot 0, the whole of it chosen, and a
    // one-bar swell made from it, as the window shows them after a refresh.
    const auto loadSourceWithSwell = [&] (double seconds, const char* name)
    {
        const int length = (int) (seconds * processor.sampleRate.load());
        {
            std::lock_guard<std::mutex> lock (processor.slotMutex);
            auto& slot = processor.sourceSlots[0];
            slot.audio.setSize (2, length);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    slot.audio.setSample (c, i, 0.6f * std::sin (0.002f * (float) i) * std::exp (-4.0f * (float) i / (float) length));
            slot.numSamples = length;
            slot.sampleRate = processor.sampleRate.load();
            slot.status = SlotStatus::loadedSource;
            slot.name = name;
            processor.activeSource = 0;
            processor.trimIn = 0;
            processor.trimOut = length;
            processor.tailStart = -1;
        }
        processor.swellLengthBars = 1.0f;
        processor.buildSwellNow();
        editor.refreshSlotList();
        editor.refreshWaveform();
        editor.refreshSwellView();
        editor.timerCallback();
    };
    const auto writeAtEverySize = [&] (const juce::String& name)
    {
        for (const auto size : sizes)
        {
            editor.setSize (size.width, size.height);
            const auto file = folder.getChildFile (name + "-" + juce::String (size.width) + "x"
                                                   + juce::String (size.height) + ".png");
            if (writePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), file))
                std::cout << "wrote " << file.getFullPathName() << "\n";
            else
                ++failures;
        }
    };

    // The evidence scope after a short source and after the longest there is:
    // each heading over its own lane, however narrow the swell's lanes become.
    editor.showPage (0);
    loadSourceWithSwell (1.5, "Short Hit");
    writeAtEverySize ("front-with-short-swell");
    loadSourceWithSwell (60.0, "Long Take");
    writeAtEverySize ("front-with-long-swell");

    // The vault page holding the longest source there is (its tail badge reads
    // 60000 ms, its markers sit on the lane's edges) and a swell made from it.
    editor.showPage (1);
    editor.timerCallback();
    writeAtEverySize ("vault-with-swell");

    // The longest report the window writes, on both pages at the design size
    // and the smallest: it must read whole.
    editor.statusLine.setText ("Swell created - not played while the host is playing. Print / Export / Drag to use it.",
                               juce::dontSendNotification);
    for (const auto page : { 1, 0 })
    {
        editor.showPage (page);
        for (const auto size : { sizes[0], sizes[1] })
        {
            editor.setSize (size.width, size.height);
            const auto file = folder.getChildFile (juce::String (page == 0 ? "front" : "vault") + "-long-status-"
                                                   + juce::String (size.width) + "x" + juce::String (size.height)
                                                   + ".png");
            if (writePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), file))
                std::cout << "wrote " << file.getFullPathName() << "\n";
            else
                ++failures;
        }
    }

    return failures == 0 ? 0 : 1;
}
