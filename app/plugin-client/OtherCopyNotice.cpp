// Builds a fixed-size text label and puts it in the host's window as a native child. The
// constructor composes the text, styles the label, attaches it to the parent and then asks the
// host for a matching size. After that the host fetches the window handle through getWidget and
// drives painting by calling idle repeatedly.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/plugin-client/OtherCopyNotice.h"

#include "app/plugin-client/OtherPluginCopies.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace
{
    constexpr int width = 512, height = 300;

    juce::String describe (const juce::String& instrumentFolder, const juce::StringArray& otherFolders)
    {
        juce::String text;
        text << "The host opened this editor from another copy of " JucePlugin_Name " than the instrument's, "
                "so it cannot show the instrument. The instrument plays and saves as usual.\n\n"
             << "This editor's copy:\n    " << OtherPluginCopies::getOwnBundleFolder() << "\n";

        if (instrumentFolder.isNotEmpty())
            text << "The instrument's copy:\n    " << instrumentFolder << "\n";

        // A filtered copy, because the full list still decides the closing advice: with the
        // instrument in /a and otherFolders holding just /a, "Other copies" is left out but the
        // advice still appears.
        auto others = otherFolders;
        others.removeString (instrumentFolder);

        if (! others.isEmpty())
            text << "Other copies:\n    " << others.joinIntoString ("\n    ") << "\n";

        if (! otherFolders.isEmpty())
            text << "\n" JucePlugin_Name " is installed more than once: remove every copy but one, then open "
                    "the session again to use the editor.";

        return text;
    }
}

OtherCopyNotice::OtherCopyNotice (LV2UI_Widget parent, const LV2UI_Resize* hostResize,
                                  const juce::String& instrumentFolder, const juce::StringArray& otherFolders)
{
    message.setText (describe (instrumentFolder, otherFolders), juce::dontSendNotification);
    message.setJustificationType (juce::Justification::topLeft);
    message.setFont (juce::Font (15.0f));
    message.setBorderSize ({ 16, 16, 16, 16 });
    message.setColour (juce::Label::backgroundColourId, juce::Colour (0xff26282c));
    message.setColour (juce::Label::textColourId, juce::Colours::white);
    message.setOpaque (true);
    message.setSize (width, height);
    // Creates the native window inside parent; until then getWindowHandle has nothing to return.
    message.addToDesktop (0, parent);
    message.setVisible (true);

    // Resizing is an optional host feature, so both the struct and its function may be null.
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, width, height);
}

// Defined here because destroying messageLoop needs the complete HostDrivenEventLoop, which the
// header just forward-declares.
OtherCopyNotice::~OtherCopyNotice() = default;

LV2UI_Widget OtherCopyNotice::getWidget()
{
    return message.getWindowHandle();
}

void OtherCopyNotice::idle()
{
    messageLoop->processPendingEvents();
}
