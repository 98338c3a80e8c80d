// The framework's X11 declarations (its table of Xlib entry points) are part of its headers only
// on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "BeforeFrameworkSelectsInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace
{
    juce::X11Symbols::XSelectInput frameworkSelectInput = nullptr;
    BeforeFrameworkSelectsInput::Action actionToRun;

    void runThenSelect (::Display* display, ::Window window, long eventMask)
    {
        actionToRun (window, eventMask);
        frameworkSelectInput (display, window, eventMask);
    }
}

BeforeFrameworkSelectsInput::BeforeFrameworkSelectsInput (Action action)
{
    actionToRun = std::move (action);
    frameworkSelectInput = std::exchange (juce::X11Symbols::getInstance()->xSelectInput, runThenSelect);
}

BeforeFrameworkSelectsInput::~BeforeFrameworkSelectsInput()
{
    juce::X11Symbols::getInstance()->xSelectInput = frameworkSelectInput;
    actionToRun = nullptr;
}
