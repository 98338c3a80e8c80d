/*
 * Points the process's descriptor 2 at a temporary file, keeping a duplicate of the former target
 * for the destructor to put back. The readers flush, then load the whole file, so each call
 * returns everything captured so far.
 */
#include "support/StandardErrorCapture.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    void flushStandardError()
    {
        std::cerr.flush();
        std::fflush (stderr);
    }
}

StandardErrorCapture::StandardErrorCapture()
{
    flushStandardError();
    const auto descriptor = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    jassert (descriptor >= 0);

    if (descriptor < 0)
        return;

    // Stays at -1 when the file could not be opened, which tells the destructor that there is
    // nothing to put back.
    savedDescriptor = ::dup (STDERR_FILENO);
    ::dup2 (descriptor, STDERR_FILENO);
    ::close (descriptor);
}

StandardErrorCapture::~StandardErrorCapture()
{
    if (savedDescriptor < 0)
        return;

    flushStandardError();
    ::dup2 (savedDescriptor, STDERR_FILENO);
    ::close (savedDescriptor);
}

juce::String StandardErrorCapture::getText() const
{
    flushStandardError();
    return file.getFile().loadFileAsString();
}

juce::StringArray StandardErrorCapture::getAssertionLines() const
{
    juce::StringArray assertions;

    for (const auto& line : juce::StringArray::fromLines (getText()))
        if (line.contains ("JUCE Assertion failure"))
            assertions.add (line);

    return assertions;
}
