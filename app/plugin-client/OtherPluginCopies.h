#pragma once

#include <juce_core/juce_core.h>

#include <lv2/ui/ui.h>

#include <memory>

// Each copy of the LV2 plug-in's library answers, to the other copies mapped in the same process,
// whether it made an instance (nonzero when it did and has not cleaned it up). Copies of other
// builds look it up by this name and signature, so neither may ever change.
LV2_SYMBOL_EXPORT int velloria_lv2_made_instance (const void* instance);

// The other copies of the plug-in's library mapped in the host's process, and the one that made an
// instance the host hands this copy's editor entry point: the same bundle installed in two folders
// a host searches, one library mapped from each, each with a framework of its own.
//
// Copies are recognised by what a host reads: a library that publishes this plug-in's URI. The copy
// that made the instance is the one that says so. A copy built before copies could answer cannot
// say; when no copy says so and exactly one cannot, that one made it, since a host hands an editor
// an instance of its plug-in and no other copy is there to have made it. Any other case has no owner.
//
// The host's UI thread.
class OtherPluginCopies
{
public:
    explicit OtherPluginCopies (const void* instance);

    // The bundle folders of this copy and of every other one found.
    static juce::String getOwnBundleFolder();
    const juce::StringArray& getBundleFolders() const noexcept { return folders; }

    // A reference to the owner's library, which keeps it mapped while its editor lives.
    using Library = std::unique_ptr<void, int (*) (void*)>;

    struct Owner
    {
        Library library { nullptr, nullptr };
        juce::String bundleFolder;
        const LV2UI_Descriptor* editor = nullptr;    // its editor's entry point; nullptr when it has none
    };

    // The copy that made the instance, once; an empty library when none is known.
    Owner takeOwner() { return std::move (owner); }

private:
    juce::StringArray folders;
    Owner owner;
};
