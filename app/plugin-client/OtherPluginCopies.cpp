#include "app/plugin-client/OtherPluginCopies.h"

#include <lv2/core/lv2.h>

#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace
{
    using MadeInstance = int (*) (const void*);

    // The file of the library that defines what address points at; empty when none does.
    std::string libraryDefining (const void* address)
    {
        Dl_info info;

        if (address == nullptr || ::dladdr (address, &info) == 0 || info.dli_fname == nullptr)
            return {};

        return info.dli_fname;
    }

    const char ownMarker = 0;

    // Every library mapped in the process, by the file the loader mapped it from.
    std::vector<std::string> mappedLibraries()
    {
        std::vector<std::string> files;

        ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* result)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*> (result)->push_back (info->dlpi_name);

            return 0;
        }, &files);

        return files;
    }

    // A symbol the library itself defines: a look-up in a library's handle also finds what it links.
    void* ownSymbol (void* library, const std::string& file, const char* name)
    {
        auto* symbol = ::dlsym (library, name);
        return libraryDefining (symbol) == file ? symbol : nullptr;
    }

    juce::String bundleFolderOf (const std::string& libraryFile)
    {
        return juce::File (juce::String (juce::CharPointer_UTF8 (libraryFile.c_str()))).getParentDirectory().getFullPathName();
    }

    struct Candidate
    {
        OtherPluginCopies::Library library;
        std::string file;
        bool saysItMadeIt;
    };
}

juce::String OtherPluginCopies::getOwnBundleFolder()
{
    return bundleFolderOf (libraryDefining (&ownMarker));
}

OtherPluginCopies::OtherPluginCopies (const void* instance)
{
    const auto ownFile = libraryDefining (&ownMarker);
    std::vector<Candidate> candidates;

    // The list is taken first: the loader holds its lock while it is walked.
    for (const auto& file : mappedLibraries())
    {
        if (file == ownFile)
            continue;

        // Only a library that stays mapped meanwhile is looked at.
        Library library { ::dlopen (file.c_str(), RTLD_LAZY | RTLD_NOLOAD), ::dlclose };

        if (library == nullptr)
            continue;

        const auto pluginEntry = reinterpret_cast<LV2_Descriptor_Function> (ownSymbol (library.get(), file, "lv2_descriptor"));
        const auto* plugin = pluginEntry != nullptr ? pluginEntry (0) : nullptr;

        if (plugin == nullptr || plugin->URI == nullptr || std::strcmp (plugin->URI, JucePlugin_LV2URI) != 0)
            continue;

        folders.add (bundleFolderOf (file));

        const auto madeInstance = reinterpret_cast<MadeInstance> (ownSymbol (library.get(), file, "velloria_lv2_made_instance"));

        if (madeInstance != nullptr && madeInstance (instance) == 0)
            continue;

        candidates.push_back ({ std::move (library), file, madeInstance != nullptr });
    }

    Candidate* found = nullptr;

    for (auto& candidate : candidates)
        if (candidate.saysItMadeIt)
            found = &candidate;

    if (found == nullptr && candidates.size() == 1)
        found = &candidates.front();

    if (found == nullptr)
        return;

    const auto editorEntry = reinterpret_cast<LV2UI_DescriptorFunction> (ownSymbol (found->library.get(), found->file, "lv2ui_descriptor"));
    const auto* editor = editorEntry != nullptr ? editorEntry (0) : nullptr;

    if (editor != nullptr && editor->URI != nullptr && std::strcmp (editor->URI, JucePlugin_LV2URI ":UI") == 0)
        owner.editor = editor;

    owner.bundleFolder = bundleFolderOf (found->file);
    owner.library = std::move (found->library);
}
