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

    // The input as the libraries' I/O callbacks see it (they get the reader as their handle): its
    // length, measured once, and its position; a read of up to count bytes; a move as lseek would
    // make it (whence SEEK_SET, SEEK_CUR or SEEK_END: the new position, or -1 when it cannot go
    // there). A read at the end answers 0 at once: a damaged header can send a library reading
    // past the end tens of thousands of times, and each such read of a file would be a system call.
    juce::int64 getInputLength() const noexcept { return inputLength; }
    juce::int64 getInputPosition() { return bufferedInput.getPosition(); }
    juce::int64 readInput (void* destination, juce::int64 count);
    juce::int64 seekInput (juce::int64 offset, int whence);

    // How long the file is expected to be, for progress and for a view that fills in as it decodes.
    // lengthInSamples is the most the data can hold (it is lowered where the data really ends); a
    // library that knows the length only once it has walked the whole file gives an estimate here.
    juce::int64 getExpectedLength() const noexcept { return expectedLength; }

protected:
    // The stream, buffered: decoders read a few bytes at a time and seek back and forth while
    // they look for headers, and each read of a file stream is a system call.
    juce::BufferedInputStream bufferedInput;
    const juce::int64 inputLength;

    // Called once the library has opened the stream: the format as it will be read, the most
    // frames the data can hold and the frames it is expected to hold.
    void setFormat (double rate, int channels, juce::int64 length, juce::int64 expected);

    // Moves the library to frame; false when it cannot go there.
    virtual bool seekTo (juce::int64 frame) = 0;

    // Decodes up to numFrames frames into destination (numChannels floats a frame); returns how
    // many it gave, 0 at the end of the data or on an error.
    virtual int readInterleaved (float* destination, int numFrames) = 0;

private:
    static constexpr int framesPerPass = 4096;

    juce::int64 expectedLength = 0;
    juce::int64 position = 0;
    bool positionKnown = true;
    juce::HeapBlock<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (InterleavedFloatReader)
};
