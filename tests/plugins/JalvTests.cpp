// The LV2 plug-in in Debian's jalv, a real LV2 host, on the test run's JACK server: our JACK client
// plays notes into jalv's MIDI input and records its two outputs. The state jalv starts from is
// written by the processor itself, with a sample loaded, as LV2 hosts save it on disk.

#include "engine/VellotriaAudioProcessor.h"
#include "support/AudioTestFiles.h"
#include "support/SignalMeasure.h"
#include "support/TemporaryFolder.h"

#include "JackNoteClient.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    constexpr double toneFrequency = 441.0;
    constexpr int waitMs = 20000;

    juce::String uniqueName (const juce::String& base)
    {
        return base + "-" + juce::String (juce::Time::getHighResolutionTicks());
    }

    // A state folder as LV2 hosts keep one (jalv -l reads it): the plug-in's state block, base-64
    // encoded in its one string property.
    void writeStateFolder (const juce::File& folder, const juce::MemoryBlock& pluginState)
    {
        const juce::String uri (VELLORIA_LV2_URI);
        folder.createDirectory();
        folder.getChildFile ("manifest.ttl").replaceWithText (
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "<state.ttl> a pset:Preset ; lv2:appliesTo <" + uri + "> ; rdfs:seeAlso <state.ttl> .\n");
        folder.getChildFile ("state.ttl").replaceWithText (
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "<> a pset:Preset ;\n"
            "\tlv2:appliesTo <" + uri + "> ;\n"
            "\tstate:state [ <" + uri + ":StateString> \"" + pluginState.toBase64Encoding() + "\" ] .\n");
    }

    // jalv running the build's LV2 bundle from a state folder, under a client name of its own.
    class Jalv
    {
    public:
        explicit Jalv (const juce::File& stateFolder)
            : name (uniqueName ("velloria-jalv"))
        {
            // Hosts find bundles through LV2_PATH; only the build tree's folder is searched.
            setenv ("LV2_PATH", juce::File (VELLORIA_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);
            started = process.start (juce::StringArray { "jalv", "-i", "-x", "-n", name, "-l", stateFolder.getFullPathName() },
                                     0);
        }

        ~Jalv()
        {
            process.kill();
        }

        std::string port (const char* symbol) const { return (name + ":" + symbol).toStdString(); }

        juce::String name;
        juce::ChildProcess process;
        bool started = false;
    };

    float peakOf (const std::vector<float>& samples)
    {
        float peak = 0.0f;

        for (const auto sample : samples)
            peak = std::max (peak, std::abs (sample));

        return peak;
    }
}

TEST (Jalv, PlaysTheSampleOfItsStateAtThePitchOfEachNote)
{
    TemporaryFolder folder;
    const auto tone = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (AudioTestFiles::write (tone, AudioTestFiles::makeSines ({ toneFrequency }, 88200, 44100.0, 0.5f), 44100.0));

    juce::MemoryBlock state;
    {
        VellotriaAudioProcessor processor;
        ASSERT_TRUE (processor.loadFile (tone.getFullPathName()));
        processor.getStateInformation (state);
    }
    writeStateFolder (folder.getChildFile ("state"), state);

    Jalv jalv (folder.getChildFile ("state"));
    ASSERT_TRUE (jalv.started);

    JackNoteClient client (uniqueName ("velloria-notes").toStdString());
    ASSERT_TRUE (client.isOpen()) << "no JACK server (JACK_DEFAULT_SERVER) to connect to";
    ASSERT_TRUE (client.connect (jalv.port ("in"), { jalv.port ("audio_out_1"), jalv.port ("audio_out_2") }, waitMs))
        << "jalv's ports never appeared or would not connect";

    // The plug-in loads a restored sample on its own message thread: notes are played until one sounds.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
    bool sounding = false;

    while (! sounding && juce::Time::getMillisecondCounter() < deadline)
    {
        client.playAndRecord ({ 60 }, 4096);
        ASSERT_TRUE (client.waitUntilRecorded (waitMs));
        sounding = peakOf (client.getRecording (0)) > 0.05f;
    }

    ASSERT_TRUE (sounding) << "jalv stayed silent";

    const auto rate = client.getSampleRate();

    for (const auto& [note, expected] : { std::pair { 60, toneFrequency }, std::pair { 72, toneFrequency * 2.0 } })
    {
        SCOPED_TRACE ("note " + std::to_string (note));
        const auto numSamples = (int) rate / 2;
        client.playAndRecord ({ note }, numSamples);
        ASSERT_TRUE (client.waitUntilRecorded (waitMs));

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& recorded = client.getRecording (channel);
            const auto* laterHalf = recorded.data() + numSamples / 2;
            EXPECT_GT (peakOf (client.getRecording (channel)), 0.05f);
            EXPECT_NEAR (SignalMeasure::frequency (laterHalf, numSamples / 2, rate), expected, expected * 0.003);
        }
    }
}
