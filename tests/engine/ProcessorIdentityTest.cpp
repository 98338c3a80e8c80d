/*
 * Checks what a host sees of the processor from outside: parameters, bus layouts, fixed answers
 * about programs, MIDI and tail, the factory function, and saving and restoring state. The helpers
 * translate between plain parameter values and the normalised ones hosts use, so the tests can
 * speak in the units of the parameter table. The state tests set values, pass a block through
 * setStateInformation and read the values back. They also watch shouldUpdate, which must be true
 * after a good restore and stay false after input that is refused.
 */
#include "engine/VellotriaAudioProcessor.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // One row of the expected table. A row's index is also the parameter's expected index in
    // getParameters(), so the rows must keep the processor's order.
    struct ParameterCase
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
    };

    const ParameterCase parameterCases[] {
        { "ATTACK",  "Attack",  0.0f, 1.0f, 0.0f },
        { "DECAY",   "Decay",   0.0f, 3.0f, 2.0f },
        { "SUSTAIN", "Sustain", 0.0f, 1.0f, 1.0f },
        { "RELEASE", "Release", 0.0f, 5.0f, 0.0f },
    };

    // getRawParameterValue gives the value in the parameter's own range, not the 0 to 1 form, and
    // as an atomic, hence the load. An unknown id would give a null pointer, so pass only ids from
    // the table.
    float plainValue (VellotriaAudioProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Hosts set normalised values, so the plain value is converted first: DECAY 0.5 in the range 0
    // to 3 is sent as about 0.167. The conversion also snaps to the range and its step of 0.01, so
    // a value off the step would not read back as given.
    void setPlainValue (VellotriaAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // No input bus is added, which matches a processor without inputs: JUCE refuses a layout whose
    // bus counts differ from the processor's before it asks about the channel set.
    juce::AudioProcessor::BusesLayout outputLayout (const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        return layout;
    }
}

TEST (ProcessorParameters, FourFloatParametersInOrderWithTheirRangesDefaultsAndStep)
{
    VellotriaAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    ASSERT_EQ (parameters.size(), 4);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "PARAMETERS");

    for (int i = 0; i < 4; ++i)
    {
        const auto& expected = parameterCases[i];
        SCOPED_TRACE (expected.id);

        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_FLOAT_EQ (parameter->range.start, expected.minimum);
        EXPECT_FLOAT_EQ (parameter->range.end, expected.maximum);
        EXPECT_FLOAT_EQ (parameter->range.interval, 0.01f);
        EXPECT_FLOAT_EQ (parameter->range.skew, 1.0f);
        EXPECT_FLOAT_EQ (parameter->get(), expected.defaultValue);
        // AudioParameterFloat overrides getDefaultValue privately, so the call goes through the
        // base class. It returns the normalised default, for DECAY 2.0 / 3.0 or about 0.667, which
        // the conversion turns back into 2.0.
        const juce::AudioProcessorParameter& asHostSeesIt = *parameter;
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (asHostSeesIt.getDefaultValue()), expected.defaultValue);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (processor.apvts.getParameter (expected.id), parameter);
    }
}

// DECAY and SUSTAIN are left alone, so 2.0 and 1.0 show that defaults are copied along with
// changed values. shouldUpdate must be false afterwards: the envelope is already current and the
// next block has nothing to carry over.
TEST (ProcessorParameters, PrepareToPlayCopiesTheParametersIntoTheEnvelope)
{
    VellotriaAudioProcessor processor;
    setPlainValue (processor, "ATTACK", 0.25f);
    setPlainValue (processor, "RELEASE", 1.5f);

    processor.prepareToPlay (44100.0, 512);

    const auto& envelope = processor.getADSRParams();
    EXPECT_FLOAT_EQ (envelope.attack, 0.25f);
    EXPECT_FLOAT_EQ (envelope.decay, 2.0f);
    EXPECT_FLOAT_EQ (envelope.sustain, 1.0f);
    EXPECT_FLOAT_EQ (envelope.release, 1.5f);
    EXPECT_FALSE (processor.shouldUpdate);
}

TEST (ProcessorBuses, MonoAndStereoOutputsAreAcceptedEveryOtherOutputRefused)
{
    VellotriaAudioProcessor processor;

    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    // Two discrete channels are refused although stereo, with the same count, is accepted: the
    // channel set decides, not the number of channels.
    const struct
    {
        juce::AudioChannelSet output;
        bool accepted;
    } cases[] {
        { juce::AudioChannelSet::mono(),                 true },
        { juce::AudioChannelSet::stereo(),               true },
        { juce::AudioChannelSet::disabled(),             false },
        { juce::AudioChannelSet::createLCR(),            false },
        { juce::AudioChannelSet::quadraphonic(),         false },
        { juce::AudioChannelSet::create5point1(),        false },
        { juce::AudioChannelSet::discreteChannels (2),   false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output.getDescription());
        EXPECT_EQ (processor.checkBusesLayoutSupported (outputLayout (c.output)), c.accepted);
    }

    EXPECT_TRUE (processor.setBusesLayout (outputLayout (juce::AudioChannelSet::mono())));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
    // A refused layout must leave the current one in place, so the output count stays at 1 from
    // the mono layout.
    EXPECT_FALSE (processor.setBusesLayout (outputLayout (juce::AudioChannelSet::quadraphonic())));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
}

TEST (ProcessorIdentity, FixedAnswersToTheHost)
{
    VellotriaAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Velloria");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    EXPECT_EQ (processor.getProgramName (0), "Default");

    for (const auto index : { 1, -1, 7 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << "index " << index;

    // Renaming and selecting programs are calls without effect: the name stays, and the current
    // program is still 0 after a request for 3.
    processor.changeProgramName (0, "renamed");
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST (ProcessorIdentity, TheFactoryMakesTheProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    ASSERT_NE (dynamic_cast<VellotriaAudioProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getName(), "Velloria");
}

TEST (ProcessorState, ParameterValuesSurviveASaveAndRestore)
{
    VellotriaAudioProcessor processor;
    setPlainValue (processor, "ATTACK", 0.3f);
    setPlainValue (processor, "DECAY", 1.25f);
    setPlainValue (processor, "SUSTAIN", 0.4f);
    setPlainValue (processor, "RELEASE", 4.5f);

    // As the stand-alone host saves a state file: the block into an empty one, then over the file
    // the user chose, which an empty block would delete.
    const TemporaryFolder folder;
    const auto stateFile = folder.getChildFile ("my sound.state");
    ASSERT_TRUE (stateFile.replaceWithText ("what the file held before"));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE (stateFile.existsAsFile());

    juce::MemoryBlock loaded;
    ASSERT_TRUE (stateFile.loadFileAsData (loaded));
    EXPECT_EQ (loaded, state);

    // Every value is moved away from the saved one, so the checks below can pass only if the
    // restore wrote it.
    setPlainValue (processor, "ATTACK", 0.9f);
    setPlainValue (processor, "DECAY", 0.0f);
    setPlainValue (processor, "SUSTAIN", 1.0f);
    setPlainValue (processor, "RELEASE", 0.1f);

    VellotriaAudioProcessor fresh;

    for (auto* restored : { &processor, &fresh })
    {
        // Cleared by hand so that a true value afterwards can come only from the restore.
        restored->shouldUpdate = false;
        restored->setStateInformation (loaded.getData(), (int) loaded.getSize());

        EXPECT_FLOAT_EQ (plainValue (*restored, "ATTACK"), 0.3f);
        EXPECT_FLOAT_EQ (plainValue (*restored, "DECAY"), 1.25f);
        EXPECT_FLOAT_EQ (plainValue (*restored, "SUSTAIN"), 0.4f);
        EXPECT_FLOAT_EQ (plainValue (*restored, "RELEASE"), 4.5f);
        // The next block has to carry the restored values into the envelope.
        EXPECT_TRUE (restored->shouldUpdate);
    }
}

TEST (ProcessorState, DataThatIsNotTheParameterTreeChangesNothing)
{
    juce::Random random (20240607);
    juce::MemoryBlock randomBytes (300);

    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) random.nextInt (256);

    juce::MemoryBlock otherTag;
    // Laid out in JUCE's binary form and readable as XML, so only the root tag can give it away.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SETTINGS"), otherTag);

    juce::MemoryBlock parameterTreeAsText;
    // 13 is the length of the text without its terminator. The root tag is right here, but the
    // binary header that JUCE puts before the text is absent.
    parameterTreeAsText.append ("<PARAMETERS/>", 13);

    const struct
    {
        const char* name;
        juce::MemoryBlock data;
    } cases[] {
        { "random bytes", randomBytes },
        { "xml with another tag", otherTag },
        { "plain xml text", parameterTreeAsText },
        { "empty", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VellotriaAudioProcessor processor;
        // 0.5 is not DECAY's default of 2.0, so a refused state that reset the parameters would
        // show up here.
        setPlainValue (processor, "DECAY", 0.5f);
        processor.shouldUpdate = false;

        processor.setStateInformation (c.data.getData(), (int) c.data.getSize());

        EXPECT_FLOAT_EQ (plainValue (processor, "ATTACK"), 0.0f);
        EXPECT_FLOAT_EQ (plainValue (processor, "DECAY"), 0.5f);
        EXPECT_FLOAT_EQ (plainValue (processor, "SUSTAIN"), 1.0f);
        EXPECT_FLOAT_EQ (plainValue (processor, "RELEASE"), 0.0f);
        EXPECT_EQ (processor.apvts.state.getNumChildren(), 4);
        EXPECT_FALSE (processor.shouldUpdate);
    }
}
