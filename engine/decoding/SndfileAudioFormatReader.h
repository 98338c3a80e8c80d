#pragma once

#include "engine/decoding/InterleavedFloatReader.h"

#include <sndfile.h>

// Reads any file libsndfile opens, through the stream it is given (no path is opened again).
// libsndfile limits a container's length to the bytes present; a compressed stream that ends
// before its header's length ends the reader there too. MPEG streams are refused: they belong to
// the MP3 format, which refuses noise and removes the encoder's padding.
class SndfileAudioFormatReader : public InterleavedFloatReader
{
public:
    // Takes ownership of source, as every reader does; check isOpen before use.
    explicit SndfileAudioFormatReader (juce::InputStream* source);
    ~SndfileAudioFormatReader() override;

    bool isOpen() const noexcept { return file != nullptr; }

private:
    bool seekTo (juce::int64 frame) override;
    int readInterleaved (float* destination, int numFrames) override;

    // Runs a seek or read, under SndfileOpenLock when this file's codec writes libsndfile's
    // process-wide state as it decodes.
    template <typename Call>
    auto decode (Call&& call);

    SNDFILE* file = nullptr;
    bool decodingWritesSharedState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SndfileAudioFormatReader)
};
