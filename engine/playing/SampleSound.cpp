#include "engine/playing/SampleSound.h"

#include <cmath>

namespace
{
    // The frames of the opening that play: at most the sound's duration.
    int playedLength (const DecodedSample& decoded, double maxSampleLengthSeconds)
    {
        if (decoded.sampleRate <= 0.0 || decoded.numOpeningFrames <= 0)
            return 0;

        return juce::jmin (decoded.numOpeningFrames, (int) (maxSampleLengthSeconds * decoded.sampleRate));
    }

    // The first channel as far as the sound reads it (what it plays, and the frames after that the
    // opening has), in storage of its own.
    std::shared_ptr<GrowingChannel> copyOfFirstChannel (const DecodedSample& decoded, int length)
    {
        const auto numFrames = juce::jmin (decoded.numOpeningFrames, length + GrowingChannel::silentFramesAfterEnd);
        auto copy = std::make_shared<GrowingChannel> (numFrames);
        copy->makeRoomFor (numFrames);
        juce::FloatVectorOperations::copy (copy->getWritePointer(), decoded.firstChannel->getReadPointer(), numFrames);
        copy->finish (numFrames);
        return copy;
    }
}

SampleSound::SampleSound (const DecodedSample& decoded, const juce::BigInteger& notesToPlay, int midiNoteForNormalPitch,
                          double maxSampleLengthSeconds)
    : notes (notesToPlay),
      sourceSampleRate (decoded.sampleRate),
      rootNote (midiNoteForNormalPitch),
      length (playedLength (decoded, maxSampleLengthSeconds))
{
    if (length <= 0)
        return;

    channels[0] = decoded.firstChannel->isComplete() ? decoded.firstChannel : copyOfFirstChannel (decoded, length);
    channels[1] = decoded.numChannels > 1 ? decoded.secondChannelOpening : nullptr;

    float* const pointers[2] { channels[0]->getWritePointer(), channels[1] != nullptr ? channels[1]->getWritePointer() : nullptr };
    audio.setDataToReferTo (pointers, channels[1] != nullptr ? 2 : 1, length + GrowingChannel::silentFramesAfterEnd);
}

bool SampleSound::appliesToNote (int midiNoteNumber)
{
    return notes[midiNoteNumber];
}

bool SampleSound::appliesToChannel (int)
{
    return true;
}
