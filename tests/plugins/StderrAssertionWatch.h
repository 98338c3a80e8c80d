#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The framework's assertions inside a hosted plug-in go through the plug-in's own copy of the
// framework, which has no logger of ours and prints them on the process's standard error. This
// puts a pipe in place of standard error, copies everything written to it on to the real one, and
// keeps the assertion lines it sees.
class StderrAssertionWatch
{
public:
    StderrAssertionWatch();
    ~StderrAssertionWatch();

    StderrAssertionWatch (const StderrAssertionWatch&) = delete;
    StderrAssertionWatch& operator= (const StderrAssertionWatch&) = delete;

    // The "JUCE Assertion failure" lines written since the last call, once everything written
    // before this call has been read.
    std::vector<std::string> takeAssertions();

private:
    void copyLines();

    int originalStderr = -1;
    int readEnd = -1;
    std::thread reader;

    std::mutex lock;
    std::condition_variable markerSeen;
    std::vector<std::string> assertions;
    unsigned long markersWritten = 0, markersRead = 0;
};
