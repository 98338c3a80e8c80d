#pragma once

#include <juce_core/juce_core.h>

#include "engine/state/KeptSound.h"

#include <memory>
#include <optional>
#include <vector>

// The processor's state block, read and written: the framework's binary XML of the parameter tree,
// with the sample's path on its root and, when the instrument has a sound, the sound itself.
//
// Layout: the framework's binary XML (a magic number, the text's length, the text, a zero), then
// optionally the kept sound's FLAC bytes as a chunk (keptSoundChunkMagic, their length as a
// little-endian 32-bit word, the bytes), then nothing but zeros. The kept sound's description is in
// attributes of the root; one without a channel count was saved when only the first channel was
// kept. A block without the chunk is every state saved before sounds were kept, and the
// framework's own readers still read the XML of one with it. Builds that kept one channel ignore
// the channel count, and refuse a copy whose FLAC has two as damaged.
//
// A state block is outside input (a session damaged on disk, a preset from someone else, another
// plug-in's state pasted by mistake), and the framework's own XML parser reads past its buffer on
// text that is not UTF-8 and can loop for ever on some valid text. So the block's header, size and
// encoding are checked first and the text is parsed by expat, which is linear on any input; no
// framework parser ever sees it.
class SavedState
{
public:
    struct Parameter
    {
        juce::String id;
        double value = 0.0;
    };

    // Reads a block whose root element is rootTag. Nothing when the block is not such a state;
    // parameters whose value is not a finite number are left out, and so is a kept sound whose
    // description or chunk is damaged (its audio is checked only when it is decoded).
    static std::optional<SavedState> read (const void* data, size_t sizeInBytes, const juce::String& rootTag);

    // The block for the parameter tree, naming samplePath (none when empty) and carrying keptSound
    // (none when null).
    static void write (const juce::XmlElement& parameterTree, const juce::String& samplePath,
                       const KeptSound* keptSound, juce::MemoryBlock& destination);

    // A finite number written in plain ASCII (digits, sign, point, exponent), whatever the
    // process's locale; nothing for any other text.
    static std::optional<double> parseNumber (const juce::String& text);

    // Our texts are well under a kilobyte besides the sample's path; this leaves room for the
    // longest path Linux takes (4096 bytes) with every character escaped, and a kept sound's name.
    static constexpr size_t maxTextBytes = 64 * 1024;

    static constexpr size_t keptSoundChunkHeaderBytes = 8;
    static constexpr const char* keptSoundChunkMagic = "VLKS";

    // The largest block of ours: the text, its header and zero, and the longest kept sound.
    static constexpr size_t maxBlockBytes = 8 + maxTextBytes + 1 + keptSoundChunkHeaderBytes + KeptSound::maxFlacBytes;

    // The root's attribute that names the sample.
    static constexpr const char* samplePathAttribute = "samplePath";

    juce::String samplePath;
    std::vector<Parameter> parameters; // in the block's order
    std::shared_ptr<const KeptSound> keptSound;
};
