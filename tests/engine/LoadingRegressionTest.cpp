// Every file that ever broke the loading rules (most found by the loadFile fuzzer) stays here as a
// case: tests/engine/regressions holds the files, named for what they are, with the extension of
// the format they reach; its README says what each one broke.

#include "LoadFileRules.h"

#include <gtest/gtest.h>

TEST (LoadingRegressions, EveryFileThatOnceBrokeTheLoadingRulesNowKeepsThem)
{
    const juce::File folder (VELLORIA_LOADING_REGRESSIONS);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.removeIf ([] (const juce::File& f) { return f.getFileName() == "README.md"; });
    files.sort();
    ASSERT_FALSE (files.isEmpty()) << "no cases in " << folder.getFullPathName();

    SamplerRig rig;
    LoadFileRules rules (rig);
    const auto startingSample = rig.makeSineFile ("start.wav", { 441.0 }, 0.01);

    for (const auto& file : files)
    {
        // Each case starts from the same loaded sample, as it did in the fuzzer.
        ASSERT_TRUE (rig.processor.loadFile (startingSample.getFullPathName()));

        const auto outcome = rules.load (file);
        EXPECT_TRUE (outcome.broken.isEmpty())
            << file.getFileName() << " (" << (outcome.accepted ? "accepted" : "refused") << "):\n  "
            << outcome.broken.joinIntoString ("\n  ");
    }
}
