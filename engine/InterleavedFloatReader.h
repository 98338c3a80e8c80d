#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The part every library decoder's reader shares: the library hands out interleaved floats, a
// block at a time, from a position it seeks to. Reads are honest about the end of the data: when
// the library runs out before lengthInSamples (a header that claimed more than the file holds),
// lengthInSamples is lowered to where the data really ended, and the rest of the request is zeros.
class InterleavedFloatReader : public juce::AudioFormatReader
{
public:
    InterleavedFloatReader (juce::InputStream* source, const juce::String& name);

    // Hands the stream back to its caller: used when opening failed and the caller keeps it.
    void releaseStream() noexcept { input = nullptr; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) final;

    // Moves stream as lseek would (whence SEEK_SET, SEEK_CUR or SEEK_END): the new position, or -1
    // when it cannot go there. For the libraries' I/O callbacks.
    static juce::int64 seekStream (juce::InputStream& stream, juce::int64 offset, int whence);

protected:
    // The stream, buffered: decoders read a few bytes at a time and seek back and forth while
    // they look for headers, and each read of a file stream is a system call.
    juce::BufferedInputStream bufferedInput;

    // Called once the library has opened the stream: the format as it will be read.
    void setFormat (double rate, int channels, juce::int64 length);

    // Moves the library to frame; false when it cannot go there.
    virtual bool seekTo (juce::int64 frame) = 0;

    // Decodes up to numFrames frames into destination (numChannels floats a frame); returns how
    // many it gave, 0 at the end of the data or on an error.
    virtual int readInterleaved (float* destination, int numFrames) = 0;

private:
    static constexpr int framesPerPass = 4096;

    juce::int64 position = 0;
    bool positionKnown = true;
    juce::HeapBlock<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (InterleavedFloatReader)
};
