// The regression table's blocks restored into a processor that plays a sample: each keeps the
// restoring rules, leaves the values its row gives and plays the sample it played.

#include "StateRegressionTable.h"
#include "StateRules.h"

#include <gtest/gtest.h>

TEST (StateRegressions, EveryBlockThatOnceBrokeTheRestoringRulesNowKeepsThem)
{
    using namespace StateRegressionTable;

    const juce::File folder (VELLORIA_STATE_REGRESSIONS);
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.state");
    // Equal counts, together with each row's file having to load below, mean that no block in the
    // folder goes untested as long as no row is repeated.
    ASSERT_EQ (files.size(), (int) std::size (rows)) << "every block in " << folder.getFullPathName() << " needs its row";

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file);
        juce::MemoryBlock block;
        ASSERT_TRUE (folder.getChildFile (row.file).loadFileAsData (block));

        // A new rig for each row, so nothing one block leaves behind can hide or cause a failure
        // in the next.
        SamplerRig rig;
        const auto sample = rig.makeSineFile ("playing.wav", { 441.0 }, 0.1);
        ASSERT_TRUE (rig.processor.loadFile (sample.getFullPathName()));

        // These must be in place before the restore: a refused block is recognised by their still
        // being there afterwards.
        for (size_t i = 0; i < std::size (parameterIDs); ++i)
            ASSERT_TRUE (rig.setParameter (parameterIDs[i], startingValues[i]));

        StateRules rules (rig);
        const auto outcome = rules.restore (block.getData(), block.getSize());

        EXPECT_TRUE (outcome.broken.isEmpty()) << outcome.broken.joinIntoString ("\n");
        EXPECT_FALSE (outcome.sampleChanged);
        EXPECT_EQ (rig.processor.getSamplePath(), sample.getFullPathName());
        EXPECT_EQ (rig.processor.getMissingSamplePath(), juce::String (row.missingSample));

        // A refused row has no values of its own, so the starting ones are expected; the
        // exponent-overflow row expects 0, 1.5, 0.25 and 3 instead.
        const auto expected = row.restored.value_or (startingValues);

        for (size_t i = 0; i < std::size (parameterIDs); ++i)
            EXPECT_FLOAT_EQ (rig.processor.apvts.getRawParameterValue (parameterIDs[i])->load(), expected[i]) << parameterIDs[i];
    }
}
