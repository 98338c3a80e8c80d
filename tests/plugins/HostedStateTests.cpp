// The saved state of the built VST3 and LV2 plug-ins in the framework's own hosting: a session whose
// stereo sample is gone plays on both outputs what the file played, and restores that reach the
// plug-in off its message thread beside its editor leave it playing what they name, with no
// assertion (as in every hosted test).
//
// Which thread may restore is the formats' business. The framework's hosting restores on its message
// thread, and asserts so; a VST3 plug-in may be restored on the host's UI thread only, which is the
// plug-in's message thread while its editor is shown (the wrapper asserts that too). So with the
// editor shown, both restore on the host's thread; with it closed, the LV2 plug-in is restored on
// the host's thread, which is then not its own message thread, and the VST3 plug-in on a thread of
// the test's through its component. In-process, the processor and its editor are restored from
// several threads at once (tests/ui/ConcurrentRestoreTests.cpp), under the sanitizers too.

#include "HostEditorWindow.h"
#include "HostedPluginTest.h"
#include "PluginHost.h"
#include "PluginState.h"

#include "app/X11Session.h"
#include "engine/StateRegressionTable.h"
#include "support/AudioTestFiles.h"
#include "support/MessagePump.h"
#include "support/SignalMeasure.h"
#include "support/TemporaryFolder.h"

// The VST3 SDK's interfaces, as a VST3 host uses them, under the SDK's own warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion",
                                     "-Wcast-align", "-Wredundant-decls", "-Wswitch-enum", "-Wpedantic", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

namespace
{
    using Format = PluginHost::Format;
    using HostedPlugins::waitForParameters;
    using HostedPlugins::waitMs;

    // A short attack and release, so a note's course is the sample's and each note ends with itself.
    constexpr std::array<float, 4> plainEnvelope { 0.0f, 0.0f, 1.0f, 0.0f };

    // The stereo sample's two tones, and the one the instances start with.
    constexpr double leftFrequency = 330.0, rightFrequency = 495.0, startFrequency = 441.0;

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = a.getNumSamples() == b.getNumSamples() && a.getNumChannels() == b.getNumChannels() ? 0.0f : 1.0e9f;

        for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
            for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return largest;
    }

    // Notes 60 and 72, a third of a second each, one after the other.
    juce::AudioBuffer<float> playTwoNotes (juce::AudioPluginInstance& instance)
    {
        const auto length = (int) PluginHost::sampleRate / 3;
        const auto first = PluginHost::render (instance, 60, length);
        const auto second = PluginHost::render (instance, 72, length);

        juce::AudioBuffer<float> both (first.getNumChannels(), 2 * length);

        for (int channel = 0; channel < both.getNumChannels(); ++channel)
        {
            both.copyFrom (channel, 0, first, channel, 0, length);
            both.copyFrom (channel, length, second, channel, 0, length);
        }

        return both;
    }

    // The frequencies the two outputs sound in the later half of half a second of note 60.
    std::array<double, 2> pitchesOfBothOutputs (juce::AudioPluginInstance& instance)
    {
        const auto output = PluginHost::render (instance, 60, (int) PluginHost::sampleRate / 2);
        const auto half = output.getNumSamples() / 2;
        return { SignalMeasure::frequency (output.getReadPointer (0, half), half, PluginHost::sampleRate),
                 SignalMeasure::frequency (output.getReadPointer (1, half), half, PluginHost::sampleRate) };
    }

    bool soundsAt (juce::AudioPluginInstance& instance, double left, double right)
    {
        const auto pitches = pitchesOfBothOutputs (instance);
        return std::abs (pitches[0] - left) < left * 0.002 && std::abs (pitches[1] - right) < right * 0.002;
    }

    class HostedState : public PluginHostTest,
                        public testing::WithParamInterface<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> makeInstance() { return HostedPlugins::makeInstance (host, GetParam()); }

        juce::File writeStereoTone (const juce::String& relativePath, int bitsPerSample)
        {
            const auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            const auto tones = AudioTestFiles::makeSines ({ leftFrequency, rightFrequency }, (int) PluginHost::sampleRate,
                                                          PluginHost::sampleRate, 0.5f);
            EXPECT_TRUE (AudioTestFiles::write (file, tones, PluginHost::sampleRate, bitsPerSample));
            return file;
        }

        // The host's state of an instance that played the file with the plain envelope.
        juce::MemoryBlock sessionPlaying (const juce::File& file)
        {
            juce::MemoryBlock saved;
            const auto instance = makeInstance();

            if (instance == nullptr)
                return saved;

            restoreOnTheHostsThread (*instance, PluginHost::wrapPluginState (GetParam(), PluginState::make (plainEnvelope, file.getFullPathName())));
            EXPECT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));
            instance->getStateInformation (saved);
            return saved;
        }

        // An instance playing a mono tone, which a restore that changes no sound leaves playing.
        std::unique_ptr<juce::AudioPluginInstance> instancePlayingTheStartTone()
        {
            auto instance = makeInstance();

            if (instance == nullptr)
                return instance;

            const auto file = folder.getChildFile ("start.wav");
            EXPECT_TRUE (AudioTestFiles::write (file, AudioTestFiles::makeSines ({ startFrequency }, (int) PluginHost::sampleRate,
                                                                                 PluginHost::sampleRate, 0.5f), PluginHost::sampleRate));
            restoreOnTheHostsThread (*instance, PluginHost::wrapPluginState (GetParam(), PluginState::make (plainEnvelope, file.getFullPathName())));
            EXPECT_TRUE (PluginHost::waitUntilSounding (*instance, waitMs));
            return instance;
        }

        static void restoreOnTheHostsThread (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState)
        {
            instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
        }

        // A restore that reaches the plug-in off its message thread while its editor is closed.
        void restoreOffItsMessageThread (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState)
        {
            if (GetParam() == Format::lv2)
            {
                restoreOnTheHostsThread (instance, hostState);
                return;
            }

            // The component's own stream, which the host keeps base-64 encoded in its state.
            const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            juce::MemoryBlock stream;
            ASSERT_TRUE (xml != nullptr && stream.fromBase64Encoding (xml->getChildElementAllSubText ("IComponent", {})));

            struct ComponentOf : juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
                Steinberg::Vst::IComponent* component = nullptr;
            } visitor;

            instance.getExtensions (visitor);
            auto* component = visitor.component;
            ASSERT_NE (component, nullptr);
            Steinberg::MemoryStream input (stream.getData(), (Steinberg::TSize) stream.getSize());
            Steinberg::tresult result = Steinberg::kResultFalse;
            std::thread ([&] { result = component->setState (&input); }).join();
            EXPECT_EQ (result, Steinberg::kResultOk);
        }

        PluginHost host;
        TemporaryFolder folder;
    };
}

// A session moved where its stereo sample is not: a fresh instance plays both channels of the sound
// the state kept, bit for bit for a 16-bit source and within a 24-bit step for a float one.
TEST_P (HostedState, AStereoSampleWhoseFileIsGonePlaysOnBothOutputsAsTheFileDid)
{
    for (const auto& [bitsPerSample, largestError] : { std::pair { 16, 0.0f }, std::pair { 32, (float) std::ldexp (1.0, -23) } })
    {
        SCOPED_TRACE (std::to_string (bitsPerSample) + "-bit source");
        const auto file = writeStereoTone ("elsewhere/duo " + juce::String (bitsPerSample) + ".wav", bitsPerSample);

        juce::AudioBuffer<float> played;
        juce::MemoryBlock saved;
        {
            const auto first = makeInstance();
            ASSERT_NE (first, nullptr);
            restoreOnTheHostsThread (*first, PluginHost::wrapPluginState (GetParam(), PluginState::make (plainEnvelope, file.getFullPathName())));
            ASSERT_TRUE (PluginHost::waitUntilSounding (*first, waitMs));
            ASSERT_TRUE (waitForParameters (*first, plainEnvelope));
            played = playTwoNotes (*first);
            first->getStateInformation (saved);
        }

        juce::AudioBuffer<float> right (1, played.getNumSamples());
        right.copyFrom (0, 0, played, 1, 0, played.getNumSamples());
        ASSERT_GT (largestDifference (juce::AudioBuffer<float> (played.getArrayOfWritePointers(), 1, played.getNumSamples()), right), 0.1f)
            << "the file's channels sound alike";

        ASSERT_TRUE (file.deleteFile());

        const auto fresh = makeInstance();
        ASSERT_NE (fresh, nullptr);
        restoreOnTheHostsThread (*fresh, saved);
        ASSERT_TRUE (PluginHost::waitUntilSounding (*fresh, waitMs));
        ASSERT_TRUE (waitForParameters (*fresh, plainEnvelope));
        EXPECT_LE (largestDifference (playTwoNotes (*fresh), played), largestError);
    }
}

// Restores of a session whose file is there, one whose file is gone but kept, and one whose kept
// audio is damaged, each with the editor shown before it, shown right after it (while its sample
// loads) or once it has settled.
TEST_P (HostedState, RestoresOffThePlugInsMessageThreadBesideItsEditorPlayWhatTheyName)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (DISPLAY)";

    const auto present = sessionPlaying (writeStereoTone ("present.wav", 16));
    const auto goneFile = writeStereoTone ("gone/duo.wav", 16);
    const auto gone = sessionPlaying (goneFile);
    ASSERT_TRUE (goneFile.deleteFile());

    juce::MemoryBlock damagedBlock;
    ASSERT_TRUE (juce::File (VELLORIA_STATE_REGRESSIONS).getChildFile ("kept-copy-beyond-the-loaders-bound.state").loadFileAsData (damagedBlock));
    const auto damaged = PluginHost::wrapPluginState (GetParam(), damagedBlock);
    ASSERT_FALSE (HasFailure());

    enum class Editor { shownBefore, shownRightAfter, shownOnceSettled };

    const struct
    {
        const char* name;
        const juce::MemoryBlock& state;
        double left, right; // what plays once it has settled
    } sessions[] {
        { "the file is there", present, leftFrequency, rightFrequency },
        { "the file is gone, its sound kept", gone, leftFrequency, rightFrequency },
        { "the file is gone, its kept sound damaged", damaged, startFrequency, startFrequency },
    };

    for (const auto& session : sessions)
        for (const auto editor : { Editor::shownBefore, Editor::shownRightAfter, Editor::shownOnceSettled })
        {
            SCOPED_TRACE (std::string (session.name) + ", the editor "
                          + (editor == Editor::shownBefore ? "shown before" : editor == Editor::shownRightAfter ? "shown right after" : "shown once settled"));

            const auto instance = instancePlayingTheStartTone();
            ASSERT_NE (instance, nullptr);
            std::unique_ptr<juce::DocumentWindow> window;

            if (editor == Editor::shownBefore)
            {
                window = openEditorWindow (*instance, { 100, 100 });
                restoreOnTheHostsThread (*instance, session.state);
            }
            else
            {
                restoreOffItsMessageThread (*instance, session.state);

                if (editor == Editor::shownRightAfter)
                    window = openEditorWindow (*instance, { 100, 100 });
            }

            EXPECT_TRUE (MessagePump::runUntil ([&] { return soundsAt (*instance, session.left, session.right); }, waitMs));

            if (editor == Editor::shownOnceSettled)
                window = openEditorWindow (*instance, { 100, 100 });

            ASSERT_NE (window, nullptr);
            EXPECT_TRUE (MessagePump::runUntil ([&] { return window->isShowing(); }, waitMs));
            EXPECT_TRUE (soundsAt (*instance, session.left, session.right));

            window.reset();
            MessagePump::runPending();
        }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedState, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& formatInfo)
                          { return PluginHost::nameOf (formatInfo.param).toStdString(); });
