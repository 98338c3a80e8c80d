#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The slow part of keeping the stand-alone app's settings, on a thread of its own so that the
// message thread never waits for it: getting the instrument's state (which may wait for the kept
// sound's encode) and writing the settings file (several MB with the kept sound in it).
//
// The file is written by the framework's own PropertiesFile, in its format: whole, under a new
// name, then renamed over the old one, so a reader (the framework's code at the next start, another
// copy of the app) never finds it half-written. Of two copies of the app, the one that writes last
// decides what the file holds.
//
// Threads: the public functions are called on the message thread; the thread calls stateCaptured.
class SettingsWriter : private juce::Thread
{
public:
    // What a capture got: the state as the settings store it ("filterState"), with the capture's tag.
    using StateCaptured = std::function<void (const juce::String& state, juce::uint32 tag)>;

    // Writes settings' file; hands what captures get to stateCaptured, on its thread.
    SettingsWriter (juce::PropertiesFile& settings, const juce::PropertiesFile::Options& options,
                    StateCaptured stateCaptured);

    // Ends after the writes asked for so far.
    ~SettingsWriter() override;

    // Gets processor's state, unless a newer capture is asked for before this one starts; a state
    // the settings already hold is not handed on.
    void captureState (juce::AudioProcessor& processor, juce::uint32 tag);

    // Drops a capture of processor that has not started and waits for one under way to end: after
    // it, the processor may go.
    void forgetProcessor (const juce::AudioProcessor& processor);

    // Writes these values (the settings' own, as they were when taken) to the file, unless newer
    // ones come before this write starts. When it fails the settings are marked unsaved again, so
    // the app's quit still writes them.
    void write (const juce::StringPairArray& values);

private:
    struct Capture
    {
        juce::AudioProcessor* processor;
        juce::uint32 tag;
    };

    void run() override;
    void capture (const Capture& job);

    juce::PropertiesFile& settings;
    const juce::PropertiesFile::Options options;
    const StateCaptured stateCaptured;

    std::mutex lock;
    std::condition_variable captureEnded;
    std::optional<Capture> pendingCapture;
    std::optional<juce::StringPairArray> pendingWrite;
    const juce::AudioProcessor* capturing = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SettingsWriter)
};
