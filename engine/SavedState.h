#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What a state block written by getStateInformation holds: the framework's binary XML of the
// parameter tree, with the sample's path on its root.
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
    // parameters whose value is not a finite number are left out.
    static std::optional<SavedState> read (const void* data, size_t sizeInBytes, const juce::String& rootTag);

    // A finite number written in plain ASCII (digits, sign, point, exponent), whatever the
    // process's locale; nothing for any other text.
    static std::optional<double> parseNumber (const juce::String& text);

    // Ours are well under a kilobyte besides the sample's path; this leaves room for the longest
    // path Linux takes (4096 bytes) with every character escaped.
    static constexpr size_t maxBlockBytes = 64 * 1024;

    // The root's attribute that names the sample.
    static constexpr const char* samplePathAttribute = "samplePath";

    juce::String samplePath;
    std::vector<Parameter> parameters; // in the block's order
};
