#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _XDisplay;

// The pieces of a small LV2 host of the tests' own (split_lv2_host), on Debian's lilv and suil as
// many Linux hosts are, that takes a plug-in from one bundle folder and its editor from any other:
// what a host does that finds the same bundle in two of the folders it searches and looks the two
// parts up apart. Each bundle is read by a lilv world of its own, so none is a duplicate of another.
//
// One thread does everything, as the host's UI thread that also plays its audio thread.
namespace SplitLV2Host
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    // The URIDs every instance and editor of the host share.
    class UridMap
    {
    public:
        UridMap();

        LV2_URID map (const char* uri);
        const char* unmap (LV2_URID urid);

        const LV2_Feature* mapFeature() const noexcept { return &mapping; }
        const LV2_Feature* unmapFeature() const noexcept { return &unmapping; }

    private:
        std::mutex lock;
        std::map<std::string, LV2_URID> ids;
        std::vector<const std::string*> uris;

        LV2_URID_Map mapData;
        LV2_URID_Unmap unmapData;
        LV2_Feature mapping, unmapping;
    };

    // The plug-in of the bundle in a folder, instantiated and activated, all its ports connected.
    class Instrument
    {
    public:
        Instrument (UridMap& urids, const std::string& bundle, const std::string& pluginUri);
        ~Instrument();

        Instrument (const Instrument&) = delete;
        Instrument& operator= (const Instrument&) = delete;

        bool isLoaded() const noexcept;

        // What the host hands an editor through instance-access.
        LV2_Handle getHandle() const;

        // A note starts or ends at the start of the next block rendered.
        void startNote (int note);
        void endNote (int note);

        // Renders one block of blockSize: each output's samples.
        const std::vector<std::vector<float>>& render();

        // The plug-in's state in the one property the framework's LV2 plug-ins keep it in: their
        // state block, base-64 encoded.
        bool restore (const std::string& stateProperty);
        std::string save();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };

    // A top-level window of the host's, titled "Split LV2 host", with the editor of a bundle's
    // library inside, made for the instance the host hands it; idle() runs the editor, as the
    // host's idle calls do.
    class EditorWindow
    {
    public:
        EditorWindow (UridMap& urids, const std::string& bundle, const std::string& pluginUri, LV2_Handle instance);
        ~EditorWindow();

        EditorWindow (const EditorWindow&) = delete;
        EditorWindow& operator= (const EditorWindow&) = delete;

        bool isOpen() const noexcept { return editor != nullptr; }

        void idle();

    private:
        static int resize (void* self, int width, int height);

        _XDisplay* display = nullptr;
        unsigned long window = 0;
        LV2UI_Resize hostResize;
        void* host = nullptr;
        void* editor = nullptr;
    };
}
