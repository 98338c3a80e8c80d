#pragma once

#include <juce_core/juce_core.h>

// The scale of the stand-alone app's windows on desktops that announce theirs where the framework
// does not look.
//
// The framework (JUCE 7.0.5 on X11) scales a stand-alone app's windows by the scale it finds for
// each display: the XSETTINGS Gdk/WindowScalingFactor (read only once a window manager publishes
// its work area, as GNOME's, Xfce's and Cinnamon's do), Ubuntu's and GNOME's own settings, or else
// the monitor's dots per inch. It reads neither the Xft.dpi X resource, where KDE Plasma on X11
// and many hand-made set-ups announce their scale, nor GDK_SCALE. Where the framework scales no
// display, the app takes the desktop's scale from, in this order, GDK_SCALE (a whole number, as
// GTK reads it), an XSETTINGS scale above 1 that the framework left unread, and Xft.dpi from 144
// up (dpi / 96), as the framework's global scale factor, set before the first window opens. A
// desktop the framework already scales is left to it, so nothing is scaled twice.
//
// The stand-alone app only: inside a host only the host's scale counts (the framework gives
// plug-ins no display scale either).
//
// Message thread only.
class StandaloneWindowScale
{
public:
    // What the desktop announces.
    struct Announcements
    {
        bool frameworkScales = false;   // the framework found a scale other than 1 for a display
        juce::String gdkScale;          // GDK_SCALE, empty when it is not set
        int xsettingsScale = 0;         // Gdk/WindowScalingFactor, 0 when no XSETTINGS daemon sets it
        juce::String xftDpi;            // the Xft.dpi resource, empty when it is not set
    };

    // The global scale factor these call for: 1 unless the desktop asks for more than the framework
    // gives, and never more than maximumScale.
    static float choose (const Announcements& announced);

    // What this desktop announces now: the framework's displays, the environment and the X
    // server's settings and resources.
    static Announcements read();

    // Sets the framework's global scale factor to what this desktop calls for. Called before the
    // app's first window is made.
    static void apply();

    // A value past this (a mistyped dpi) would open a window larger than any screen.
    static constexpr float maximumScale = 4.0f;
};
