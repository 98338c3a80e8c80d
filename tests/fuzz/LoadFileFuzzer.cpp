// libFuzzer target: every input becomes a file with the extension of one registered format and is
// given to loadFile; whatever it holds, the loading rules must hold (a refusal changes nothing; an
// accepted file leaves one sound, a one-channel waveForm of finite samples, and renders finite
// audio). A broken rule, a sanitizer finding or a framework assertion stops the run with the input
// saved by libFuzzer.
//
// VELLORIA_FUZZ_EXTENSION picks the format (".wav", ".mp3", ...); VELLORIA_FUZZ_LIST_FORMATS=1
// prints the registered formats, one a line ("<name>\t<extension> <extension>..."), and exits.

#include "engine/LoadFileRules.h"

#include "AssertionsStopTheRun.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    struct FuzzState
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionsStopTheRun logger;
        SamplerRig rig;
        LoadFileRules rules { rig };
        juce::File input;
        juce::File startingSample;
        bool startingSampleReplaced = true;
    };

    FuzzState* state = nullptr;

    void listFormats (const juce::AudioFormatManager& formats)
    {
        for (auto* format : formats)
            std::printf ("%s\t%s\n", format->getFormatName().toRawUTF8(),
                         format->getFileExtensions().joinIntoString (" ").toRawUTF8());
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    startFuzzing (state);

    const auto& formats = state->rig.processor.getFormatManager();

    if (juce::SystemStats::getEnvironmentVariable ("VELLORIA_FUZZ_LIST_FORMATS", {}) == "1")
    {
        listFormats (formats);
        std::fflush (stdout);
        std::exit (0);
    }

    const auto extension = juce::SystemStats::getEnvironmentVariable ("VELLORIA_FUZZ_EXTENSION", {});

    if (formats.findFormatForFileExtension (extension) == nullptr)
        AssertionsStopTheRun::stop ("set VELLORIA_FUZZ_EXTENSION to an extension of a registered format (VELLORIA_FUZZ_LIST_FORMATS=1 lists them), not \""
                                    + extension + "\"");

    state->input = state->rig.folder.getChildFile ("input" + extension);
    state->startingSample = state->rig.makeSineFile ("start.wav", { 441.0 }, 0.01);

    if (state->startingSample == juce::File())
        AssertionsStopTheRun::stop ("cannot write the starting sample");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Every input starts from the same loaded sample, so a saved input replays alone.
    if (state->startingSampleReplaced)
    {
        if (! state->rig.processor.loadFile (state->startingSample.getFullPathName()))
            AssertionsStopTheRun::stop ("the starting sample does not load");

        state->startingSampleReplaced = false;
    }

    if (! state->input.replaceWithData (data, size))
        AssertionsStopTheRun::stop ("cannot write " + state->input.getFullPathName());

    const auto outcome = state->rules.load (state->input);
    state->startingSampleReplaced = outcome.accepted;

    if (! outcome.broken.isEmpty())
        AssertionsStopTheRun::stop ("loadFile broke its rules on this input (" + juce::String (outcome.accepted ? "accepted" : "refused") + "):\n  "
                                    + outcome.broken.joinIntoString ("\n  "));

    return 0;
}
