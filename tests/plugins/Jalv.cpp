/*
 * Runs the jalv LV2 host as a child process and judges the plug-in inside it by the sound recorded
 * through JACK. The free functions write a plug-in state to disk in the form jalv loads, read one
 * back and move its folder. A Jalv object spawns the host on such a folder, and its name ties
 * together the JACK client, the port names and the log file. A caller checks started before
 * connecting a client, and the destructor ends and reaps the process before it reads the log.
 */
#include "Jalv.h"

#include "support/MessagePump.h"
#include "support/SignalMeasure.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

float JalvHost::peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (const auto sample : samples)
        peak = std::max (peak, std::abs (sample));

    return peak;
}

juce::String JalvHost::uniqueName (const juce::String& base)
{
    return base + "-" + juce::String (juce::Time::getHighResolutionTicks());
}

juce::String JalvHost::stateProperty()
{
    return juce::String (VELLORIA_LV2_URI) + ":StateString";
}

void JalvHost::writeStateFolder (const juce::File& folder, const juce::MemoryBlock& pluginState)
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
        "\tstate:state [ <" + stateProperty() + "> \"" + pluginState.toBase64Encoding() + "\" ] .\n");
}

// The framework's base-64 has no quotes or escapes, so the literal is the text between its quotes.
juce::String JalvHost::samplePathSavedIn (const juce::File& folder)
{
    const auto turtle = folder.getChildFile ("state.ttl").loadFileAsString();
    // Looking for the property first skips the quotes of earlier literals. A missing file or
    // property leaves the literal empty, which the check below turns into an empty path.
    const auto literal = turtle.fromFirstOccurrenceOf ("<" + stateProperty() + ">", false, false)
                               .fromFirstOccurrenceOf ("\"", false, false)
                               .upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock block;

    if (literal.isEmpty() || ! block.fromBase64Encoding (literal))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->getStringAttribute ("samplePath") : juce::String();
}

juce::File JalvHost::moveElsewhere (const juce::File& stateFolder)
{
    const auto elsewhere = stateFolder.getSiblingFile ("elsewhere");
    const auto moved = elsewhere.getChildFile (stateFolder.getFileName());
    // The new parent must exist before the move. For example, /tmp/a/session becomes
    // /tmp/a/elsewhere/session, so a Jalv started on it also runs and logs in elsewhere.
    return elsewhere.createDirectory() && stateFolder.moveFileTo (moved) ? moved : juce::File();
}

Jalv::Jalv (const juce::File& stateFolder, Kind kind)
    : name (JalvHost::uniqueName ("velloria-jalv")),
      output (stateFolder.getParentDirectory().getChildFile (name + ".log"))
{
    // Hosts find bundles through LV2_PATH; only the bundle's own folder is searched.
    setenv ("LV2_PATH", juce::File (VELLORIA_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);
    // env changes directory and then replaces itself with jalv, so pid is jalv's own and signals
    // reach it directly.
    juce::StringArray arguments { "env", "-C", stateFolder.getParentDirectory().getFullPathName() };

    // -x makes jalv insist on the exact client name: if JACK renamed it, port() would name ports
    // that do not exist.
    if (kind == Kind::console)
        arguments.addArray ({ "jalv", "-i", "-x", "-n", name });
    else
        arguments.addArray ({ "jalv.gtk3", "-x", "--jack-name", name });

    if (kind == Kind::gtk)
        arguments.add ("-g");

    arguments.addArray ({ "-l", stateFolder.getFullPathName() });

    std::vector<char*> argv;

    // The pointers refer to text owned by arguments, which must stay alive and unchanged until the
    // spawn.
    for (auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto outputPath = output.getFullPathName();
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the open, so that stderr goes to the log too, where the destructor looks for
    // assertions.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    // Success means only that env was started: when jalv is not installed, env exits and the ports
    // do not appear. environ hands on LV2_PATH and whatever a test set before.
    started = posix_spawnp (&pid, "env", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
}

Jalv::~Jalv()
{
    // Without a child, pid may still be -1, and kill would then signal every process this user may
    // signal.
    if (! started)
        return;

    if (! hasExited())
    {
        ::kill (pid, SIGTERM);

        if (! waitForExit (JalvHost::waitMs))
        {
            ADD_FAILURE() << "jalv did not quit when asked";
            ::kill (pid, SIGKILL);
            // Reaps the killed child, so that no zombie stays behind.
            waitForExit (JalvHost::waitMs);
        }
    }

    juce::StringArray lines;
    lines.addLines (output.loadFileAsString());

    for (const auto& line : lines)
        if (line.contains ("JUCE Assertion failure"))
            ADD_FAILURE() << "the plug-in in jalv printed: " << line;

    output.deleteFile();
}

bool Jalv::waitForExit (int timeoutMs)
{
    return MessagePump::runUntil ([this] { return hasExited(); }, timeoutMs);
}

bool Jalv::hasExited()
{
    // waitpid gives 0 while jalv runs and reports its end once. A later call would return -1 and
    // look like a running process, so the result is kept.
    if (! exited)
        exited = ::waitpid (pid, nullptr, WNOHANG) == pid;

    return exited;
}

void Jalv::connectAndWaitUntilSounding (JackNoteClient& client) const
{
    ASSERT_TRUE (client.isOpen()) << "no JACK server (JACK_DEFAULT_SERVER) to connect to";
    ASSERT_TRUE (client.connect (port ("in"), { port ("audio_out_1"), port ("audio_out_2") }, JalvHost::waitMs))
        << "jalv's ports never appeared or would not connect";

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) JalvHost::waitMs;
    bool sounding = false;

    while (! sounding && juce::Time::getMillisecondCounter() < deadline)
    {
        client.playAndRecord ({ 60 }, 4096);
        ASSERT_TRUE (client.waitUntilRecorded (JalvHost::waitMs));
        sounding = JalvHost::peakOf (client.getRecording (0)) > 0.05f;
    }

    ASSERT_TRUE (sounding) << "jalv stayed silent";
}

void Jalv::expectPlaysTheToneAtThePitchOfEachNote (double toneFrequency) const
{
    JackNoteClient client (JalvHost::uniqueName ("velloria-notes").toStdString());
    connectAndWaitUntilSounding (client);
    // A fatal assertion returns only from the function it stands in, so the helper's failure has
    // to be checked here.
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    const auto rate = client.getSampleRate();

    // Twelve semitones double the frequency: a 441 Hz tone is expected at 441 Hz for note 60 and
    // 882 Hz for note 72.
    for (const auto& [note, expected] : { std::pair { 60, toneFrequency }, std::pair { 72, toneFrequency * 2.0 } })
    {
        SCOPED_TRACE ("note " + std::to_string (note));
        const auto numSamples = (int) rate / 2;
        const auto retakeDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) JalvHost::waitMs;

        // A loaded machine makes the server skip a late client's cycle, and with it a note or
        // some of the audio: a recording during which the server reported it is taken again.
        // The report can come after the recording ended, so the pitch is also read in a way
        // that a break in the audio does not move.
        do
        {
            client.playAndRecord ({ note }, numSamples);
            ASSERT_TRUE (client.waitUntilRecorded (JalvHost::waitMs));
        } while (client.xrunSinceRecordingStarted() && juce::Time::getMillisecondCounter() < retakeDeadline);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& recorded = client.getRecording (channel);
            // At 48000 Hz numSamples is 24000 and the pitch is read from sample 12000 on, leaving
            // out the delay before the note arrives and its onset.
            const auto* laterHalf = recorded.data() + numSamples / 2;
            EXPECT_GT (JalvHost::peakOf (recorded), 0.05f);
            // The tolerance is 0.3 percent, about 5 cents: 1.3 Hz at 441 Hz.
            EXPECT_NEAR (SignalMeasure::medianPeriodFrequency (laterHalf, numSamples / 2, rate), expected, expected * 0.003);
        }
    }
}
