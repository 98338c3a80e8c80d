/*
 * Turns a settings file into the sample path its state names, by way of XML and base-64 text, with
 * a failed step giving an empty result.
 */
#include "AppSettingsFile.h"

namespace AppSettingsFile
{
    std::unique_ptr<juce::PropertiesFile> read (const juce::File& file)
    {
        if (! file.existsAsFile())
            return nullptr;

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // Keeps this copy from writing to the file the running app saves to.
        options.doNotSave = true;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    std::optional<SavedState> readState (const juce::String& filterState)
    {
        juce::MemoryBlock block;

        if (! block.fromBase64Encoding (filterState))
            return std::nullopt;

        return SavedState::read (block.getData(), block.getSize(), "PARAMETERS");
    }

    juce::String samplePathInState (const juce::File& file)
    {
        // Parsed anew on each call, so a polling test sees the latest write.
        if (const auto settings = read (file))
            if (const auto state = readState (settings->getValue ("filterState")))
                return state->samplePath;

        return {};
    }
}
