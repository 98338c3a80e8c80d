#include "SamplerRig.h"

#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double toneFrequency = 441.0;  // a period of exactly 100 samples at 44.1 kHz
    constexpr int periodSamples = 100;
    constexpr float toneAmplitude = 0.5f;

    juce::MidiMessage on (int note)  { return juce::MidiMessage::noteOn (1, note, 1.0f); }
    juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

    // The played tone's envelope, one value a period, as a fraction of the fixture's amplitude.
    std::vector<float> envelopeOf (const juce::AudioBuffer<float>& output)
    {
        auto envelope = SignalMeasure::peakEnvelope (output.getReadPointer (0), output.getNumSamples(), periodSamples);

        for (auto& value : envelope)
            value /= toneAmplitude;

        return envelope;
    }

    double secondsAtWindow (size_t window) { return (double) window * periodSamples / SamplerRig::sampleRate; }

    double firstTimeAtOrAbove (const std::vector<float>& envelope, float level)
    {
        for (size_t i = 0; i < envelope.size(); ++i)
            if (envelope[i] >= level)
                return secondsAtWindow (i);

        return -1.0;
    }
}

TEST (RenderedAudio, NotesPlayTheSampleAtEqualTemperedPitchFromNote60)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("tone.wav", { toneFrequency }, 2.0, toneAmplitude);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    const struct
    {
        int note;
        double expectedFrequency;
    } cases[] {
        { 60, toneFrequency },
        { 72, toneFrequency * 2.0 },
        { 48, toneFrequency / 2.0 },
        { 67, toneFrequency * std::pow (2.0, 7.0 / 12.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note));
        const auto numSamples = SamplerRig::secondsToSamples (0.5);
        const auto output = rig.render (numSamples, { { 0, on (c.note) } });
        rig.render (SamplerRig::blockSize, { { 0, off (c.note) } });

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (SignalMeasure::frequency (output.getReadPointer (channel), numSamples, SamplerRig::sampleRate),
                         c.expectedFrequency, c.expectedFrequency * 0.002);

        EXPECT_NEAR (SignalMeasure::rms (output.getReadPointer (0), numSamples), toneAmplitude / std::sqrt (2.0f), 0.01f);
    }
}

// Parameters are changed after the load, as a knob changes them: only the block that follows the
// change can carry them to the sound.
TEST (RenderedAudio, TheEnvelopeShapesEachNoteAsTheParametersSay)
{
    const struct
    {
        float attack, decay, sustain, release;
    } cases[] {
        { 0.5f, 0.5f, 0.5f, 0.5f },
        { 0.1f, 1.0f, 0.25f, 1.0f },
        { 0.0f, 0.0f, 1.0f, 0.0f },
        { 1.0f, 0.2f, 0.8f, 2.0f },
    };

    constexpr double timeTolerance = 0.01;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ADSR " + std::to_string (c.attack) + " " + std::to_string (c.decay) + " "
                      + std::to_string (c.sustain) + " " + std::to_string (c.release));

        SamplerRig rig;
        const auto file = rig.makeSineFile ("tone.wav", { toneFrequency }, 4.0, toneAmplitude);
        ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

        ASSERT_TRUE (rig.setParameter ("ATTACK", c.attack));
        ASSERT_TRUE (rig.setParameter ("DECAY", c.decay));
        ASSERT_TRUE (rig.setParameter ("SUSTAIN", c.sustain));
        ASSERT_TRUE (rig.setParameter ("RELEASE", c.release));

        const auto noteOffAt = SamplerRig::secondsToSamples (c.attack + c.decay + 0.3);
        const auto output = rig.render (noteOffAt + SamplerRig::secondsToSamples (c.release + 0.2),
                                        { { 0, on (60) }, { noteOffAt, off (60) } });
        const auto envelope = envelopeOf (output);

        EXPECT_NEAR (*std::max_element (envelope.begin(), envelope.end()), 1.0f, 0.02f);
        EXPECT_NEAR (firstTimeAtOrAbove (envelope, 0.9f), 0.9 * c.attack, timeTolerance);

        const auto sustainWindow = (size_t) (SamplerRig::secondsToSamples (c.attack + c.decay + 0.2) / periodSamples);
        EXPECT_NEAR (envelope[sustainWindow], c.sustain, 0.02f);

        size_t lastAudible = 0;

        for (size_t i = 0; i < envelope.size(); ++i)
            if (envelope[i] > 0.001f)
                lastAudible = i;

        const auto releaseSeconds = secondsAtWindow (lastAudible + 1) - noteOffAt / SamplerRig::sampleRate;
        EXPECT_NEAR (releaseSeconds, c.release, timeTolerance);
        EXPECT_FALSE (rig.processor.isNotePlayed);
    }
}

TEST (RenderedAudio, ANewlyLoadedSoundPlaysWithTheEnvelopeOfTheMoment)
{
    SamplerRig rig;
    ASSERT_TRUE (rig.setParameter ("ATTACK", 0.5f));

    // Let a block take the change while nothing is loaded, so the load alone must pass it on.
    rig.render (SamplerRig::blockSize);
    ASSERT_FALSE (rig.processor.shouldUpdate);

    const auto file = rig.makeSineFile ("tone.wav", { toneFrequency }, 2.0, toneAmplitude);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));
    ASSERT_FALSE (rig.processor.shouldUpdate);

    const auto envelope = envelopeOf (rig.render (SamplerRig::secondsToSamples (1.0), { { 0, on (60) } }));

    EXPECT_NEAR (firstTimeAtOrAbove (envelope, 0.5f), 0.25, 0.01);
    EXPECT_NEAR (firstTimeAtOrAbove (envelope, 0.9f), 0.45, 0.01);
}

// Blocks with no voice playing and no message are left alone; a message in such a block must still
// reach the synthesiser, and a note after any number of them must play as the first one did.
TEST (RenderedAudio, MessagesAtRestAreHeardAndNotesAfterRestPlayInFull)
{
    SamplerRig rig;
    const auto file = rig.makeSineFile ("tone.wav", { toneFrequency }, 2.0, toneAmplitude);
    ASSERT_TRUE (rig.processor.loadFile (file.getFullPathName()));

    const auto quarterSecond = SamplerRig::secondsToSamples (0.25);
    const auto rms = [] (const juce::AudioBuffer<float>& output)
    {
        return SignalMeasure::rms (output.getReadPointer (0), output.getNumSamples());
    };
    const auto fullLevel = toneAmplitude / std::sqrt (2.0f);

    // A note, released (the release is 0 s), then blocks at rest.
    rig.render (quarterSecond, { { 0, on (60) }, { quarterSecond / 2, off (60) } });
    EXPECT_EQ (rms (rig.render (quarterSecond)), 0.0f);

    // A note after the rest plays at its pitch and level.
    const auto afterRest = rig.render (quarterSecond, { { 0, on (72) } });
    EXPECT_NEAR (rms (afterRest), fullLevel, 0.01f);
    EXPECT_NEAR (SignalMeasure::frequency (afterRest.getReadPointer (0), quarterSecond, SamplerRig::sampleRate),
                 toneFrequency * 2.0, toneFrequency * 0.004);
    rig.render (SamplerRig::blockSize, { { 0, off (72) } });
    EXPECT_EQ (rms (rig.render (quarterSecond)), 0.0f);

    // The sustain pedal, pressed in a block at rest, holds a note past its note-off until released.
    rig.render (SamplerRig::blockSize, { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) } });
    rig.render (SamplerRig::blockSize, { { 0, on (60) } });
    rig.render (SamplerRig::blockSize, { { 0, off (60) } });
    EXPECT_NEAR (rms (rig.render (quarterSecond)), fullLevel, 0.01f);

    rig.render (SamplerRig::blockSize, { { 0, juce::MidiMessage::controllerEvent (1, 64, 0) } });
    EXPECT_EQ (rms (rig.render (quarterSecond)), 0.0f);
}
