#pragma once

#include "engine/state/SavedState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

// The app's settings file read as the framework reads it at a start, and the instrument's state in
// it read as the instrument reads it.
namespace AppSettingsFile
{
    // Null when there is no such file.
    std::unique_ptr<juce::PropertiesFile> read (const juce::File& file);

    // The state stored as "filterState" (the framework's base-64 text of the state block); nothing
    // when the text does not decode or the block is not a whole state.
    std::optional<SavedState> readState (const juce::String& filterState);

    // The sample the stored state names; empty when there is no settings file or no state in it.
    juce::String samplePathInState (const juce::File& file);
}
