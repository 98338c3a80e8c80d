/*
 * Loads one LV2 instrument with lilv, feeds it MIDI and takes its audio block by block, and opens
 * an X11 editor for it with suil. A UridMap comes first, since Instrument and EditorWindow both
 * hand its features to the plug-in's code and so must be gone before it. Notes wait in a queue
 * until render() turns them into an atom sequence and runs a block into buffers that were
 * connected once, at construction. State passes through callbacks that the plug-in calls during
 * restore() and save(). The editor works on the handle from getHandle(), so it has to be destroyed
 * before its Instrument.
 */
#include "SplitLV2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <suil/suil.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

#include <unistd.h>

namespace SplitLV2Host
{
    // Both features point into this object, and the callbacks get back to it through the stored
    // this, so its address must not change while a plug-in or editor holds them. The mutex member
    // already rules out copying and moving.
    UridMap::UridMap()
        : mapData { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } },
          unmapData { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<UridMap*> (self)->unmap (urid); } },
          mapping { LV2_URID__map, &mapData },
          unmapping { LV2_URID__unmap, &unmapData }
    {
    }

    // Ids count up from 1, as LV2 keeps 0 for no URID. The first URI gets 1 and the second 2;
    // asking for the first again finds its entry, drops the proposed 3 and returns 1.
    LV2_URID UridMap::map (const char* uri)
    {
        const std::lock_guard<std::mutex> held (lock);
        const auto [entry, isNew] = ids.emplace (uri, (LV2_URID) ids.size() + 1);

        // A std::map doesn't move its keys when it grows, so the pointer stays good. Pushing only
        // for new entries keeps the URI of id n at uris[n - 1].
        if (isNew)
            uris.push_back (&entry->first);

        return entry->second;
    }

    // Id 1 reads uris[0]; 0 and ids not yet given out return nullptr. The text belongs to the map
    // and lasts as long as it does, because entries are not removed.
    const char* UridMap::unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> held (lock);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
    }

    //==============================================================================
    struct Instrument::Impl
    {
        // Looks the plug-in up in a world that holds just this bundle, then instantiates, connects
        // and activates it. If the plug-in is not found or cannot be instantiated, the constructor
        // returns early with instance still null, which is what isLoaded() reports.
        Impl (UridMap& u, const std::string& bundle, const std::string& pluginUri)
            : urids (u),
              stateKey (u.map ((pluginUri + ":StateString").c_str())),
              world (lilv_world_new())
        {
            // lilv expects a bundle's URI to end with a slash, hence the one added to the folder's
            // path.
            auto* bundleUri = lilv_new_file_uri (world, nullptr, (bundle + "/").c_str());
            lilv_world_load_bundle (world, bundleUri);
            lilv_node_free (bundleUri);

            auto* uri = lilv_new_uri (world, pluginUri.c_str());
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            lilv_node_free (uri);

            if (plugin == nullptr)
                return;

            // The values are passed by address, and the entry with key 0 and a null value ends the
            // list. Together they announce blocks of 1 to 512 samples.
            const LV2_Options_Option options[] {
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &minBlock },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
            };
            const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
            const LV2_Feature boundedBlocks { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* const features[] { urids.mapFeature(), urids.unmapFeature(), &optionsFeature, &boundedBlocks, nullptr };

            instance = lilv_plugin_instantiate (plugin, sampleRate, features);

            if (instance == nullptr)
                return;

            connectPorts();
            lilv_instance_activate (instance);
        }

        // The instance goes before the world, because the plug-in description it was made from
        // belongs to the world.
        ~Impl()
        {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }

            lilv_world_free (world);
        }

        // Audio outputs in port order (the left one first), the atom ports to the MIDI input and
        // an event output, and every control input at its default.
        void connectPorts()
        {
            auto* audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
            auto* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
            auto* controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
            auto* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
            const auto numPorts = lilv_plugin_get_num_ports (plugin);
            // Sized once for all port indices: the plug-in keeps the address of its element for
            // each control port, so a later resize would leave it with dangling pointers. Slots of
            // other ports stay unused at 0.
            controls.resize (numPorts, 0.0f);
            outputs.reserve (numPorts);

            for (uint32_t index = 0; index < numPorts; ++index)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, index);
                const auto isInput = lilv_port_is_a (plugin, port, inputPort);

                if (lilv_port_is_a (plugin, port, audioPort))
                {
                    outputs.emplace_back (blockSize);
                    lilv_instance_connect_port (instance, index, outputs.back().data());
                }
                else if (lilv_port_is_a (plugin, port, atomPort))
                {
                    // Atom ports of the same direction share one buffer.
                    lilv_instance_connect_port (instance, index, isInput ? midiIn.data() : eventsOut.data());
                }
                else if (lilv_port_is_a (plugin, port, controlPort))
                {
                    // Stays null when the port declares no default; the control then starts at 0,
                    // and lilv_node_free accepts the null.
                    LilvNode* defaultValue = nullptr;
                    lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                    controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                    lilv_node_free (defaultValue);
                    lilv_instance_connect_port (instance, index, &controls[index]);
                }
            }

            for (auto* node : { audioPort, atomPort, controlPort, inputPort })
                lilv_node_free (node);
        }

        // Needs a loaded instance. The result is null when the plug-in has no state extension,
        // which restore() and save() both check.
        const LV2_State_Interface* stateInterface() const
        {
            return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        }

        UridMap& urids;
        const LV2_URID stateKey;
        LilvWorld* world;
        const LilvPlugin* plugin = nullptr;
        LilvInstance* instance = nullptr;

        // Members rather than constants because the options need their addresses; their
        // initialisers run before the constructor's body reads them.
        const int32_t maxBlock = blockSize, minBlock = 1;
        std::vector<std::vector<float>> outputs;
        std::vector<float> controls;

        // Atom sequences, 64-bit aligned.
        static constexpr size_t sequenceWords = 1024;
        std::vector<uint64_t> midiIn = std::vector<uint64_t> (sequenceWords), eventsOut = std::vector<uint64_t> (sequenceWords);
        std::vector<std::pair<uint8_t, int>> pendingNotes;
    };

    Instrument::Instrument (UridMap& urids, const std::string& bundle, const std::string& pluginUri)
        : impl (std::make_unique<Impl> (urids, bundle, pluginUri))
    {
    }

    Instrument::~Instrument() = default;

    // The other methods use the instance without checking it, so ask this first.
    bool Instrument::isLoaded() const noexcept
    {
        return impl->instance != nullptr;
    }

    LV2_Handle Instrument::getHandle() const
    {
        return lilv_instance_get_handle (impl->instance);
    }

    // Queues a note-on for MIDI channel 1 (status 0x90); nothing reaches the plug-in until
    // render().
    void Instrument::startNote (int note)
    {
        impl->pendingNotes.push_back ({ (uint8_t) 0x90, note });
    }

    void Instrument::endNote (int note)
    {
        impl->pendingNotes.push_back ({ (uint8_t) 0x80, note });
    }

    // Builds the input sequence from the queued notes, resets the output sequence and runs one
    // block. The returned buffers are the ones the ports are connected to, so the next call
    // overwrites them; copy what has to be kept.
    const std::vector<std::vector<float>>& Instrument::render()
    {
        auto& self = *impl;
        const auto capacity = (uint32_t) (Impl::sequenceWords * sizeof (uint64_t));

        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (self.midiIn.data());
        in->atom.type = self.urids.map (LV2_ATOM__Sequence);
        // Empties the sequence left from the previous block, whose notes would otherwise play
        // again. Unit 0 below means that event times count in frames.
        lv2_atom_sequence_clear (in);
        in->body.unit = 0;
        in->body.pad = 0;

        for (const auto& [status, note] : self.pendingNotes)
        {
            // The append call copies the body from the bytes right behind the header, so message
            // has to follow it directly. The {} leaves the time at frame 0, putting the notes at
            // the block's first sample in the order they were queued.
            struct
            {
                LV2_Atom_Event header;
                uint8_t message[3];
            } event {};
            event.header.body.type = self.urids.map (LV2_MIDI__MidiEvent);
            event.header.body.size = 3;
            event.message[0] = status;
            event.message[1] = (uint8_t) note;
            event.message[2] = status == 0x90 ? 127 : 0;
            lv2_atom_sequence_append_event (in, capacity, &event.header);
        }

        self.pendingNotes.clear();

        // An output sequence is handed over empty, its size the room there is.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (self.eventsOut.data());
        out->atom.type = 0;
        // 8192 bytes less the 8 of the atom header leave 8184. This is set again for each block
        // because the plug-in replaces it with the size of what it wrote.
        out->atom.size = capacity - (uint32_t) sizeof (LV2_Atom);

        lilv_instance_run (self.instance, (uint32_t) blockSize);
        return self.outputs;
    }

    // The plug-in asks for its properties through retrieve while its restore call runs, so
    // retrieval can live on the stack. False means that it has no state interface or reported a
    // failure.
    bool Instrument::restore (const std::string& stateProperty)
    {
        const auto* state = impl->stateInterface();

        if (state == nullptr)
            return false;

        struct Retrieval
        {
            Impl& host;
            const std::string& text;
        } retrieval { *impl, stateProperty };

        const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            auto& found = *static_cast<Retrieval*> (handle);

            // Null tells the plug-in that no such property is stored. For the known key the size
            // counts the terminator: 10 characters are handed over as 11 bytes.
            if (key != found.host.stateKey)
                return nullptr;

            *size = found.text.size() + 1;
            *type = found.host.urids.map (LV2_ATOM__String);
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return found.text.c_str();
        };

        const LV2_Feature* const features[] { impl->urids.mapFeature(), nullptr };
        return state->restore (getHandle(), retrieve, &retrieval, 0, features) == LV2_STATE_SUCCESS;
    }

    // Returns an empty string when there is no state interface, when saving fails, or when the
    // plug-in stores nothing under stateKey as a string.
    std::string Instrument::save()
    {
        const auto* state = impl->stateInterface();

        if (state == nullptr)
            return {};

        struct Storage
        {
            Impl& host;
            std::string text;
        } storage { *impl, {} };

        const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status
        {
            auto& kept = *static_cast<Storage*> (handle);

            // The value is copied because it need not outlast this call. strnlen drops the
            // terminator, so "abc" stored with size 4 gives 3 characters, and it stops at size if
            // there is none.
            if (key == kept.host.stateKey && type == kept.host.urids.map (LV2_ATOM__String))
                kept.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));

            // Other properties are ignored but still reported as stored, so that they don't make
            // the whole save fail.
            return LV2_STATE_SUCCESS;
        };

        const LV2_Feature* const features[] { impl->urids.mapFeature(), nullptr };

        if (state->save (getHandle(), store, &storage, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features) != LV2_STATE_SUCCESS)
            return {};

        return storage.text;
    }

    //==============================================================================
    EditorWindow::EditorWindow (UridMap& urids, const std::string& bundle, const std::string& pluginUri, LV2_Handle instance)
        : display (XOpenDisplay (nullptr)),
          hostResize { this, resize }
    {
        // Without an X display editor stays null, so isOpen() is false and idle() and the
        // destructor do nothing.
        if (display == nullptr)
            return;

        // Named as the tests look for it: its title and this process's id.
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0);
        XStoreName (display, window, "Split LV2 host");
        // Xlib reads properties of format 32 as an array of long, even where long has 64 bits, so
        // the id must not be passed as a pid_t.
        const long pid = ::getpid();
        XChangeProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (&pid), 1);

        // The write callback does nothing, so port values the editor sends this way are dropped;
        // it reaches the instance through instance-access instead.
        host = suil_host_new ([] (SuilController, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, nullptr, nullptr);

        // Instance and window travel as the data pointers themselves, not as pointers to them.
        // hostResize is a member because the editor may call it long after this constructor has
        // returned.
        const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance };
        const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (window) };
        const LV2_Feature resizing { LV2_UI__resize, &hostResize };
        const LV2_Feature idleInterface { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* const features[] { urids.mapFeature(), urids.unmapFeature(), &instanceAccess,
                                              &parent, &resizing, &idleInterface, nullptr };

        // Container and editor are both of the X11 type, so suil has no toolkit to bridge. A null
        // result leaves isOpen() false, though the window is still shown.
        editor = suil_instance_new (static_cast<SuilHost*> (host), this, LV2_UI__X11UI, pluginUri.c_str(),
                                    (pluginUri + ":UI").c_str(), LV2_UI__X11UI, (bundle + "/").c_str(),
                                    (bundle + "/libVelloria.so").c_str(), features);

        XMapWindow (display, window);
        XFlush (display);
    }

    // The editor is freed first, while its suil host, parent window and display connection still
    // exist.
    EditorWindow::~EditorWindow()
    {
        if (editor != nullptr)
            suil_instance_free (static_cast<SuilInstance*> (editor));

        if (host != nullptr)
            suil_host_free (static_cast<SuilHost*> (host));

        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    // A null editor also covers a display that failed to open. The idle interface is optional, so
    // an editor without one just gets the flush.
    void EditorWindow::idle()
    {
        if (editor == nullptr)
            return;

        auto* instance = static_cast<SuilInstance*> (editor);
        const auto* interface = static_cast<const LV2UI_Idle_Interface*> (suil_instance_extension_data (instance, LV2_UI__idleInterface));

        if (interface != nullptr)
            interface->idle (suil_instance_get_handle (instance));

        // The host's own requests (resizes) go out as a host's event loop would send them.
        XFlush (display);
    }

    // A C callback whose self is the EditorWindow stored in hostResize. It may run while the
    // editor is still being created, so it uses only display and window, which are set by then.
    // Returning 0 reports success.
    int EditorWindow::resize (void* self, int width, int height)
    {
        auto& editorWindow = *static_cast<EditorWindow*> (self);
        XResizeWindow (editorWindow.display, editorWindow.window, (unsigned int) width, (unsigned int) height);
        XFlush (editorWindow.display);
        return 0;
    }
}
