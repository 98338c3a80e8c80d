/*
 * Answers the format queries for decode-only formats: the rate and depth lists are empty, and
 * createWriterFor ignores its arguments, so the output stream stays the caller's.
 */
#include "engine/decoding/ReadOnlyAudioFormat.h"

juce::Array<int> ReadOnlyAudioFormat::getPossibleSampleRates() { return {}; }
juce::Array<int> ReadOnlyAudioFormat::getPossibleBitDepths() { return {}; }
bool ReadOnlyAudioFormat::canDoStereo() { return true; }
bool ReadOnlyAudioFormat::canDoMono() { return true; }

juce::AudioFormatWriter* ReadOnlyAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                              const juce::StringPairArray&, int)
{
    return nullptr;
}
