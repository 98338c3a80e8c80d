#include "support/TemporaryFolder.h"

#include <cstdlib>

namespace
{
    // mkdtemp picks the name and makes the folder in one step, so test processes running side by
    // side never end up sharing (and deleting) one folder.
    juce::File makeUniqueFolder()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("velloria-test-XXXXXX").getFullPathName().toStdString();
        return mkdtemp (path.data()) != nullptr ? juce::File (path) : juce::File();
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
