#pragma once

#include <juce_core/juce_core.h>

// What a desktop announces to the programs on its X display, served the way desktops serve it:
// XSETTINGS through Debian's xsettingsd (as the settings daemons of GNOME, Xfce and Cinnamon serve
// them), X resources through xrdb (as KDE Plasma and ~/.Xresources set them). Both go to the
// display DISPLAY names: an X server of the test's own, since they hold for every program on it.
// Both hold for as long as the object lives.
class DesktopSettings
{
public:
    DesktopSettings() = default;
    ~DesktopSettings();

    DesktopSettings (const DesktopSettings&) = delete;
    DesktopSettings& operator= (const DesktopSettings&) = delete;

    // Serves these settings, a line each in xsettingsd's own form ("Gdk/WindowScalingFactor 2"),
    // once the daemon holds the display's XSETTINGS selection. Empty, or what went wrong.
    juce::String serveXSettings (const juce::StringArray& lines);

    // Adds these resources ("Xft.dpi: 192") to the server's. Empty, or what went wrong.
    juce::String mergeResources (const juce::StringArray& lines);

private:
    juce::TemporaryFile configuration { ".conf" };
    juce::TemporaryFile output { ".log" };
    juce::ChildProcess daemon;
    bool mergedResources = false;

    static juce::String runXrdb (const juce::StringArray& arguments);
};
