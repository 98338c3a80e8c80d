#pragma once

#include <juce_core/juce_core.h>

// While it lives, whatever the process writes to its standard error goes to a file of its own, and
// the terminal sees none of it: a plug-in hosted in the process logs its framework assertions there
// through its own copy of the framework, out of reach of the tests' logger.
class StandardErrorCapture
{
public:
    StandardErrorCapture();
    ~StandardErrorCapture();

    // What was written so far.
    juce::String getText() const;

    // The lines that report a framework assertion.
    juce::StringArray getAssertionLines() const;

private:
    juce::TemporaryFile file;
    int savedDescriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (StandardErrorCapture)
};
