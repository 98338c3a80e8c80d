// What a plug-in host asks of the processor beyond the stand-alone app: any block size up to the
// announced maximum, MIDI anywhere in a block, a mono output, automation set on the host's own
// thread, and several instances side by side.

#include "SamplerRig.h"

#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    constexpr int maxBlock = 4096;

    juce::MidiMessage on (int note)  { return juce::MidiMessage::noteOn (1, note, 0.9f); }
    juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

    // Notes starting and stopping on both sides of every block boundary tried below, more notes
    // than voices, a note-on and note-off on the same sample and the passage's very last sample.
    std::vector<SamplerRig::TimedMessage> eventsAcrossBlockEdges()
    {
        return {
            { 0, on (60) }, { 1, on (62) }, { 6, on (64) }, { 7, off (62) }, { 7, on (65) },
            { 31, on (67) }, { 32, off (60) }, { 33, on (69) }, { 510, on (71) }, { 511, on (72) },
            { 512, off (64) }, { 513, on (74) }, { 1000, on (76) }, { 1000, off (76) }, { 1021, on (77) },
            { 2047, on (79) }, { 2048, on (81) }, { 3000, off (67) }, { 4095, on (84) },
        };
    }

    // One processor set up as a host would: prepared for blocks up to maxBlock, a sample, an
    // envelope whose attack and release make every event's exact sample audible.
    struct HostedSampler
    {
        HostedSampler()
        {
            rig.processor.prepareToPlay (SamplerRig::sampleRate, maxBlock);
            const auto file = rig.makeSineFile ("tone.wav", { 441.0, 661.5 }, 1.0);
            loaded = rig.processor.loadFile (file.getFullPathName())
                  && rig.setParameter ("ATTACK", 0.01f)
                  && rig.setParameter ("DECAY", 0.02f)
                  && rig.setParameter ("SUSTAIN", 0.6f)
                  && rig.setParameter ("RELEASE", 0.005f);
        }

        SamplerRig rig;
        bool loaded = false;
    };
}

TEST (HostBlocks, EveryBlockSizeRendersWhatOneWholeBlockRenders)
{
    const auto events = eventsAcrossBlockEdges();

    HostedSampler whole;
    ASSERT_TRUE (whole.loaded);
    const auto reference = whole.rig.render (maxBlock, events, maxBlock);
    ASSERT_GT (reference.getRMSLevel (0, 0, maxBlock), 0.1f);

    for (const auto blockLength : { 1, 7, 32, 511, 512, maxBlock })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockLength));
        HostedSampler split;
        ASSERT_TRUE (split.loaded);
        const auto output = split.rig.render (maxBlock, events, blockLength);

        for (int channel = 0; channel < 2; ++channel)
        {
            float largestDifference = 0.0f;
            int where = -1;

            for (int i = 0; i < maxBlock; ++i)
            {
                const auto difference = std::abs (output.getSample (channel, i) - reference.getSample (channel, i));

                if (difference > largestDifference)
                {
                    largestDifference = difference;
                    where = i;
                }
            }

            EXPECT_LE (largestDifference, 1.0e-5f) << "channel " << channel << ", sample " << where;
        }
    }
}

TEST (HostBlocks, AMonoOutputGetsTheMeanOfBothSides)
{
    HostedSampler stereo;
    ASSERT_TRUE (stereo.loaded);
    const auto reference = stereo.rig.render (maxBlock, { { 100, on (60) }, { 3000, off (60) } }, 512);

    HostedSampler mono;
    ASSERT_TRUE (mono.loaded);
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.rig.processor.setBusesLayout (layout));
    mono.rig.processor.prepareToPlay (SamplerRig::sampleRate, maxBlock);

    juce::AudioBuffer<float> block (1, 512);
    juce::MidiBuffer midi;

    for (int start = 0; start < maxBlock; start += 512)
    {
        midi.clear();

        if (start == 0)
            midi.addEvent (on (60), 100);

        if (start == 2560)
            midi.addEvent (off (60), 3000 - start);

        mono.rig.processor.processBlock (block, midi);

        int mismatches = 0;

        for (int i = 0; i < 512; ++i)
        {
            const auto mean = 0.5f * (reference.getSample (0, start + i) + reference.getSample (1, start + i));

            if (std::abs (block.getSample (0, i) - mean) > 1.0e-5f)
                ++mismatches;
        }

        EXPECT_EQ (mismatches, 0) << "block at " << start;
    }

    EXPECT_GT (SignalMeasure::rms (reference.getReadPointer (0, 1000), 1000), 0.1f);
}

// A host sets automated values on its own thread, often the audio thread, right before the block
// that is to use them; no message loop runs in between.
TEST (HostAutomation, EachParameterFromTheHostsListReachesTheNextBlock)
{
    SamplerRig rig;
    const auto& parameters = rig.processor.getParameters();
    ASSERT_EQ (parameters.size(), 4);

    const struct
    {
        const char* name;
        float plainValue;
        float juce::ADSR::Parameters::* field;
    } cases[] {
        { "Attack", 0.37f, &juce::ADSR::Parameters::attack },
        { "Decay", 2.5f, &juce::ADSR::Parameters::decay },
        { "Sustain", 0.25f, &juce::ADSR::Parameters::sustain },
        { "Release", 4.2f, &juce::ADSR::Parameters::release },
    };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;

        for (int i = 0; i < 4; ++i)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);

            if (parameter == nullptr)
            {
                ADD_FAILURE() << "parameter " << i << " has no range";
                continue;
            }

            EXPECT_EQ (parameter->getName (32), cases[i].name);
            EXPECT_TRUE (parameter->isAutomatable());

            // As the LV2 and VST3 wrappers pass the host's value on.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (cases[i].plainValue));
            rig.processor.processBlock (block, midi);

            EXPECT_NEAR (rig.processor.getADSRParams().*cases[i].field, cases[i].plainValue, 1.0e-6f) << cases[i].name;
        }
    });
    audioThread.join();
}

TEST (HostInstances, EachInstanceKeepsItsOwnSampleParametersAndPlayLine)
{
    SamplerRig first, second;
    const auto low = first.makeSineFile ("low.wav", { 441.0 }, 1.0);
    const auto high = second.makeSineFile ("high.wav", { 882.0 }, 2.0);
    ASSERT_TRUE (first.processor.loadFile (low.getFullPathName()));
    ASSERT_TRUE (second.processor.loadFile (high.getFullPathName()));
    ASSERT_TRUE (second.setParameter ("SUSTAIN", 0.25f));

    const auto firstOutput = first.render (SamplerRig::blockSize * 8, { { 0, on (60) } });
    const auto secondOutput = second.render (SamplerRig::blockSize * 8);

    EXPECT_NEAR (SignalMeasure::frequency (firstOutput.getReadPointer (0), firstOutput.getNumSamples(), SamplerRig::sampleRate),
                 441.0, 1.0);
    EXPECT_EQ (secondOutput.getMagnitude (0, 0, secondOutput.getNumSamples()), 0.0f);
    EXPECT_EQ (first.processor.sampleCount.load(), SamplerRig::blockSize * 8);
    EXPECT_EQ (second.processor.sampleCount.load(), 0);

    const auto secondPlaying = second.render (SamplerRig::secondsToSamples (1.5), { { 0, on (60) } });
    const auto late = SamplerRig::secondsToSamples (1.2);
    EXPECT_NEAR (SignalMeasure::frequency (secondPlaying.getReadPointer (0, late), 4410, SamplerRig::sampleRate), 882.0, 2.0);
    // Decay 2 s from full level to 0.25: its own sustain, not the other instance's 1.0.
    EXPECT_LT (SignalMeasure::rms (secondPlaying.getReadPointer (0, late), 4410), 0.5f * 0.8f / std::sqrt (2.0f));

    EXPECT_EQ (first.processor.getSampleName(), "low");
    EXPECT_EQ (second.processor.getSampleName(), "high");
    EXPECT_EQ (first.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (1.0));
    EXPECT_EQ (second.processor.waveForm.getNumSamples(), SamplerRig::secondsToSamples (2.0));
    EXPECT_FLOAT_EQ (first.processor.apvts.getRawParameterValue ("SUSTAIN")->load(), 1.0f);
}
