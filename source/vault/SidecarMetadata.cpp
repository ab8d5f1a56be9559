#include "SidecarMetadata.h"

#include "FileNaming.h"

namespace tessel::sidecar
{
namespace
{
constexpr const char* captureModeIds[] = { "manual", "1_bar", "2_bars", "4_bars", "daw_locators", "next_cycle" };
constexpr const char* tailTypeIds[] = { "reverb_swell", "delay_swell", "delay_reverb_swell",
                                        "reverb_delay_swell", "parallel_swell", "post_color" };

juce::var engineObject (const std::string& model, const EngineParameterSpecList& knobList, const float* values)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("model", juce::String (model));
    for (size_t i = 0; i < knobList.size(); ++i)
        if (! knobList[i].name.empty())
            object->setProperty (juce::String (knobList[i].name).toLowerCase(), (double) values[i]);
    return juce::var (object.release());
}
} // namespace

juce::var buildObject (const Contents& c)
{
    auto capture = std::make_unique<juce::DynamicObject>();
    capture->setProperty ("mode", captureModeIds[juce::jlimit (0, 5, c.capture.mode)]);
    capture->setProperty ("bpm", c.capture.bpm);
    capture->setProperty ("timeSig", juce::Array<juce::var> { c.capture.numerator, c.capture.denominator });
    capture->setProperty ("ppqStart", c.capture.ppqStart);
    capture->setProperty ("ppqEnd", c.capture.ppqEnd);
    capture->setProperty ("locatorLocked", c.capture.locatorLocked);

    auto edit = std::make_unique<juce::DynamicObject>();
    edit->setProperty ("trimIn", c.trimIn);
    edit->setProperty ("trimOut", c.trimOut);
    edit->setProperty ("tailStart", c.tailStart);
    edit->setProperty ("reverse", c.reverse);
    edit->setProperty ("landAtSource", c.landAtSource);
    edit->setProperty ("pitchSemitones", c.pitchSemitones);
    edit->setProperty ("routing", tailTypeIds[juce::jlimit (0, 5, c.tailType)]);

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("name", c.name);
    root->setProperty ("created", c.created);
    root->setProperty ("sampleRate", c.sampleRate);
    root->setProperty ("samples", c.samples);
    root->setProperty ("seconds", c.sampleRate > 0.0 ? (double) c.samples / c.sampleRate : 0.0);
    root->setProperty ("capture", juce::var (capture.release()));
    root->setProperty ("edit", juce::var (edit.release()));

    if (c.delayType != 0 || c.reverbType != 0)
    {
        auto fx = std::make_unique<juce::DynamicObject>();
        if (c.delayType != 0)
            fx->setProperty ("delay", engineObject (getDelayTypeId (c.delayType), getDelayParameterSpecs (c.delayType),
                                                    c.delayKnobs.data()));
        if (c.reverbType != 0)
            fx->setProperty ("reverb", engineObject (getReverbTypeId (c.reverbType),
                                                     getReverbParameterSpecs (c.reverbType), c.reverbKnobs.data()));
        root->setProperty ("fx", juce::var (fx.release()));
    }
    return juce::var (root.release());
}

bool writeBeside (const juce::File& wavFile, const juce::var& object)
{
    if (wavFile == juce::File())
        return false;
    // replaceWithText goes through a temporary file, so a failed write never
    // leaves half a file under the real name.
    return naming::sidecarFileFor (wavFile).replaceWithText (juce::JSON::toString (object, false, 15));
}
} // namespace tessel::sidecar
