// The state carries the sample's path beside the parameters: restoring it brings the sample back
// through loadFile, a file that will not load is remembered but changes nothing, and input that is
// not such a state changes nothing but the parameters that parse in it.

#include "SamplerRig.h"

#include "support/MessagePump.h"
#include "support/SignalMeasure.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace
{
    // Reads the parameter in its own range, not the 0 to 1 form a host sees. The id must exist,
    // since an unknown one gives a null pointer.
    float plainValue (VellotriaAudioProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    void setPlainValue (VellotriaAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Only starts the work: the parameters are set when this returns, but a sample named by the
    // state may still be waiting to load. Two tests below call it from another thread.
    void startRestoring (VellotriaAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    // The named sample loads in the background: waits on the message thread until it is in place
    // or refused.
    void restore (VellotriaAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on, with the
        // failure recorded.
        startRestoring (processor, state);
        ASSERT_TRUE (MessagePump::runUntil ([&processor] { return ! processor.isLoading(); }, 10000));
    }

    // A state as this processor writes it, from XML text.
    juce::MemoryBlock stateFromXml (const juce::String& text)
    {
        juce::MemoryBlock state;
        const auto xml = juce::parseXML (text);

        // Text that does not parse gives an empty block and no failure here, so a slip in a test's
        // XML shows only in what the restore does.
        if (xml != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*xml, state);

        return state;
    }

    // Builds a state by hand that names any path, loadable or not, with the four values that
    // expectRestoredParameters looks for; change both together. The path is an attribute of the
    // root element, the parameters are PARAM children.
    juce::MemoryBlock stateNaming (const juce::String& path)
    {
        juce::XmlElement xml ("PARAMETERS");
        xml.setAttribute ("samplePath", path);

        for (const auto& [id, value] : { std::pair { "ATTACK", "0.3" }, { "DECAY", "1.25" }, { "SUSTAIN", "0.4" }, { "RELEASE", "4.5" } })
        {
            auto* child = xml.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", value);
        }

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        return state;
    }

    // These values must equal those in stateNaming and in the state written out in the test
    // without a sample.
    void expectRestoredParameters (VellotriaAudioProcessor& processor)
    {
        EXPECT_FLOAT_EQ (plainValue (processor, "ATTACK"), 0.3f);
        EXPECT_FLOAT_EQ (plainValue (processor, "DECAY"), 1.25f);
        EXPECT_FLOAT_EQ (plainValue (processor, "SUSTAIN"), 0.4f);
        EXPECT_FLOAT_EQ (plainValue (processor, "RELEASE"), 4.5f);
    }


    // Frequency identifies the sample. Level would not do, because a restored ATTACK of 0.3 s
    // means the note is still rising for the whole 0.3 s rendered. The note-off block keeps this
    // note from being held into later renders.
    double playedFrequency (SamplerRig& rig)
    {
        const auto numSamples = SamplerRig::secondsToSamples (0.3);
        const auto output = rig.render (numSamples, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
        rig.render (SamplerRig::blockSize, { { 0, juce::MidiMessage::noteOff (1, 60) } });
        return SignalMeasure::frequency (output.getReadPointer (0), numSamples, SamplerRig::sampleRate);
    }
}

TEST (SampleState, TheSampleComesBackInAFreshInstanceWhateverCharactersItsPathHas)
{
    const char* const paths[] {
        "kick.wav",
        "my samples/kick drum 01.wav",
        u8"Klänge/Ünïcødé ♪ tôn 日本.wav",
        u8"spaces at end /  two  spaces.aiff",
    };

    for (const auto* relativePath : paths)
    {
        // The bytes are UTF-8, and a juce::String made from a plain char pointer expects ASCII, so
        // the encoding has to be named here.
        const auto name = juce::String (juce::CharPointer_UTF8 (relativePath));
        SCOPED_TRACE (name.toStdString());

        SamplerRig saved;
        const auto file = saved.folder.getChildFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto written = saved.makeSineFile (name, { 630.0 }, 0.5);
        ASSERT_EQ (written, file);
        ASSERT_TRUE (saved.processor.loadFile (file.getFullPathName()));
        // Any value but the default of 0 would do: it shows that parameters and path travel in one
        // state.
        setPlainValue (saved.processor, "RELEASE", 2.5f);

        const auto state = StateBlocks::savedBy (saved.processor);

        SamplerRig restored;
        restore (restored.processor, state);

        EXPECT_EQ (restored.processor.getSamplePath(), file.getFullPathName());
        EXPECT_EQ (restored.processor.getSampleName(), file.getFileNameWithoutExtension());
        EXPECT_TRUE (restored.processor.getMissingSamplePath().isEmpty());
        EXPECT_TRUE (SignalMeasure::sameSamples (restored.processor.waveForm, saved.processor.waveForm));
        EXPECT_FLOAT_EQ (plainValue (restored.processor, "RELEASE"), 2.5f);
        EXPECT_NEAR (playedFrequency (restored), 630.0, 1.0);

        // And round again: the restored instance saves what it was given.
        EXPECT_EQ (StateBlocks::savedBy (restored.processor), state);
    }
}

TEST (SampleState, AMissingFileRestoresTheParametersAndIsStillNamedByTheNextSave)
{
    SamplerRig rig;
    // Neither the folder nor the file exists yet, so the path is absolute and well formed but
    // cannot be loaded.
    const auto missing = rig.folder.getChildFile ("gone away/kick.wav");

    // Into a fresh instance, and into one that already plays a sample, which it keeps.
    SamplerRig playing;
    const auto other = playing.makeSineFile ("other.wav", { 441.0 }, 0.5);
    ASSERT_TRUE (playing.processor.loadFile (other.getFullPathName()));

    for (auto* target : { &rig, &playing })
    {
        const auto soundsBefore = target->processor.getSampler().getNumSounds();
        // A counted reference, so a replaced sound could not be freed and its address taken by a
        // new one. It stays null for the fresh instance, which has no sound to ask for.
        juce::SynthesiserSound::Ptr soundBefore;

        if (soundsBefore > 0)
            soundBefore = target->processor.getSampler().getSound (0);

        const auto samplePathBefore = target->processor.getSamplePath();
        const auto waveFormLength = target->processor.waveForm.getNumSamples();

        restore (target->processor, stateNaming (missing.getFullPathName()));

        expectRestoredParameters (target->processor);
        // The two paths part here: the missing one is what the state asked for, while the sample
        // path still tells what is loaded, which is nothing for the fresh rig and other.wav for
        // the playing one.
        EXPECT_EQ (target->processor.getMissingSamplePath(), missing.getFullPathName());
        EXPECT_EQ (target->processor.getSamplePath(), samplePathBefore);
        EXPECT_EQ (target->processor.getSampler().getNumSounds(), soundsBefore);

        if (soundsBefore > 0)
        {
            EXPECT_EQ (target->processor.getSampler().getSound (0), soundBefore);
        }

        EXPECT_EQ (target->processor.waveForm.getNumSamples(), waveFormLength);

        const auto savedState = StateBlocks::savedBy (target->processor);
        const auto saved = juce::AudioProcessor::getXmlFromBinary (savedState.getData(), (int) savedState.getSize());
        ASSERT_NE (saved, nullptr);
        // The save names the missing file even while another sample plays, so saving while the
        // file is away does not lose the reference to it.
        EXPECT_EQ (saved->getStringAttribute ("samplePath"), missing.getFullPathName());
    }

    // The drive is back: the same state now brings the sample in.
    ASSERT_TRUE (missing.getParentDirectory().createDirectory());
    ASSERT_EQ (rig.makeSineFile ("gone away/kick.wav", { 882.0 }, 0.5), missing);

    // Restores the rig's own save, so the path has been through a failed load, a save and a second
    // restore before the file is found.
    restore (rig.processor, StateBlocks::savedBy (rig.processor));

    EXPECT_EQ (rig.processor.getSamplePath(), missing.getFullPathName());
    EXPECT_TRUE (rig.processor.getMissingSamplePath().isEmpty());
    EXPECT_NEAR (playedFrequency (rig), 882.0, 1.0);
}

TEST (SampleState, AStateWithoutASampleRestoresTheParametersAndKeepsTheSample)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("kept.wav", { 441.0 }, 0.5);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));
    const auto sound = rig.processor.getSampler().getSound (0);

    // As states were written before they named the sample.
    restore (rig.processor, stateFromXml (R"(<PARAMETERS>
                                                 <PARAM id="ATTACK" value="0.3"/><PARAM id="DECAY" value="1.25"/>
                                                 <PARAM id="SUSTAIN" value="0.4"/><PARAM id="RELEASE" value="4.5"/>
                                             </PARAMETERS>)"));

    expectRestoredParameters (rig.processor);
    EXPECT_EQ (rig.processor.getSampler().getSound (0), sound);
    EXPECT_EQ (rig.processor.getSamplePath(), file.getFullPathName());
    EXPECT_TRUE (rig.processor.getMissingSamplePath().isEmpty());
}

// Each case goes into an instance that plays a sample and holds known parameters: only the
// parameters that parse change, the sample never does. A block that is not laid out exactly as the
// framework writes a state, or whose text is not well-formed UTF-8 XML, changes nothing at all.
TEST (SampleState, BadInputChangesNothingButTheParametersThatParse)
{
    TemporaryFolder files;
    // With names ending in .wav, the extension cannot be the reason a load fails; the content or
    // the kind of file has to be.
    const auto directory = files.getChildFile ("a folder.wav");
    ASSERT_TRUE (directory.createDirectory());
    const auto textFile = files.getChildFile ("notes.wav");
    ASSERT_TRUE (textFile.replaceWithText ("not audio at all\n"));
    const auto emptyFile = files.getChildFile ("empty.wav");
    ASSERT_TRUE (emptyFile.create());
    // Opening a pipe for reading waits for a writer that never comes.
    const auto pipe = files.getChildFile ("pipe.wav");
    // mkfifo is a POSIX call, so this test needs such a system. A loader that opened the path
    // without looking at its kind would hang here.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // whatever.wav is never created. When this state is accepted, as with zeros after it, the
    // parameters change and the path is remembered as missing; when it is refused, neither
    // happens.
    const auto goodState = stateNaming (files.getChildFile ("whatever.wav").getFullPathName());

    const auto truncated = [&goodState] (size_t size)
    {
        return juce::MemoryBlock (goodState.getData(), juce::jmin (size, goodState.getSize()));
    };

    // Appends to a copy, so the length in the header still counts only the original text, and
    // goodState stays as it was for the other cases.
    const auto withBytesAfter = [&goodState] (std::initializer_list<char> bytes)
    {
        auto block = goodState;
        for (auto byte : bytes)
            block.append (&byte, 1);
        return block;
    };

    // The framework's binary layout around any bytes: magic, length, text, a zero.
    const auto blockOf = [] (const std::string& text)
    {
        // Writes the text as it stands, without the XML classes, so a block can hold what they
        // would not produce: broken UTF-8, a zero in the middle, a document type. std::string
        // carries its own length, so a zero does not cut the text short.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    using Values = std::array<float, 4>;
    // In the order attack, decay, sustain, release. Each starting value differs from the
    // parameter's default (0, 2, 1, 0) and from the restored one, so kept, reset and restored
    // values can be told apart.
    constexpr Values starting { 0.7f, 0.5f, 0.9f, 0.2f };
    constexpr Values restored { 0.3f, 1.25f, 0.4f, 4.5f };

    // Each parameter is judged by itself once the state as a whole is accepted. In the last case
    // "0,3" and "1e400" are not taken as numbers and leave 0.7 and 0.5, " +4E-1 " is read as 0.4,
    // and -7 is held to the range's minimum of 0.
    const struct
    {
        const char* name;
        juce::MemoryBlock state;
        // A state refused as a whole leaves the starting values; one accepted with a path that
        // cannot be loaded still brings in the restored ones.
        Values values;
        juce::String rememberedPath; // as missing; empty when the path is ignored
    } cases[] {
        { "names a directory", stateNaming (directory.getFullPathName()), restored, directory.getFullPathName() },
        { "names a text file", stateNaming (textFile.getFullPathName()), restored, textFile.getFullPathName() },
        { "names a file of 0 bytes", stateNaming (emptyFile.getFullPathName()), restored, emptyFile.getFullPathName() },
        { "names a pipe", stateNaming (pipe.getFullPathName()), restored, pipe.getFullPathName() },
        { "names a device", stateNaming ("/dev/zero"), restored, "/dev/zero" },
        { "names a relative path", stateNaming ("samples/kick.wav"), restored, {} },
        { "names an empty path", stateNaming ({}), restored, {} },
        { "truncated to its header", truncated (8), starting, {} },
        { "truncated inside its closing tag", truncated (goodState.getSize() - 3), starting, {} },
        { "cut in half", truncated (goodState.getSize() / 2), starting, {} },
        { "followed by bytes its header does not count", withBytesAfter ({ 'x', 0 }), starting, {} },
        { "followed by zeros", withBytesAfter ({ 0, 0, 0 }), restored, files.getChildFile ("whatever.wav").getFullPathName() },
        { "larger than any state of ours", stateNaming ("/" + juce::String::repeatedString ("long/", 14000) + "kick.wav"), starting, {} },
        { "text that is no UTF-8", blockOf ("<PARAMETERS samplePath=\"/tmp/\xc3(.wav\"><PARAM id=\"ATTACK\" value=\"0.3\"/></PARAMETERS>"), starting, {} },
        { "a zero inside its text", blockOf (std::string ("<PARAMETERS><PARAM id=\"ATTACK\" value=\"0.3\"/>") + '\0' + "</PARAMETERS>"), starting, {} },
        { "a document type with entities", blockOf (R"(<!DOCTYPE PARAMETERS [<!ENTITY a "0.3">]><PARAMETERS><PARAM id="ATTACK" value="&a;"/></PARAMETERS>)"), starting, {} },
        { "from another plug-in", stateFromXml (R"(<PluginState samplePath="/tmp/kick.wav">
                                                       <PARAM id="ATTACK" value="0.3"/></PluginState>)"), starting, {} },
        { "values that are no numbers", stateFromXml (R"(<PARAMETERS samplePath="">
                                                           <PARAM id="ATTACK" value="0.3"/><PARAM id="DECAY" value="fast"/>
                                                           <PARAM id="SUSTAIN" value="nan"/><PARAM id="RELEASE"/>
                                                           <PARAM id="VOLUME" value="0.9"/><OTHER id="DECAY" value="0.1"/>
                                                       </PARAMETERS>)"), { 0.3f, 0.5f, 0.9f, 0.2f }, {} },
        { "values in another notation or out of range", stateFromXml (R"(<PARAMETERS>
                                                           <PARAM id="ATTACK" value="0,3"/><PARAM id="DECAY" value="1e400"/>
                                                           <PARAM id="SUSTAIN" value=" +4E-1 "/><PARAM id="RELEASE" value="-7"/>
                                                       </PARAMETERS>)"), { 0.7f, 0.5f, 0.4f, 0.0f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case, so nothing remembered from one, such as a missing path, reaches
        // the next.
        SamplerRig rig;
        const auto file = rig.makeSineFile ("playing.wav", { 441.0 }, 0.5);
        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));
        setPlainValue (rig.processor, "ATTACK", starting[0]);
        setPlainValue (rig.processor, "DECAY", starting[1]);
        setPlainValue (rig.processor, "SUSTAIN", starting[2]);
        setPlainValue (rig.processor, "RELEASE", starting[3]);

        const auto sound = rig.processor.getSampler().getSound (0);
        // The comparison needs samples of its own: a load of equal length writes into the same
        // storage, and a buffer that shared it would only be compared with itself.
        const auto waveForm = SignalMeasure::ownCopy (rig.processor.waveForm);

        restore (rig.processor, c.state);

        EXPECT_FLOAT_EQ (plainValue (rig.processor, "ATTACK"), c.values[0]);
        EXPECT_FLOAT_EQ (plainValue (rig.processor, "DECAY"), c.values[1]);
        EXPECT_FLOAT_EQ (plainValue (rig.processor, "SUSTAIN"), c.values[2]);
        EXPECT_FLOAT_EQ (plainValue (rig.processor, "RELEASE"), c.values[3]);

        // Still one child per parameter: unknown ids such as VOLUME and elements with another tag
        // must not be added to the tree.
        EXPECT_EQ (rig.processor.apvts.state.getNumChildren(), 4);
        EXPECT_EQ (rig.processor.getSampler().getNumSounds(), 1);
        EXPECT_EQ (rig.processor.getSampler().getSound (0), sound);
        EXPECT_TRUE (SignalMeasure::sameSamples (rig.processor.waveForm, waveForm));
        EXPECT_EQ (rig.processor.getSamplePath(), file.getFullPathName());
        EXPECT_EQ (rig.processor.getMissingSamplePath(), c.rememberedPath);
        EXPECT_NEAR (playedFrequency (rig), 441.0, 1.0);
    }
}

// Hosts may restore a state on a thread of their own. The parameters and the remembered path are
// there at once; the file itself is loaded on the message thread.
TEST (SampleState, ARestoreOffTheMessageThreadLoadsTheSampleOnTheMessageThread)
{
    SamplerRig saved;
    const auto file = saved.makeSineFile ("from another thread.wav", { 630.0 }, 0.5);
    ASSERT_TRUE (saved.processor.loadFile (file.getFullPathName()));
    const auto state = StateBlocks::savedBy (saved.processor);

    SamplerRig restored;
    juce::MemoryBlock savedMeanwhile;

    std::thread hostThread ([&]
    {
        startRestoring (restored.processor, state);
        // Saved on the same thread straight after the restore, before the sample is in place: the
        // state must already be complete, path included, and equal to the original byte for byte.
        restored.processor.getStateInformation (savedMeanwhile);
    });
    hostThread.join();

    EXPECT_EQ (savedMeanwhile, state);
    // The test runs on the message thread, which was waiting in join, so a load posted to it
    // cannot have run yet.
    EXPECT_EQ (restored.processor.waveForm.getNumSamples(), 0);

    // Only running the message loop lets the load finish; the length of the waveform tells when it
    // has.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return restored.processor.waveForm.getNumSamples() > 0; }, 5000));
    EXPECT_EQ (restored.processor.getSamplePath(), file.getFullPathName());
    EXPECT_TRUE (restored.processor.getMissingSamplePath().isEmpty());
    EXPECT_TRUE (SignalMeasure::sameSamples (restored.processor.waveForm, saved.processor.waveForm));
    EXPECT_NEAR (playedFrequency (restored), 630.0, 1.0);
}

// A processor destroyed before the message thread came round to the load must not be touched.
TEST (SampleState, AnInstanceDeletedBeforeItsPendingLoadIsLeftAlone)
{
    TemporaryFolder folder;
    const auto path = folder.getChildFile ("pending.wav").getFullPathName();

    auto processor = std::make_unique<VellotriaAudioProcessor>();
    // The state names a file that was never created, which is enough: what counts is the work left
    // pending, not its result.
    std::thread hostThread ([&] { startRestoring (*processor, stateNaming (path)); });
    hostThread.join();
    // Comes after the join, so the restore call itself is over and only what it left pending can
    // outlive the processor.
    processor.reset();

    // Messages are handled in order: once this one has run, whatever the restore posted has had
    // its turn (and under the address sanitizer, touching the deleted instance fails the run).
    std::atomic<bool> markerRan { false };
    juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
    EXPECT_TRUE (MessagePump::runUntil ([&markerRan] { return markerRan.load(); }, 5000));
}
