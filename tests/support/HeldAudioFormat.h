#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// A decoder a test can stop in the middle of a file: files named *.held are WAV files, read by the
// framework's WAV reader, except that the first read reaching a chosen frame first says so and
// then waits until the test lets it go on (or until the thread reading it is told to end, or the
// gate's own test says the read is given up). With it a test sees what happens while a decode runs, in a set order rather than by timing. A gate can
// also make the file end there, as a damaged one does: the held read and every later one fail.
class HeldAudioFormat : public juce::AudioFormat
{
public:
    struct Gate
    {
        explicit Gate (juce::int64 frame, bool failAfterwards = false) : holdAtFrame (frame), fails (failAfterwards) {}

        const juce::int64 holdAtFrame;
        const bool fails;
        juce::WaitableEvent reached { true }, released { true };

        // Asked while the read waits, on the reading thread: a thread that serves more than one
        // reader is not told to end when one of them is given up.
        std::function<bool()> givenUp;
    };

    explicit HeldAudioFormat (std::shared_ptr<Gate> gate);

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override { return nullptr; }
    using juce::AudioFormat::createWriterFor;

private:
    std::shared_ptr<Gate> gate;
};
