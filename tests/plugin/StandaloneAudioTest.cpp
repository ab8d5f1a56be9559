#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

// The Standalone's device manager offers JACK beside ALSA, so a studio machine
// running JACK (or PipeWire's JACK) gets a device without an ALSA card.
TEST (StandaloneAudio, OffersJackBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ").toStdString();
}
