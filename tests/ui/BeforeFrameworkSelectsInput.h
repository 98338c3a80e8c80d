#pragma once

#include <functional>

// Runs something just before the framework's connection selects a window's events (through its
// table of Xlib entry points), for as long as the object lives: a host's change can so be put in
// a set place among the editor's own requests. Message thread only.
//
// Xlib stays out of this header: its macros (None, Status) break GoogleTest's and our headers.
class BeforeFrameworkSelectsInput
{
public:
    using Action = std::function<void (unsigned long window, long eventMask)>;

    explicit BeforeFrameworkSelectsInput (Action action);
    ~BeforeFrameworkSelectsInput();

    BeforeFrameworkSelectsInput (const BeforeFrameworkSelectsInput&) = delete;
    BeforeFrameworkSelectsInput& operator= (const BeforeFrameworkSelectsInput&) = delete;
};
