#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

namespace juce
{
class HostDrivenEventLoop;
}

// What the host's window shows in place of the editor when the host took the editor from another
// copy of the plug-in's library than the instrument's, and the instrument's copy cannot show its own
// editor: a plain message naming the copies. All of it is this copy's own: its framework (started
// here when this copy has no instance of its own) draws it on the host's UI thread, which the
// host's idle calls make this framework's message thread, as for the framework's LV2 editor. It
// touches nothing of the instrument's copy, which plays and saves as before.
//
// The host's UI thread only.
class OtherCopyNotice
{
public:
    // instrumentFolder: the bundle folder of the copy that made the instrument, empty when it is not
    // known; otherFolders: those of every other copy found.
    OtherCopyNotice (LV2UI_Widget parent, const LV2UI_Resize* hostResize,
                     const juce::String& instrumentFolder, const juce::StringArray& otherFolders);
    ~OtherCopyNotice();

    OtherCopyNotice (const OtherCopyNotice&) = delete;
    OtherCopyNotice& operator= (const OtherCopyNotice&) = delete;

    LV2UI_Widget getWidget();

    // Does what this copy's framework has waiting: painting the message, above all.
    void idle();

private:
    // Declared in this order so the message goes first and the framework last.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> messageLoop;
    juce::Label message;
};
