/*
 * Makes audio fixtures: buffers are synthesised in memory, then written either by a JUCE format
 * writer or by the command-line tools lame and sox. The tool routes first write a temporary 16-bit
 * WAV beside the target, convert it and delete it. Long files go through one writer in ten-second
 * pieces. Failures come back as false, a null pointer or an empty vector, so callers have to check
 * the result.
 */
#include "support/AudioTestFiles.h"

#include <cmath>
#include <functional>
#include <iostream>

namespace AudioTestFiles
{
    namespace
    {
        // The extension is lowercased first, so ".WAV" works too. An unknown one, ".mp3" included,
        // gives null, which callers must test for.
        std::unique_ptr<juce::AudioFormat> makeFormatFor (const juce::File& file)
        {
            const auto extension = file.getFileExtension().toLowerCase();

            if (extension == ".wav")                          return std::make_unique<juce::WavAudioFormat>();
            if (extension == ".aif" || extension == ".aiff")  return std::make_unique<juce::AiffAudioFormat>();
            if (extension == ".flac")                         return std::make_unique<juce::FlacAudioFormat>();
            if (extension == ".ogg")                          return std::make_unique<juce::OggVorbisAudioFormat>();

            return {};
        }

        std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format, const juce::File& file,
                                                               double sampleRate, int numChannels, int bitsPerSample)
        {
            // JUCE opens an existing file for appending, so without this the new audio would land
            // behind the old bytes.
            file.deleteFile();
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

            if (stream == nullptr)
                return {};

            // Ogg-Vorbis takes no bit depth; its middle quality keeps a pure tone's pitch intact.
            const auto qualities = format.getQualityOptions();
            // This is an index into the format's own list: eleven options would give index 5.
            // Formats without options get 0.
            const auto quality = qualities.isEmpty() ? 0 : qualities.size() / 2;

            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, quality));

            // createWriterFor takes over the stream only when it succeeds. On failure the stream
            // stays with the unique_ptr, which closes it; releasing it before this test would leak
            // it.
            if (writer != nullptr)
                stream.release(); // the writer owns it now

            return writer;
        }

        bool writeWithFormat (juce::AudioFormat& format, const juce::File& file,
                              const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
        {
            // The writer is destroyed on return, which completes and closes the file, so a caller
            // can hand it to another program at once.
            const auto writer = createWriter (format, file, sampleRate, audio.getNumChannels(), bitsPerSample);
            return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        // Runs a command-line tool to completion; false (and why on stderr) when it fails.
        bool runTool (const juce::StringArray& command)
        {
            juce::ChildProcess tool;
            const auto started = tool.start (command);
            // Reading the output to its end waits for the tool and keeps it from blocking on a
            // full pipe; only then is the exit code asked for.
            const auto output = started ? tool.readAllProcessOutput() : juce::String();

            if (started && tool.getExitCode() == 0)
                return true;

            std::cerr << command.joinIntoString (" ") << " failed: "
                      << (started ? output : juce::String ("not started (is it installed?)")) << std::endl;
            return false;
        }

        // Writes audio to a WAV beside file, runs the tool that makes file from it, and removes it.
        bool convertFromWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                             const std::function<juce::StringArray (const juce::String& wavPath)>& command)
        {
            // The extension is replaced, so tone.mp3 gives tone.source.wav. A .wav target gets a
            // different name as well, so the tool never reads the file it is writing. Fixtures
            // that differ only in extension share this name and must not be made at the same time.
            const auto wavFile = file.withFileExtension (".source.wav");
            juce::WavAudioFormat wav;

            if (! writeWithFormat (wav, wavFile, audio, sampleRate, 16))
                return false;

            // With any earlier target gone, the existence check after the run proves that this run
            // made the file.
            file.deleteFile();
            const auto converted = runTool (command (wavFile.getFullPathName())) && file.existsAsFile();
            wavFile.deleteFile();
            return converted;
        }
    }

    juce::AudioBuffer<float> makeSines (const std::vector<double>& channelFrequencies,
                                        int numSamples, double sampleRate, float amplitude)
    {
        juce::AudioBuffer<float> audio ((int) channelFrequencies.size(), numSamples);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            // Phase advance per sample in radians: 1000 Hz at 48000 gives about 0.131. Multiplying
            // it by the index, instead of adding it up, keeps rounding errors from accumulating
            // over long buffers.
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
        // The fixed seed makes the noise repeatable. Channels draw from it in turn, sample by
        // sample, so they differ from each other, and another channel count changes the values.
        juce::Random random (9);

        for (int i = 0; i < numSamples; ++i)
        {
            // The swell runs between 0.05 and 0.85, with its first peak at 0.75 seconds, so
            // samples stay inside full scale.
            const auto swell = 0.45 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * i / (3.0 * sampleRate));

            for (int channel = 0; channel < numChannels; ++channel)
                audio.setSample (channel, i, (float) swell * (random.nextFloat() * 2.0f - 1.0f));
        }

        return audio;
    }

    bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
    {
        // MP3 has to branch off before the format lookup, which knows no writer for it.
        // bitsPerSample has no effect on this route.
        if (file.hasFileExtension (".mp3"))
            return writeWithLame (file, audio, sampleRate, { "-b", "192" });

        if (auto format = makeFormatFor (file))
            return writeWithFormat (*format, file, audio, sampleRate, bitsPerSample);

        std::cerr << "no writer for " << file.getFullPathName() << std::endl;
        return false;
    }

    bool writeInPieces (const juce::File& file, int numChannels, juce::int64 numSamples, double sampleRate,
                        const std::function<void (juce::AudioBuffer<float>& piece, juce::int64 start)>& fill)
    {
        if (file.hasFileExtension (".mp3"))
        {
            const auto wavFile = file.withFileExtension (".source.wav");
            // The inner call gets a .wav name, so it goes no deeper than one level. Its writer is
            // gone when it returns, so lame reads a finished file, and lame is skipped if the WAV
            // failed.
            const auto made = writeInPieces (wavFile, numChannels, numSamples, sampleRate, fill)
                           && runTool ({ "lame", "--quiet", "-b", "192", wavFile.getFullPathName(), file.getFullPathName() });
            wavFile.deleteFile();
            return made && file.existsAsFile();
        }

        const auto format = makeFormatFor (file);
        const auto writer = format != nullptr ? createWriter (*format, file, sampleRate, numChannels, 16) : nullptr;

        if (writer == nullptr)
            return false;

        // Ten seconds of frames, for example 441000 at 44100 Hz.
        juce::AudioBuffer<float> piece (numChannels, (int) sampleRate * 10);

        for (juce::int64 start = 0; start < numSamples; start += piece.getNumSamples())
        {
            const auto count = (int) juce::jmin<juce::int64> (piece.getNumSamples(), numSamples - start);
            // Shortens the buffer for the last piece: 25 seconds at 44100 Hz come as 441000,
            // 441000 and 220500 frames, and the loop then steps exactly to the end. The buffer is
            // not cleared between pieces, so fill must write every sample of every channel.
            piece.setSize (numChannels, count, true, false, true);
            fill (piece, start);

            if (! writer->writeFromAudioSampleBuffer (piece, 0, count))
                return false;
        }

        return true;
    }

    bool writeLongSweep (const juce::File& file, juce::int64 numSamples, double sampleRate)
    {
        const auto minute = (juce::int64) (60.0 * sampleRate);

        return writeInPieces (file, 2, numSamples, sampleRate, [minute] (juce::AudioBuffer<float>& piece, juce::int64 start)
        {
            for (int i = 0; i < piece.getNumSamples(); ++i)
            {
                // Working from the position in the file, not in the piece, keeps the wave
                // continuous across pieces. The phase advances 0.01 radians a frame in the first
                // minute, 0.02 in the second, and so on. It restarts every 4800 frames, which
                // keeps the float argument small however long the file is.
                const auto frame = start + i;
                const auto value = 0.5f * std::sin ((float) (frame % 4800) * 0.01f * (float) (1 + frame / minute));
                piece.setSample (0, i, value);
                piece.setSample (1, i, -value);
            }
        });
    }

    bool writeWithSox (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                       const juce::StringArray& outputOptions)
    {
        return convertFromWav (file, audio, sampleRate, [&] (const juce::String& wavPath)
        {
            // For the mu-law example the command becomes sox, the WAV's path, -e, u-law, target
            // path; sox applies options to the file name that follows them.
            juce::StringArray command { "sox", wavPath };
            command.addArray (outputOptions);
            command.add (file.getFullPathName());
            return command;
        });
    }

    bool writeWithLame (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                        const juce::StringArray& encoderOptions)
    {
        return convertFromWav (file, audio, sampleRate, [&] (const juce::String& wavPath)
        {
            juce::StringArray command { "lame", "--quiet" };
            command.addArray (encoderOptions);
            command.add (wavPath);
            command.add (file.getFullPathName());
            return command;
        });
    }

    bool decodeWithLame (const juce::File& mp3, const juce::File& wav)
    {
        return runTool ({ "lame", "--quiet", "--decode", mp3.getFullPathName(), wav.getFullPathName() });
    }

    std::vector<float> firstChannelDecodedBySox (const juce::File& file)
    {
        const auto raw = file.withFileExtension (".sox-decoded.raw");

        // Raw output has no header to skip. It is asked for as 32-bit little-endian floats so the
        // bytes can be copied straight into the vector, and "remix 1" keeps only the first
        // channel.
        if (! runTool ({ "sox", file.getFullPathName(), "-t", "raw", "-e", "floating-point", "-b", "32", "-L",
                         raw.getFullPathName(), "remix", "1" }))
            return {};

        juce::MemoryBlock bytes;
        raw.loadFileAsData (bytes);
        raw.deleteFile();

        // Four bytes make a sample, so 4000 bytes give 1000. The vector is sized before the copy
        // because copyTo writes into existing storage.
        std::vector<float> samples (bytes.getSize() / sizeof (float));
        bytes.copyTo (samples.data(), 0, samples.size() * sizeof (float));
        return samples;
    }
}
