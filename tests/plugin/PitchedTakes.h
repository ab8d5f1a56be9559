#pragma once

// Sources told apart by their pitch, written as WAV files and measured back:
// for the tests that must know which source a written swell was made of.
#include "SwellTestKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace pitchedtakes
{
// Radians per sample: near 441 Hz and 2205 Hz at 44.1 kHz.
inline constexpr double lowTone = 0.0628, highTone = 0.314;

// A steady stereo sine at half scale.
inline juce::AudioBuffer<float> tone (int numSamples, double step)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (step * i));
    return audio;
}

// Writes tone (numSamples, step) as a 24-bit stereo WAV; false when it could not.
inline bool writeToneWav (const juce::File& file, int numSamples, double step, double rate = 44100.0)
{
    file.deleteFile();
    const auto audio = tone (numSamples, step);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
}

// A WAV file's audio; no channels when it cannot be read.
inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return audio;
}

// How many times more energy the first numSamples of the first channel hold
// at the high tone than at the low one.
inline double highOverLow (const juce::AudioBuffer<float>& audio, int numSamples)
{
    const int n = juce::jmin (numSamples, audio.getNumSamples());
    if (n < 1 || audio.getNumChannels() < 1)
        return 0.0;
    // At a rate of 1 a frequency is in cycles per sample.
    const auto energyAt = [&] (double step)
    { return swelltest::toneEnergy (audio.getReadPointer (0), n, step / juce::MathConstants<double>::twoPi, 1.0); };
    return energyAt (highTone) / juce::jmax (energyAt (lowTone), 1.0e-20);
}
} // namespace pitchedtakes
