#include "support/AudioTestFiles.h"

#include <cmath>
#include <iostream>

namespace AudioTestFiles
{
    namespace
    {
        std::unique_ptr<juce::AudioFormat> makeFormatFor (const juce::File& file)
        {
            const auto extension = file.getFileExtension().toLowerCase();

            if (extension == ".wav")                          return std::make_unique<juce::WavAudioFormat>();
            if (extension == ".aif" || extension == ".aiff")  return std::make_unique<juce::AiffAudioFormat>();
            if (extension == ".flac")                         return std::make_unique<juce::FlacAudioFormat>();
            if (extension == ".ogg")                          return std::make_unique<juce::OggVorbisAudioFormat>();

            return {};
        }

        bool writeWithFormat (juce::AudioFormat& format, const juce::File& file,
                              const juce::AudioBuffer<float>& audio, double sampleRate)
        {
            file.deleteFile();
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

            if (stream == nullptr)
                return false;

            // Ogg-Vorbis takes no bit depth; its middle quality keeps a pure tone's pitch intact.
            const auto qualities = format.getQualityOptions();
            const auto quality = qualities.isEmpty() ? 0 : qualities.size() / 2;

            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                        16, {}, quality));

            if (writer == nullptr)
                return false;

            stream.release(); // the writer owns it now
            return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        bool encodeMp3 (const juce::File& mp3File, const juce::AudioBuffer<float>& audio, double sampleRate)
        {
            const auto wavFile = mp3File.withFileExtension (".lame-input.wav");
            juce::WavAudioFormat wav;

            if (! writeWithFormat (wav, wavFile, audio, sampleRate))
                return false;

            mp3File.deleteFile();
            juce::ChildProcess lame;
            const auto started = lame.start (juce::StringArray { "lame", "--quiet", "-b", "192",
                                                                 wavFile.getFullPathName(),
                                                                 mp3File.getFullPathName() });
            const auto output = started ? lame.readAllProcessOutput() : juce::String();
            wavFile.deleteFile();

            if (! started || lame.getExitCode() != 0 || ! mp3File.existsAsFile())
            {
                std::cerr << "lame could not encode " << mp3File.getFullPathName() << ": "
                          << (started ? output : juce::String ("not started (is it installed?)")) << std::endl;
                return false;
            }

            return true;
        }
    }

    juce::AudioBuffer<float> makeSines (const std::vector<double>& channelFrequencies,
                                        int numSamples, double sampleRate, float amplitude)
    {
        juce::AudioBuffer<float> audio ((int) channelFrequencies.size(), numSamples);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto step = juce::MathConstants<double>::twoPi * channelFrequencies[(size_t) channel] / sampleRate;
            auto* samples = audio.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
                samples[i] = amplitude * (float) std::sin (step * i);
        }

        return audio;
    }

    juce::AudioBuffer<float> makeDense (int numChannels, int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        juce::Random random (9);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto swell = 0.45 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * i / (3.0 * sampleRate));

            for (int channel = 0; channel < numChannels; ++channel)
                audio.setSample (channel, i, (float) swell * (random.nextFloat() * 2.0f - 1.0f));
        }

        return audio;
    }

    bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        if (file.hasFileExtension (".mp3"))
            return encodeMp3 (file, audio, sampleRate);

        if (auto format = makeFormatFor (file))
            return writeWithFormat (*format, file, audio, sampleRate);

        std::cerr << "no writer for " << file.getFullPathName() << std::endl;
        return false;
    }
}
