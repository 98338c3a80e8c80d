// The LV2 plug-in's exported entry points, in front of the framework's (cmake/PluginLV2EntryPoints.cmake
// says why). The plug-in's entry point is the framework's, with each instance it makes noted, so
// that this copy of the library tells its own instances from another copy's. The editor's serves
// each editor a host opens from one of three:
// - the framework's editor, for an instance of this copy's (and when the host gives none, which the
//   framework refuses itself);
// - the editor entry point of the copy that made the instance, which builds the editor in that
//   copy's framework as if the host had taken it from there: this copy only passes the host's calls
//   on and starts nothing of its own framework;
// - a notice drawn by this copy's framework (OtherCopyNotice), when no other copy can take over.
//
// The editor's entry points run on the host's UI thread; instances are made and cleaned up on
// threads of the host's.

#include "app/plugin-client/OtherCopyNotice.h"
#include "app/plugin-client/OtherPluginCopies.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace juce::lv2_client
{
// The framework's entry points, renamed in the build's copy of its wrapper.
const LV2_Descriptor* frameworkPluginDescriptor (uint32_t index);
const LV2UI_Descriptor* frameworkUiDescriptor (uint32_t index);
} // namespace juce::lv2_client

namespace
{
    using juce::lv2_client::frameworkPluginDescriptor;
    using juce::lv2_client::frameworkUiDescriptor;

    // The instances this copy made and has not cleaned up yet.
    class InstancesOfThisCopy
    {
    public:
        void add (const void* instance)
        {
            const std::lock_guard<std::mutex> held (lock);
            instances.insert (instance);
        }

        void remove (const void* instance)
        {
            const std::lock_guard<std::mutex> held (lock);
            instances.erase (instance);
        }

        bool contains (const void* instance)
        {
            const std::lock_guard<std::mutex> held (lock);
            return instances.count (instance) != 0;
        }

    private:
        std::mutex lock;
        std::set<const void*> instances;
    };

    InstancesOfThisCopy& instancesOfThisCopy()
    {
        static InstancesOfThisCopy instances;
        return instances;
    }

    const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;

        return nullptr;
    }

    // What serves one editor a host opened: a framework's editor (this copy's or the instance's
    // copy's) through its entry point, or the notice.
    struct EditorRoute
    {
        const LV2UI_Descriptor* editor = nullptr;
        LV2UI_Handle handle = nullptr;
        OtherPluginCopies::Library library { nullptr, nullptr };
        std::unique_ptr<OtherCopyNotice> notice;

        template <typename Interface>
        const Interface* findInterface (const char* uri) const
        {
            if (editor == nullptr || editor->extension_data == nullptr)
                return nullptr;

            return static_cast<const Interface*> (editor->extension_data (uri));
        }
    };

    EditorRoute& routeOf (void* handle)
    {
        return *static_cast<EditorRoute*> (handle);
    }

    LV2UI_Handle instantiateEditor (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                    LV2UI_Write_Function write, LV2UI_Controller controller,
                                    LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        const auto* instance = findFeature (features, LV2_INSTANCE_ACCESS_URI);
        auto route = std::make_unique<EditorRoute>();

        if (instance == nullptr || instancesOfThisCopy().contains (instance))
        {
            route->editor = frameworkUiDescriptor (0);
            route->handle = route->editor->instantiate (route->editor, pluginUri, bundlePath, write, controller, widget, features);
            return route->handle != nullptr ? route.release() : nullptr;
        }

        OtherPluginCopies copies (instance);
        auto owner = copies.takeOwner();

        if (owner.editor != nullptr)
        {
            const auto ownersBundle = owner.bundleFolder + "/";
            route->handle = owner.editor->instantiate (owner.editor, pluginUri, ownersBundle.toRawUTF8(),
                                                       write, controller, widget, features);

            if (route->handle != nullptr)
            {
                route->editor = owner.editor;
                route->library = std::move (owner.library);
                return route.release();
            }
        }

        auto* parent = findFeature (features, LV2_UI__parent);

        if (parent == nullptr)
            return nullptr;

        route->notice = std::make_unique<OtherCopyNotice> (const_cast<void*> (parent),
                                                           static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                                                           owner.bundleFolder, copies.getBundleFolders());
        *widget = route->notice->getWidget();
        return route.release();
    }

    void cleanupEditor (LV2UI_Handle handle)
    {
        const std::unique_ptr<EditorRoute> route (&routeOf (handle));

        if (route->editor != nullptr)
            route->editor->cleanup (route->handle);
    }

    void passPortEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        const auto& route = routeOf (handle);

        if (route.editor != nullptr && route.editor->port_event != nullptr)
            route.editor->port_event (route.handle, port, size, protocol, buffer);
    }

    // The interfaces the framework's editor offers, each passed on to whatever serves the editor.
    const void* findEditorInterface (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle)
        {
            auto& route = routeOf (handle);

            if (route.notice != nullptr)
            {
                route.notice->idle();
                return 0;
            }

            const auto* interface = route.findInterface<LV2UI_Idle_Interface> (LV2_UI__idleInterface);
            return interface != nullptr && interface->idle != nullptr ? interface->idle (route.handle) : 0;
        } };

        // The notice keeps its own size.
        static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height)
        {
            const auto& route = routeOf (handle);
            const auto* interface = route.findInterface<LV2UI_Resize> (LV2_UI__resize);
            return interface != nullptr && interface->ui_resize != nullptr ? interface->ui_resize (route.handle, width, height) : 0;
        } };

        static const LV2_Options_Interface options
        {
            [] (LV2_Handle handle, LV2_Options_Option* requested) -> uint32_t
            {
                const auto& route = routeOf (handle);
                const auto* interface = route.findInterface<LV2_Options_Interface> (LV2_OPTIONS__interface);
                return interface != nullptr && interface->get != nullptr ? interface->get (route.handle, requested) : (uint32_t) LV2_OPTIONS_SUCCESS;
            },
            [] (LV2_Handle handle, const LV2_Options_Option* given) -> uint32_t
            {
                const auto& route = routeOf (handle);
                const auto* interface = route.findInterface<LV2_Options_Interface> (LV2_OPTIONS__interface);
                return interface != nullptr && interface->set != nullptr ? interface->set (route.handle, given) : (uint32_t) LV2_OPTIONS_SUCCESS;
            }
        };

        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idle;

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resize;

        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &options;

        return nullptr;
    }
} // namespace

LV2_SYMBOL_EXPORT int velloria_lv2_made_instance (const void* instance)
{
    return instancesOfThisCopy().contains (instance) ? 1 : 0;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    const auto* framework = frameworkPluginDescriptor (index);

    if (framework == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor = [framework]
    {
        auto ours = *framework;

        ours.instantiate = [] (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                               const LV2_Feature* const* features) -> LV2_Handle
        {
            const auto* plugin = frameworkPluginDescriptor (0);
            auto* instance = plugin->instantiate (plugin, sampleRate, bundlePath, features);

            if (instance != nullptr)
                instancesOfThisCopy().add (instance);

            return instance;
        };

        ours.cleanup = [] (LV2_Handle instance)
        {
            instancesOfThisCopy().remove (instance);
            frameworkPluginDescriptor (0)->cleanup (instance);
        };

        return ours;
    }();

    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* framework = frameworkUiDescriptor (index);

    if (framework == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor { framework->URI, instantiateEditor, cleanupEditor,
                                               passPortEvent, findEditorInterface };
    return &descriptor;
}
