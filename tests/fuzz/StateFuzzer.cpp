// libFuzzer target: every input is a state block given to setStateInformation, in a processor
// that plays a sample and holds known parameters; whatever it holds, the restoring rules must hold
// (tests/engine/StateRules). A broken rule, a sanitizer finding or a framework assertion stops the
// run with the input saved by libFuzzer; so does an input that takes longer than -timeout.
//
// VELLORIA_FUZZ_WRITE_SEEDS=<folder> writes real states of ours there as seeds and exits.

#include "engine/StateRules.h"

#include "AssertionsStopTheRun.h"
#include "support/StateBlocks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    struct FuzzState
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionsStopTheRun logger;
        SamplerRig rig;
        StateRules rules { rig };
        juce::MemoryBlock startingState;
    };

    FuzzState* state = nullptr;

    void setParameters (VellotriaAudioProcessor& processor, std::initializer_list<float> plainValues)
    {
        auto value = plainValues.begin();

        for (const auto* id : { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" })
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value++));
        }
    }

    // What a host holds of ours: parameters only (as states were before they named the sample, and
    // as a fresh instance saves them), with the sample's path (and its kept copy), with a kept copy
    // whose file is gone, and with a path that is gone.
    void writeSeeds (const juce::File& folder, const juce::File& sample)
    {
        if (! folder.createDirectory())
            AssertionsStopTheRun::stop ("cannot make " + folder.getFullPathName());

        const auto write = [&folder] (const char* name, const juce::MemoryBlock& block)
        {
            if (! folder.getChildFile (name).replaceWithData (block.getData(), block.getSize()))
                AssertionsStopTheRun::stop ("cannot write the seed " + juce::String (name));
        };

        {
            VellotriaAudioProcessor fresh;
            write ("fresh-parameters-only", StateBlocks::savedBy (fresh));
            setParameters (fresh, { 0.25f, 1.5f, 0.6f, 2.0f });
            write ("parameters-only", StateBlocks::savedBy (fresh));
        }
        {
            VellotriaAudioProcessor playing;
            setParameters (playing, { 0.1f, 0.4f, 0.8f, 0.3f });

            if (! playing.loadFile (sample.getFullPathName()))
                AssertionsStopTheRun::stop ("the seed's sample does not load");

            write ("with-sample", StateBlocks::savedBy (playing));

            // The same with its file gone: the kept copy is what restores.
            const auto moved = sample.getSiblingFile ("moved away.wav");

            if (! sample.copyFileTo (moved) || ! playing.loadFile (moved.getFullPathName()))
                AssertionsStopTheRun::stop ("the moved sample does not load");

            const auto withCopy = StateBlocks::savedBy (playing);

            if (! moved.deleteFile())
                AssertionsStopTheRun::stop ("cannot remove the moved sample");

            write ("with-kept-copy-of-a-missing-file", withCopy);
        }
        {
            VellotriaAudioProcessor missing;
            const auto gone = sample.getSiblingFile ("gone away/kick drum.wav");
            const auto fresh = StateBlocks::savedBy (missing);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) fresh.getSize());

            if (xml == nullptr)
                AssertionsStopTheRun::stop ("a fresh state does not parse");

            xml->setAttribute ("samplePath", gone.getFullPathName());
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
            missing.setStateInformation (block.getData(), (int) block.getSize());
            write ("with-missing-sample", StateBlocks::savedBy (missing));
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing (state);

    auto& processor = state->rig.processor;
    const auto sample = state->rig.makeSineFile ("start.wav", { 441.0 }, 0.01);

    if (sample == juce::File())
        AssertionsStopTheRun::stop ("cannot write the starting sample");

    if (const auto seeds = juce::SystemStats::getEnvironmentVariable ("VELLORIA_FUZZ_WRITE_SEEDS", {}); seeds.isNotEmpty())
    {
        writeSeeds (juce::File (seeds), sample);
        std::exit (0);
    }

    setParameters (processor, { 0.7f, 0.5f, 0.9f, 0.2f });

    if (! processor.loadFile (sample.getFullPathName()))
        AssertionsStopTheRun::stop ("the starting sample does not load");

    state->startingState = StateBlocks::savedBy (processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Every input starts from the same sample and parameters, so a saved input replays alone.
    auto& processor = state->rig.processor;

    if (! state->rules.restoreAndWait (state->startingState.getData(), state->startingState.getSize())
        || StateBlocks::savedBy (processor) != state->startingState)
        AssertionsStopTheRun::stop ("the starting state does not restore");

    const auto outcome = state->rules.restore (data, size);

    if (! outcome.broken.isEmpty())
        AssertionsStopTheRun::stop ("setStateInformation broke its rules on this input:\n  " + outcome.broken.joinIntoString ("\n  "));

    return 0;
}
