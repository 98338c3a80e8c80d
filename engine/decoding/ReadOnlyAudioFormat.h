#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// What the library decoders' formats share: they only read, any rate, any depth, mono or stereo.
class ReadOnlyAudioFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;

    // There is no writer: null.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;

protected:
    // A Reader (constructed from the stream, answering isOpen) when it opens the stream, else
    // null with the stream deleted or handed back as the caller asked.
    template <typename Reader>
    static juce::AudioFormatReader* openReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
    {
        auto reader = std::make_unique<Reader> (sourceStream);

        if (reader->isOpen())
            return reader.release();

        if (! deleteStreamIfOpeningFails)
            reader->releaseStream();

        return nullptr;
    }
};
