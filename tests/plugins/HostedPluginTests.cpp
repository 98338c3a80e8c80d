// The built VST3 and LV2 plug-ins loaded from the build tree by the framework's own plug-in hosting,
// as a DAW loads them: what the host finds, what it plays, what it saves and restores, and the
// editor in a host window.

#include "EditorClicks.h"
#include "EditorShrinks.h"
#include "HostEditorWindow.h"
#include "HostX11Settling.h"
#include "HostedPluginTest.h"
#include "PanelPicture.h"
#include "PluginHost.h"
#include "PluginState.h"

#include "app/RunningApp.h"
#include "app/TestEnvironment.h"
#include "app/ToolkitDragSource.h"
#include "app/WindowManager.h"
#include "app/X11Session.h"
#include "engine/StateRegressionTable.h"

#include "support/AudioTestFiles.h"
#include "support/HeapCallCounter.h"
#include "support/MessagePump.h"
#include "support/ProcessMemory.h"
#include "support/ProcessThreads.h"
#include "support/TemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The VST3 SDK's interfaces, as a VST3 host reads them, under the SDK's own warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion",
                                     "-Wcast-align", "-Wredundant-decls", "-Wswitch-enum", "-Wpedantic")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <map>
#include <thread>
#include <vector>

namespace
{
    using Format = PluginHost::Format;
    using HostedPlugins::findParameter;
    using HostedPlugins::waitForParameters;
    using HostedPlugins::waitMs;

    constexpr double toneFrequency = 441.0;

    // The four parameters' names and ranges.
    constexpr auto& parameterTable = PluginState::parameters;

    float peakOf (const juce::AudioBuffer<float>& audio)
    {
        return audio.getMagnitude (0, audio.getNumSamples());
    }

    // What a host that tracks unsaved changes hears: the plug-in's reports that its state changed
    // beyond its parameters (VST3 marks the project dirty, LV2 sends state:StateChanged).
    struct StateChangeCounter : juce::AudioProcessorListener
    {
        explicit StateChangeCounter (juce::AudioPluginInstance& i) : instance (i) { instance.addListener (this); }
        ~StateChangeCounter() override { instance.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++changes;
        }

        // LV2 reports in a rendered block, VST3 through the message thread.
        bool waitForMoreThan (int count)
        {
            return MessagePump::runUntil ([&]
            {
                PluginHost::render (instance, -1, PluginHost::blockSize);
                return changes.load() > count;
            }, waitMs);
        }

        juce::AudioPluginInstance& instance;
        std::atomic<int> changes { 0 };
    };

    class HostedPlugin : public PluginHostTest,
                         public testing::WithParamInterface<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> makeInstance() { return HostedPlugins::makeInstance (host, GetParam()); }

        juce::File writeTone (const juce::String& relativePath)
        {
            const auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            const auto tone = AudioTestFiles::makeSines ({ toneFrequency }, (int) PluginHost::sampleRate * 2,
                                                         PluginHost::sampleRate, 0.5f);
            EXPECT_TRUE (AudioTestFiles::write (file, tone, PluginHost::sampleRate));
            return file;
        }

        void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
        {
            const auto wrapped = PluginHost::wrapPluginState (GetParam(), state);
            instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        }

        // A fresh instance given a state the host saved shows the parameter values and plays the
        // fixture's tone at its pitch.
        // The state a first instance saves once it plays the tone and holds the values.
        juce::MemoryBlock stateSavedPlaying (const juce::File& tone, const std::array<float, 4>& values)
        {
            juce::MemoryBlock saved;
            const auto first = makeInstance();

            if (first == nullptr)
                return saved;

            restore (*first, PluginState::make (values, tone.getFullPathName()));
            EXPECT_TRUE (PluginHost::waitUntilSounding (*first, waitMs));
            EXPECT_TRUE (waitForParameters (*first, values));
            first->getStateInformation (saved);
            return saved;
        }

        // Opening a session does not modify it: the host hears of no change.
        void expectAFreshInstanceToRestore (const juce::MemoryBlock& saved, const std::array<float, 4>& values)
        {
            const auto fresh = makeInstance();
            ASSERT_NE (fresh, nullptr);
            StateChangeCounter counter (*fresh);
            fresh->setStateInformation (saved.getData(), (int) saved.getSize());

            EXPECT_TRUE (waitForParameters (*fresh, values));
            ASSERT_TRUE (PluginHost::waitUntilSounding (*fresh, waitMs));
            EXPECT_NEAR (PluginHost::pitchOfNote (*fresh, 60), toneFrequency, toneFrequency * 0.002);
            EXPECT_NEAR (PluginHost::pitchOfNote (*fresh, 72), toneFrequency * 2.0, toneFrequency * 0.004);
            EXPECT_EQ (counter.changes.load(), 0) << "the host was told a restored session changed";
        }

        PluginHost host;
        TemporaryFolder folder;
    };
}

TEST_P (HostedPlugin, FindsOneInstrumentWithItsIdentity)
{
    const auto found = host.describe (GetParam());
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found[0];

    EXPECT_EQ (description.name, "Velloria");
    EXPECT_EQ (description.manufacturerName, "Velloria");
    EXPECT_EQ (description.pluginFormatName, PluginHost::nameOf (GetParam()));
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.category, "Instrument|Sampler");
        EXPECT_EQ (description.version, VELLORIA_VERSION) << "the project's version";
    }
    else
    {
        EXPECT_EQ (description.fileOrIdentifier, VELLORIA_LV2_URI);
    }
}

TEST_P (HostedPlugin, ShowsTheFourAutomatableParametersWithTheirRanges)
{
    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& expected : parameterTable)
    {
        SCOPED_TRACE (expected.name);
        auto* parameter = findParameter (*instance, expected.name);
        ASSERT_NE (parameter, nullptr) << "no single parameter of this name";

        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultValue / expected.maximum, 1.0e-4);
        EXPECT_NEAR (parameter->getText (0.0f, 100).getDoubleValue(), 0.0, 1.0e-3);
        EXPECT_NEAR (parameter->getText (1.0f, 100).getDoubleValue(), expected.maximum, 1.0e-3);
    }
}

TEST_P (HostedPlugin, PlaysHeldNotesOfARestoredSampleAtTheirPitch)
{
    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (peakOf (PluginHost::render (*instance, 60, PluginHost::blockSize * 8)), 0.0f) << "sounds with no sample";

    const auto tone = writeTone ("tone.wav");
    restore (*instance, PluginState::make ({ 0.0f, 0.0f, 1.0f, 0.0f }, tone.getFullPathName()));
    ASSERT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));

    EXPECT_NEAR (PluginHost::pitchOfNote (*instance, 60), toneFrequency, toneFrequency * 0.002);
    EXPECT_NEAR (PluginHost::pitchOfNote (*instance, 72), toneFrequency * 2.0, toneFrequency * 0.004);
}

// A host delivers MIDI controllers as it delivers them (a VST3 host turns them into changes of the
// parameters the plug-in maps them to): the sustain pedal holds a released note until it is lifted,
// and a controller the instrument does not act on (the modulation wheel) changes nothing it plays.
TEST_P (HostedPlugin, TheSustainPedalHoldsAReleasedNoteAndOtherControllersChangeNothing)
{
    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto tone = writeTone ("tone.wav");
    restore (*instance, PluginState::make ({ 0.0f, 0.0f, 1.0f, 0.0f }, tone.getFullPathName()));
    ASSERT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));
    PluginHost::render (*instance, -1, PluginHost::blockSize * 4);

    // The peak of each block, with the messages given at the start of their blocks.
    const auto play = [&instance] (const std::map<int, std::vector<juce::MidiMessage>>& messages, int numBlocks)
    {
        std::vector<float> peaks;
        juce::AudioBuffer<float> block (instance->getTotalNumOutputChannels(), PluginHost::blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            juce::MidiBuffer midi;

            if (const auto found = messages.find (i); found != messages.end())
                for (const auto& message : found->second)
                    midi.addEvent (message, 0);

            block.clear();
            instance->processBlock (block, midi);
            peaks.push_back (block.getMagnitude (0, PluginHost::blockSize));
        }

        return peaks;
    };

    const auto sustained = play ({ { 0, { juce::MidiMessage::noteOn (1, 60, 1.0f), juce::MidiMessage::controllerEvent (1, 64, 127) } },
                                   { 2, { juce::MidiMessage::noteOff (1, 60) } },
                                   { 20, { juce::MidiMessage::controllerEvent (1, 64, 0) } } },
                                 30);
    EXPECT_GT (sustained[1], 0.2f);
    EXPECT_GT (sustained[18], 0.2f) << "the released note stopped with the pedal down";
    EXPECT_EQ (sustained[29], 0.0f) << "the note went on once the pedal was lifted";

    const auto plain = play ({ { 0, { juce::MidiMessage::noteOn (1, 60, 1.0f) } }, { 6, { juce::MidiMessage::noteOff (1, 60) } } }, 10);
    const auto wheeled = play ({ { 0, { juce::MidiMessage::noteOn (1, 60, 1.0f) } },
                                 { 2, { juce::MidiMessage::controllerEvent (1, 1, 100) } },
                                 { 4, { juce::MidiMessage::controllerEvent (1, 1, 20) } },
                                 { 6, { juce::MidiMessage::noteOff (1, 60) } } },
                               10);
    EXPECT_EQ (wheeled, plain);
}

TEST_P (HostedPlugin, StateRoundTripsIntoAFreshInstanceWithItsSample)
{
    // Values on the parameters' 0.01 steps.
    const std::array<float, 4> values { 0.25f, 1.5f, 0.5f, 2.5f };
    const auto tone = writeTone (juce::CharPointer_UTF8 ("Sample Räume/tön e.wav"));

    const auto saved = stateSavedPlaying (tone, values);
    ASSERT_FALSE (HasFailure());
    expectAFreshInstanceToRestore (saved, values);
}

TEST_P (HostedPlugin, StateNamingAMissingFileRestoresTheParametersAndKeepsThePath)
{
    const std::array<float, 4> values { 0.0f, 0.5f, 0.75f, 0.0f };
    const auto later = folder.getChildFile ("not yet/here.wav");

    const auto first = makeInstance();
    ASSERT_NE (first, nullptr);
    restore (*first, PluginState::make (values, later.getFullPathName()));
    ASSERT_TRUE (waitForParameters (*first, values));
    EXPECT_EQ (peakOf (PluginHost::render (*first, 60, PluginHost::blockSize * 8)), 0.0f);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    // The drive is back: the state saved meanwhile still names the file.
    writeTone ("not yet/here.wav");
    expectAFreshInstanceToRestore (saved, values);
}

// A session copied to another computer: the sample's file is not there, and the sound the state
// kept plays; saved again, the state still carries it.
TEST_P (HostedPlugin, ASessionWhoseSampleIsGonePlaysTheSoundItKept)
{
    const std::array<float, 4> values { 0.0f, 0.5f, 0.75f, 0.5f };
    const auto tone = writeTone ("elsewhere/tone.wav");

    const auto saved = stateSavedPlaying (tone, values);
    ASSERT_FALSE (HasFailure());
    ASSERT_TRUE (tone.deleteFile());
    expectAFreshInstanceToRestore (saved, values);

    const auto second = makeInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (PluginHost::waitUntilSounding (*second, waitMs));
    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    expectAFreshInstanceToRestore (savedAgain, values);
}

// A damaged session or preset: every block of the state regression table, restored into an
// instance that plays its sample, changes nothing but the values its row gives (and, as in every
// test here, the plug-in prints no framework assertion).
TEST_P (HostedPlugin, DamagedStatesChangeNothingButTheValuesThatParse)
{
    using namespace StateRegressionTable;
    const juce::File blocks (VELLORIA_STATE_REGRESSIONS);
    const auto tone = writeTone ("tone.wav");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file);
        juce::MemoryBlock block;
        ASSERT_TRUE (blocks.getChildFile (row.file).loadFileAsData (block));

        const auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        restore (*instance, PluginState::make (startingValues, tone.getFullPathName()));
        ASSERT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));
        ASSERT_TRUE (waitForParameters (*instance, startingValues));

        restore (*instance, block);
        EXPECT_TRUE (waitForParameters (*instance, row.restored.value_or (startingValues)));

        EXPECT_NEAR (PluginHost::pitchOfNote (*instance, 60), toneFrequency, toneFrequency * 0.002);
    }
}

TEST_P (HostedPlugin, EditorOpensDrawsAndClosesTwiceInAHostWindowBesideAnother)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";

    const auto first = makeInstance();
    const auto second = makeInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (first->hasEditor());

    const auto capture = [&] (const juce::DocumentWindow& window) { return captureWindow (x11, window); };

    // The framework's LV2 host embeds the plug-in's window but leaves it unpainted under a bare X
    // server (jalv shows it, see the jalv tests), so pixels are checked in the VST3 host only.
    const auto checksPixels = GetParam() == Format::vst3;

    // Shown at the editor's size and painted.
    const auto isShown = [&] (const juce::DocumentWindow& window)
    {
        const auto* editor = window.getContentComponent();

        if (editor == nullptr || ! editor->isShowing() || editor->getWidth() != 512 || editor->getHeight() != 512)
            return false;

        if (! checksPixels)
            return true;

        return showsThePanel (capture (window));
    };

    const auto other = openEditorWindow (*second, { 600, 0 });
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return isShown (*other); }, waitMs));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // Each time elsewhere on the screen, so the pixels read are this opening's own.
        auto window = openEditorWindow (*first, { 0, 512 * round });
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (MessagePump::runUntil ([&] { return isShown (*window); }, waitMs));

        window.reset();
        EXPECT_EQ (first->getActiveEditor(), nullptr);
        EXPECT_TRUE (isShown (*other));
    }
}

// The VST3 editor as the host's window shows it is the stand-alone app's picture, keys in their
// slots. (The framework's own host sizes it once; a second resized, which other hosts run as they
// attach it, is the editor tests' case.)
TEST (HostedEditorPicture, TheVST3EditorInAHostWindowLooksLikeTheStandAloneApps)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";

    RunningApp app;
    const auto problem = app.start();
    ASSERT_TRUE (problem.isEmpty()) << problem;

    // The app's window first, painted (the panel has far more colours than an empty window): the
    // host's window will cover it.
    juce::Image standAlone;
    ASSERT_TRUE (TestEnvironment::waitFor ([&]
    {
        standAlone = app.getWindow().captureEditor();
        return standAlone.isValid() && showsThePanel (standAlone);
    }, waitMs, 100)) << "the stand-alone app shows no painted editor";

    PluginHost host;
    juce::String error;
    const auto instance = host.createInstance (Format::vst3, error);
    ASSERT_NE (instance, nullptr) << error;
    const auto window = openEditorWindow (*instance, { 0, 0 });
    ASSERT_NE (window, nullptr);

    // Once painted, the hosted editor looks alike: compared until it does or the time runs out.
    juce::Image hosted;
    const auto painted = MessagePump::runUntil ([&]
    {
        const auto editorWindow = editorWindowIn (x11, *window);
        hosted = editorWindow != 0 ? x11.captureScreen (x11.getScreenBounds (editorWindow)) : juce::Image();
        return hosted.isValid() && differingPixels (hosted, standAlone, 12) < 512 * 512 / 100;
    }, waitMs);

    ASSERT_TRUE (hosted.isValid()) << "no 512 x 512 editor window in the host window";
    EXPECT_TRUE (painted) << differingPixels (hosted, standAlone, 12) << " pixels differ from the stand-alone app's editor";

    // The four keys' squares in particular.
    for (const auto x : { 44, 117, 189, 261 })
    {
        const juce::Rectangle<int> key (x, 297, 64, 64);
        EXPECT_LT (differingPixels (hosted.getClippedImage (key), standAlone.getClippedImage (key), 12), 64) << "the key at x " << x;
    }
}

// Files dragged by the toolkits' own drag code (a GTK 3 and a Qt 5 program, the pointer moved by
// xdotool under a window manager) onto the view of the editor in the framework's own host window
// load, with or without proxies the host had set on its windows naming ours (as suil's GTK 2
// wrapper sets them). A drag moved on over a knob is refused, as each toolkit reads the answer.
// Once the editor is closed, the host's window carries no proxy of ours.
TEST_P (HostedPlugin, FilesDraggedByToolkitsOntoTheViewLoad)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";
    WindowManager windowManager;
    ASSERT_TRUE (windowManager.getProblem().isEmpty()) << windowManager.getProblem();

    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    StateChangeCounter counter (*instance);
    auto window = openEditorWindow (*instance, { 0, 0 });
    ASSERT_NE (window, nullptr);

    const auto editorWindow = waitForEmbeddedEditorWindow (x11, *window);
    ASSERT_NE (editorWindow, 0u) << "no 512 x 512 editor window naming itself its proxy in the host window:\n"
                                 << describeScreen (x11, *window) << windowManager.describe();

    // The host's windows from the editor's parent up to the host's top-level window.
    juce::Array<XWindowId> hostWindows;
    const auto hostTopLevel = (XWindowId) window->getPeer()->getNativeHandle();

    for (auto w = x11.getParent (editorWindow); w != 0; w = x11.getParent (w))
    {
        hostWindows.add (w);

        if (w == hostTopLevel)
            break;
    }

    ASSERT_TRUE (hostWindows.contains (hostTopLevel));

    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return MessagePump::runUntil (condition, timeoutMs); };
    const auto overTheView = [&] { return x11.getScreenBounds (editorWindow).getPosition() + juce::Point<int> (256, 182); };
    double frequency = 300.0;

    for (const auto toolkit : { ToolkitDragSource::Toolkit::gtk3, ToolkitDragSource::Toolkit::qt5 })
    {
        for (const auto hostSetProxies : { false, true })
        {
            SCOPED_TRACE (ToolkitDragSource::nameOf (toolkit) + (hostSetProxies ? ", proxies set by the host" : ""));
            frequency += 110.0;

            if (hostSetProxies)
                for (const auto w : hostWindows)
                    x11.setWindowProperty (w, "XdndProxy", editorWindow);

            const auto file = folder.getChildFile ("tone " + juce::String ((int) frequency) + ".wav");
            ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ frequency }, (int) PluginHost::sampleRate * 2,
                                                                                 PluginHost::sampleRate, 0.5f), PluginHost::sampleRate));

            const auto changesBefore = counter.changes.load();
            ToolkitDragSource source (toolkit, { juce::URL (file).toString (false) }, wait);
            const auto problem = source.start();
            ASSERT_TRUE (problem.isEmpty()) << problem;

            ASSERT_TRUE (source.pressAndMoveTo (overTheView()));
            ASSERT_TRUE (source.waitForAction ("copy", waitMs)) << "the view did not take the drag:\n" << source.getLog();
            ASSERT_TRUE (source.releaseAndWaitForEnd (waitMs)) << source.getLog();

            EXPECT_TRUE (MessagePump::runUntil ([&] { return std::abs (PluginHost::pitchOfNote (*instance, 60) - frequency) < frequency * 0.002; }, waitMs))
                << "the dropped tone of " << frequency << " Hz does not play; the drag source saw:\n" << source.getLog();
            EXPECT_TRUE (counter.waitForMoreThan (changesBefore)) << "the host was not told of the dropped sample";
        }
    }

    const auto changesAfterDrops = counter.changes.load();

    // Over the view, then on over a knob of the editor, where each toolkit's source must read the
    // answer as a no (shows it and, Qt's, does not drop there).
    const auto file = folder.getChildFile ("refused.wav");
    ASSERT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ 1000.0 }, 44100, PluginHost::sampleRate, 0.5f), PluginHost::sampleRate));

    for (const auto toolkit : { ToolkitDragSource::Toolkit::gtk3, ToolkitDragSource::Toolkit::qt5 })
    {
        SCOPED_TRACE (ToolkitDragSource::nameOf (toolkit) + ", refused");
        ToolkitDragSource source (toolkit, { juce::URL (file).toString (false) }, wait);
        ASSERT_TRUE (source.start().isEmpty());
        ASSERT_TRUE (source.pressAndMoveTo (overTheView()));
        ASSERT_TRUE (source.waitForAction ("copy", waitMs)) << source.getLog();
        ASSERT_TRUE (source.moveTo (x11.getScreenBounds (editorWindow).getPosition() + juce::Point<int> (76, 376)));
        EXPECT_TRUE (source.waitForAction ("none", waitMs)) << "the drag over a knob was not refused:\n" << source.getLog();
        ASSERT_TRUE (source.releaseAndWaitForEnd (waitMs)) << source.getLog();
        EXPECT_NEAR (PluginHost::pitchOfNote (*instance, 60), frequency, frequency * 0.002) << "the refused file was loaded";
        EXPECT_EQ (counter.changes.load(), changesAfterDrops) << "the host was told of a change for a refused drop";
    }

    // The editor closes; the host's window stays.
    window->clearContentComponent();
    EXPECT_TRUE (MessagePump::runUntil ([&]
    {
        return std::none_of (hostWindows.begin(), hostWindows.end(), [&] (XWindowId w) { return x11.readLongProperty (w, "XdndProxy") == (long) editorWindow; });
    }, waitMs)) << "a proxy naming the closed editor is left on the host's windows";
}

namespace
{
    // The host window's own keys, as a DAW's shortcuts: the presses that reach it.
    struct KeyPressCounter : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            ++presses;
            return true;
        }

        int presses = 0;
    };
}

// The editor's window shrunk by the host, as the framework's own LV2 host's embedding shrinks it on
// a busy machine (the drop tests then found a 1 x 1 editor), comes back whole.
TEST_P (HostedPlugin, AnEditorWindowShrunkByTheHostComesBackToItsSize)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";

    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto window = openEditorWindow (*instance, { 0, 0 });
    ASSERT_NE (window, nullptr);

    const auto editorWindow = waitForEmbeddedEditorWindow (x11, *window);
    ASSERT_NE (editorWindow, 0u) << "no 512 x 512 editor window in the host window:\n" << describeScreen (x11, *window);

    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return MessagePump::runUntil (condition, timeoutMs); };
    expectTheEditorComesBackFromShrinks (x11, editorWindow, wait, waitMs, [&] { return describeScreen (x11, *window); });

    // The host's embedding may still have messages of its own about the last resizes.
    HostX11Settling::settle();
}

// Clicks on the editor in the framework's own host window under a window manager (the panel, a
// knob dragged, a key, the view whose file chooser then takes the keyboard and is closed) leave
// the X input focus with the host's window, and a key typed next reaches it, with the pointer left
// where it clicked or moved away. The knob turns, and the key toggles (seen where the host shows
// the editor's pixels, as above: VST3).
TEST_P (HostedPlugin, ClicksOnTheEditorLeaveTheHostItsKeyboard)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";
    const WindowManager windowManager;
    ASSERT_TRUE (windowManager.getProblem().isEmpty()) << windowManager.getProblem();
    ASSERT_TRUE (x11.movePointerTo (EditorClicks::away));

    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    auto* attack = findParameter (*instance, "Attack");
    ASSERT_NE (attack, nullptr);

    KeyPressCounter keys;
    const auto window = openEditorWindow (*instance, { 0, 0 });
    ASSERT_NE (window, nullptr);
    window->addKeyListener (&keys);

    const auto editorWindow = waitForEmbeddedEditorWindow (x11, *window);
    ASSERT_NE (editorWindow, 0u) << "no editor window in the host window:\n" << describeScreen (x11, *window);

    // The window manager gives the new window the keyboard.
    const auto hostWindow = (XWindowId) window->getPeer()->getNativeHandle();
    const auto wait = [] (const std::function<bool()>& condition, int timeoutMs) { return MessagePump::runUntil (condition, timeoutMs); };
    EditorClicks clicks (x11, editorWindow, wait, waitMs);
    ASSERT_TRUE (wait ([&] { return clicks.hostHasTheKeyboard (hostWindow); }, waitMs)) << "the host's window never had the keyboard";
    const auto captureKey = [&] { return x11.captureScreen (EditorClicks::keySquare + x11.getScreenBounds (editorWindow).getPosition()); };

    for (const auto target : EditorClicks::targets)
    {
        SCOPED_TRACE (EditorClicks::nameOf (target));
        const auto attackBefore = attack->getValue();
        const auto keyBefore = captureKey();

        const auto problem = clicks.click (target, hostWindow);
        EXPECT_TRUE (problem.isEmpty()) << problem;

        for (const auto pointer : EditorClicks::pointerPlaces)
        {
            SCOPED_TRACE (EditorClicks::nameOf (pointer));

            if (pointer == EditorClicks::PointerPlace::away)
            {
                ASSERT_TRUE (x11.movePointerTo (EditorClicks::away));
            }

            const auto pressesBefore = keys.presses;
            ASSERT_TRUE (x11.pressKeys ({ "space" }));
            EXPECT_TRUE (MessagePump::runUntil ([&] { return keys.presses > pressesBefore; }, waitMs))
                << "a key typed after the click did not reach the host's window";
        }

        if (target == EditorClicks::Target::knob)
        {
            EXPECT_TRUE (MessagePump::runUntil ([&]
            {
                PluginHost::render (*instance, -1, PluginHost::blockSize);
                return attack->getValue() > attackBefore;
            }, waitMs)) << "the knob did not turn";
        }

        if (target == EditorClicks::Target::key && GetParam() == Format::vst3)
        {
            EXPECT_TRUE (MessagePump::runUntil ([&] { return ! picturesMatch (keyBefore, captureKey()); }, waitMs))
                << "the key did not toggle";
        }
    }
}

// A host's audio thread, played by a thread of ours: ten held notes, two more that take sounding
// voices over, a system exclusive message too long for a juce::MidiMessage and the releases go
// through the hosted plug-in without a heap call, in the plug-in or in the host's wrapper.
//
// Under VST3 the framework's own code turns a system exclusive message into a heap-held
// juce::MidiMessage on both sides of the interface (the host's MidiEventList::toEventList, and the
// plug-in wrapper's MidiEventList::toMidiBuffer before processBlock is called), so that case plays
// everything but the system exclusive message.
TEST_P (HostedPlugin, RendersOnTheAudioThreadWithoutTouchingTheHeap)
{
    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    restore (*instance, PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.05f }, writeTone ("tone.wav").getFullPathName()));
    ASSERT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));

    // Everything the blocks need exists before the count starts.
    juce::AudioBuffer<float> block (instance->getTotalNumOutputChannels(), PluginHost::blockSize);
    std::vector<juce::MidiBuffer> blocks (24);
    constexpr int numNotes = 12;

    for (int note = 0; note < numNotes; ++note)
        blocks[1].addEvent (juce::MidiMessage::noteOn (1, 48 + note, 0.8f), note * 20);

    if (GetParam() != Format::vst3)
    {
        const std::vector<juce::uint8> longSysEx (64, 0x11);
        blocks[2].addEvent (juce::MidiMessage::createSysExMessage (longSysEx.data(), (int) longSysEx.size()), 100);
    }

    blocks[2].addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 200);

    for (int note = 0; note < numNotes; ++note)
        blocks[12].addEvent (juce::MidiMessage::noteOff (1, 48 + note), note * 10);

    // As many events as the busiest block, for notes that are not sounding (so the plug-in has
    // nothing to do): the VST3 host's event list grows to its working size once, as in any host
    // after its first busy block.
    juce::MidiBuffer hostWarmUp;

    for (int note = 0; note < numNotes; ++note)
        hostWarmUp.addEvent (juce::MidiMessage::noteOff (1, 100 + note), note);

    int heapCalls = -1;
    float loudest = 0.0f;

    std::thread audioThread ([&]
    {
        // A first block on this thread, uncounted: a thread's first touch of a loaded library's
        // thread-local storage allocates it, once, in the C library.
        block.clear();
        instance->processBlock (block, hostWarmUp);

        const HeapCallCounter counter;

        for (auto& midi : blocks)
        {
            block.clear();
            instance->processBlock (block, midi);
            loudest = juce::jmax (loudest, block.getMagnitude (0, block.getNumSamples()));
        }

        heapCalls = counter.count();
    });
    audioThread.join();

    EXPECT_GT (loudest, 0.05f) << "the notes were not heard";
    EXPECT_EQ (heapCalls, 0);
}

namespace
{
    // Anonymous memory the process holds in RAM, the plug-in's among it as it shares the host's
    // process: a decoded channel is mapped by itself, so freeing one hands its pages back at once.
    double residentMegabytes()
    {
        return (double) ProcessMemory::statusBytes ("RssAnon") / (1024.0 * 1024.0);
    }

    // The most any one anonymous mapping holds in RAM: a decoded channel's, whole, once all of it
    // has been written.
    double largestMappingMegabytes()
    {
        long largest = 0;
        bool anonymous = false;

        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/smaps").loadFileAsString()))
        {
            auto tokens = juce::StringArray::fromTokens (line, false);
            tokens.removeEmptyStrings();

            // A mapping's first line: its address range, permissions, offset, device, inode and,
            // for a file's, the file.
            if (tokens.size() >= 5 && tokens[0].containsChar ('-') && ! tokens[0].endsWithChar (':'))
                anonymous = tokens.size() == 5;
            else if (anonymous && tokens[0] == "Rss:")
                largest = std::max (largest, (long) tokens[1].getLargeIntValue());
        }

        return (double) largest / 1024.0;
    }
}

// With its editor closed, the plug-in's timers run on its own message thread: a sample replaced while
// a note still plays it is kept until the note ends, then freed by a timer of the processor. The
// sample's sizes stand out from everything else the process holds: two minutes of stereo at 44.1 kHz
// keep 20 MiB of waveform (freed once the new sample is in place) and 3.4 MiB of sound, its first
// ten seconds (freed by the timer once the note has ended), each mapped apart, so that its pages go
// back to the system as it goes.
TEST_P (HostedPlugin, ASampleReplacedDuringANoteIsFreedByATimerWithTheEditorClosed)
{
    const auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);

    const auto first = folder.getChildFile ("first.wav");
    const auto frames = (int) PluginHost::sampleRate * 120;
    ASSERT_TRUE (AudioTestFiles::write (first, AudioTestFiles::makeSines ({ toneFrequency, toneFrequency }, frames,
                                                                          PluginHost::sampleRate, 0.5f),
                                        PluginHost::sampleRate));
    const auto waveForm = frames * 4.0 / (1024.0 * 1024.0);
    const auto sound = 2.0 * PluginHost::sampleRate * 10.0 * 4.0 / (1024.0 * 1024.0);

    restore (*instance, PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.0f }, first.getFullPathName()));
    ASSERT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));
    // The sound plays before the rest of the waveform has decoded.
    // Judged by its own mapping: memory the C library keeps after a free counts in the process's
    // total, which may then pass the waveform's size before the waveform has.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return largestMappingMegabytes() >= waveForm; }, waitMs))
        << "the first sample never came in whole";

    juce::AudioBuffer<float> block (instance->getTotalNumOutputChannels(), PluginHost::blockSize);
    const auto play = [&] (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        block.clear();
        instance->processBlock (block, midi);
    };

    play (juce::MidiMessage::noteOn (1, 60, 1.0f));
    ASSERT_GT (block.getMagnitude (0, PluginHost::blockSize), 0.05f);
    // The session's copy of the sound is encoded on a thread of low priority, whose working memory
    // (MiBs of it) would be taken for the sound's if it were let go after this: a save waits for
    // that encode to end.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto resident = residentMegabytes();

    // A short one, so that it adds next to nothing.
    const auto second = folder.getChildFile ("second.wav");
    ASSERT_TRUE (AudioTestFiles::write (second, AudioTestFiles::makeSines ({ toneFrequency }, 4410, PluginHost::sampleRate, 0.5f),
                                        PluginHost::sampleRate));
    restore (*instance, PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.0f }, second.getFullPathName()));
    ASSERT_TRUE (MessagePump::runUntil ([&] { return residentMegabytes() < resident - 0.75 * waveForm; }, waitMs))
        << "the second sample never took the first one's place";
    const auto replaced = residentMegabytes();
    EXPECT_GT (replaced, resident - waveForm - 0.5 * sound) << "the sound was freed while a note played it";

    play (juce::MidiMessage::noteOff (1, 60));
    const auto released = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (MessagePump::runUntil ([&] { return residentMegabytes() < replaced - 0.75 * sound; }, waitMs))
        << "the first sample's sound was never freed";
    std::cout << "freed " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - released)
              << " ms after its note ended\n";
}

namespace
{
    // The process's threads, by id, with whether each is asleep right now.
    std::map<juce::String, bool> threadsAsleep()
    {
        std::map<juce::String, bool> threads;

        for (const auto& thread : ProcessThreads::list())
            threads[thread.id] = thread.asleep;

        return threads;
    }

    bool allAsleepBut (const juce::String& tid)
    {
        const auto threads = threadsAsleep();
        return std::all_of (threads.begin(), threads.end(), [&] (const auto& t) { return t.first == tid || t.second; });
    }
}

// Unloading ends every thread the plug-in started (its message thread, the framework's timer thread,
// the sample loader), asleep as they are most of the time: after an instance has played a sample and
// had its editor opened and closed, and every thread of the process but this one sleeps, destroying it
// leaves the process with the threads it had before. How long opening the editor and destroying the
// instance took is printed.
TEST_P (HostedPlugin, UnloadingEndsEveryThreadThePlugInStartedWhileAsleep)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";

    const auto tone = writeTone ("tone.wav");
    const auto thisThread = juce::String (gettid());
    const auto milliseconds = [] (double since) { return juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - since); };

    std::map<juce::String, bool> whileLoaded;
    const auto useAnInstance = [&]
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        restore (*instance, PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.0f }, tone.getFullPathName()));
        ASSERT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));
        whileLoaded = threadsAsleep();

        ASSERT_TRUE (MessagePump::runUntil ([&] { return allAsleepBut (thisThread); }, waitMs));
        auto started = juce::Time::getMillisecondCounterHiRes();
        auto window = openEditorWindow (*instance, { 0, 0 });
        ASSERT_NE (window, nullptr);
        std::cout << "editor opened in " << milliseconds (started) << " ms, ";
        ASSERT_TRUE (MessagePump::runUntil ([&] { return window->isShowing(); }, waitMs));
        window.reset();

        ASSERT_TRUE (MessagePump::runUntil ([&] { return allAsleepBut (thisThread); }, waitMs));
        started = juce::Time::getMillisecondCounterHiRes();
        instance.reset();
        std::cout << "instance destroyed in " << milliseconds (started) << " ms\n";
    };

    // A first round starts whatever the host itself starts on first use. The host's own timer thread
    // is started by a message its first timer posts, which a round may not dispatch, so that thread
    // could start in the second round and count as the plug-in's: a timer starts it here first.
    juce::Timer::callAfterDelay (1, [] {});
    ASSERT_TRUE (MessagePump::runUntil ([] { return ProcessThreads::countNamed ("JUCE Timer") == 1; }, waitMs));
    useAnInstance();
    ASSERT_FALSE (HasFatalFailure());
    const auto before = threadsAsleep();

    useAnInstance();
    ASSERT_FALSE (HasFatalFailure());

    const auto startedBy = [&before] (const std::map<juce::String, bool>& threads)
    {
        return std::count_if (threads.begin(), threads.end(), [&] (const auto& t) { return before.count (t.first) == 0; });
    };

    // The loader and the plug-in's message thread at least (the timer thread too, unless a format
    // keeps the framework alive between instances).
    EXPECT_GE (startedBy (whileLoaded), 2) << "the instance started no threads of its own";
    juce::String outliving;

    for (const auto& thread : ProcessThreads::list())
        if (before.count (thread.id) == 0)
            outliving << " " << thread.name << " (" << thread.id << ")";

    EXPECT_EQ (startedBy (threadsAsleep()), 0) << "threads started with the instance outlived it:" << outliving;
}

// A session of many instances: each instance loads a sample and is saved, and the threads the
// plug-in runs for them are the same few for four instances as for one (its message thread, the
// framework's timer thread, two loaders and an encoder), each under a name a host's thread list
// shows.
TEST_P (HostedPlugin, InstancesShareTheThreadsOfThePlugInEachNamed)
{
    const auto tone = writeTone ("tone.wav");
    const auto loadAndSave = [&] (juce::AudioPluginInstance& instance)
    {
        restore (instance, PluginState::make ({ 0.0f, 2.0f, 1.0f, 0.0f }, tone.getFullPathName()));
        ASSERT_TRUE (PluginHost::waitUntilSounding (instance, waitMs));
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
    };

    // The host's own threads start with its first instance.
    {
        const auto warmUp = makeInstance();
        ASSERT_NE (warmUp, nullptr);
        loadAndSave (*warmUp);
    }

    juce::StringArray before;

    for (const auto& thread : ProcessThreads::list())
        before.add (thread.id);

    const auto startedSinceBefore = [&before]
    {
        std::vector<ProcessThread> started;

        for (const auto& thread : ProcessThreads::list())
            if (! before.contains (thread.id))
                started.push_back (thread);

        return started;
    };

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    instances.push_back (makeInstance());
    ASSERT_NE (instances.back(), nullptr);
    loadAndSave (*instances.back());
    const auto forOne = startedSinceBefore();

    // Found by name: the framework names no thread whose name is longer than the kernel keeps.
    for (const auto& [name, count] : { std::pair { "Velloria events", 1 }, std::pair { "Velloria loader", 2 },
                                       std::pair { "Velloria encode", 1 } })
        EXPECT_EQ (ProcessThreads::countNamed (name), count) << name;

    for (int i = 1; i < 4; ++i)
    {
        instances.push_back (makeInstance());
        ASSERT_NE (instances.back(), nullptr);
        loadAndSave (*instances.back());
    }

    juce::String names;

    for (const auto& thread : startedSinceBefore())
        names << " " << thread.name;

    EXPECT_EQ (startedSinceBefore().size(), forOne.size()) << "four instances run these threads:" << names;
}

// A VST3 host lists the plug-in's programs from the program list the root unit names, as the VST3
// validator's program scan does: one list holding one program, which has a name.
using HostedVST3Plugin = PluginHostTest;

TEST_F (HostedVST3Plugin, ListsItsOneProgramByName)
{
    PluginHost host;
    juce::String error;
    const auto instance = host.createInstance (Format::vst3, error);
    ASSERT_NE (instance, nullptr) << error;

    struct ProgramListReader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
            auto* component = client.getIComponentPtr();

            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &unitInfo) != Steinberg::kResultOk
                || unitInfo == nullptr)
                return;

            Steinberg::Vst::UnitInfo root {};
            Steinberg::Vst::ProgramListInfo list {};
            numLists = unitInfo->getProgramListCount();

            if (unitInfo->getUnitInfo (0, root) == Steinberg::kResultOk
                && unitInfo->getProgramListInfo (0, list) == Steinberg::kResultOk
                && list.id == root.programListId)
            {
                for (Steinberg::int32 index = 0; index < list.programCount; ++index)
                {
                    Steinberg::Vst::String128 name {};
                    unitInfo->getProgramName (list.id, index, name);
                    names.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
                }
            }

            unitInfo->release();
        }

        Steinberg::int32 numLists = -1;
        juce::StringArray names;
    };

    ProgramListReader reader;
    instance->getExtensions (reader);

    EXPECT_EQ (reader.numLists, 1);
    EXPECT_EQ (reader.names, juce::StringArray { "Default" });
}

// The host turns a parameter, as a DAW's automation does, while the editor is open in its window
// and the plug-in's own message thread has been asleep: the editor's knob turns on the screen.
// (Pixels are read in the VST3 host only, see above.)
TEST_F (HostedVST3Plugin, AParameterTheHostChangesTurnsTheOpenEditorsKnob)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";

    PluginHost host;
    juce::String error;
    const auto instance = host.createInstance (Format::vst3, error);
    ASSERT_NE (instance, nullptr) << error;
    auto* attack = findParameter (*instance, "Attack");
    ASSERT_NE (attack, nullptr);

    const auto window = openEditorWindow (*instance, { 0, 0 });
    ASSERT_NE (window, nullptr);

    // Shown, painted, and still: with no sample loaded nothing on the panel moves by itself.
    juce::Image shown;
    const auto isStill = [&]
    {
        const auto before = shown;
        shown = captureWindow (x11, *window);
        return showsThePanel (shown) && picturesMatch (before, shown);
    };
    ASSERT_TRUE (MessagePump::runUntil (isStill, waitMs)) << "the editor was never shown still";

    attack->setValueNotifyingHost (attack->getValue() < 0.5f ? 1.0f : 0.0f);

    EXPECT_TRUE (MessagePump::runUntil ([&] { return ! picturesMatch (shown, captureWindow (x11, *window)); }, waitMs))
        << "the knob never moved";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& formatInfo)
                          { return PluginHost::nameOf (formatInfo.param).toStdString(); });
