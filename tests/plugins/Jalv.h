#pragma once

#include "JackNoteClient.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/types.h>

// Debian's jalv, a real LV2 host, running the LV2 plug-in of VELLORIA_LV2_BUNDLE (the build tree's,
// or the installed package's) on the test run's JACK server, and what the tests need around it.
namespace JalvHost
{
    constexpr int waitMs = 20000;

    juce::String uniqueName (const juce::String& base);

    // The largest magnitude in a recording.
    float peakOf (const std::vector<float>& samples);

    // The plug-in's state property in an LV2 state: its whole state block, base-64 encoded.
    juce::String stateProperty();

    // A state folder as LV2 hosts keep one (jalv -l reads it): the plug-in's state block, base-64
    // encoded in its one string property.
    void writeStateFolder (const juce::File& folder, const juce::MemoryBlock& pluginState);

    // The sample path in the plug-in state of a state folder's state.ttl, as a host wrote it.
    juce::String samplePathSavedIn (const juce::File& folder);

    // A session travelling: the state folder moved into a new folder beside it. Its new place, or
    // an invalid File when it could not be moved.
    juce::File moveElsewhere (const juce::File& stateFolder);
}

// jalv running the LV2 bundle from a state folder, under a client name of its own: the console
// host, the GTK one showing its generic controls (so that keys typed into its window reach jalv's
// menu rather than the plug-in's editor), or the GTK one showing the plug-in's own editor. It runs
// in the state folder's parent, where its file choosers open, with its output in a file there.
//
// When it goes, it is asked to quit (SIGTERM, which jalv handles by closing the plug-in as on any
// quit) unless it has already, and the test fails on any framework assertion the plug-in printed.
class Jalv
{
public:
    enum class Kind { console, gtk, gtkWithEditor };

    explicit Jalv (const juce::File& stateFolder, Kind kind = Kind::console);
    ~Jalv();

    Jalv (const Jalv&) = delete;
    Jalv& operator= (const Jalv&) = delete;

    std::string port (const char* symbol) const { return (name + ":" + symbol).toStdString(); }
    pid_t getPid() const noexcept { return pid; }

    // Waits up to timeoutMs for jalv to end; true once it has.
    bool waitForExit (int timeoutMs);

    // Connects client to jalv and plays notes until one sounds: the plug-in loads a restored sample
    // on its own message thread. Fails the test (fatally) when it stays silent.
    void connectAndWaitUntilSounding (JackNoteClient& client) const;

    // Plays notes 60 and 72 and checks that both recorded outputs sound, at toneFrequency and an
    // octave above.
    void expectPlaysTheToneAtThePitchOfEachNote (double toneFrequency) const;

    juce::String name;
    bool started = false;

private:
    bool hasExited();

    juce::File output;
    pid_t pid = -1;
    bool exited = false;
};
