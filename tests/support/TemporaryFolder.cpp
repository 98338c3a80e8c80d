#include "support/TemporaryFolder.h"

#include <unistd.h>

namespace
{
    // Test programs run side by side (ctest -j): the name carries the process and a random part,
    // so no two of them ever share, and delete, one another's folder.
    juce::File makeUniqueFolder()
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto prefix = "velloria-test-" + juce::String ((int) getpid()) + "-";

        for (;;)
        {
            const auto candidate = temp.getChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

            if (! candidate.exists() && candidate.createDirectory())
                return candidate;
        }
    }
}

TemporaryFolder::TemporaryFolder()
    : folder (makeUniqueFolder())
{
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}
