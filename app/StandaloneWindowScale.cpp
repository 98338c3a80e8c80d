// The framework's X11 declarations (its window system, its Xlib entry points) are part of its
// headers only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/StandaloneWindowScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // The dots per inch of a desktop at scale 1, and the least that announces a larger scale: below
    // it, the larger dpi is the desktop's larger text (GNOME's text scaling), not a scaled screen.
    constexpr double unscaledDpi = 96.0;
    constexpr double leastScaledDpi = 144.0;

    // Xft.dpi as Xft itself reads it (XGetDefault, from the server's RESOURCE_MANAGER or else
    // ~/.Xdefaults), on the framework's connection. The framework's table of Xlib entry points
    // leaves XGetDefault out; its own copy of libX11 is already loaded, and opening it again only
    // counts a user.
    juce::String readXftDpi (::Display* display)
    {
        using GetDefault = char* (*) (::Display*, const char*, const char*);
        juce::DynamicLibrary libX11;

        if (! libX11.open ("libX11.so.6"))
            return {};

        const auto getDefault = reinterpret_cast<GetDefault> (libX11.getFunction ("XGetDefault"));

        if (getDefault == nullptr)
            return {};

        const juce::XWindowSystemUtilities::ScopedXLock xLock;

        // The string belongs to Xlib's database of the connection.
        const auto* value = getDefault (display, "Xft", "dpi");
        return value != nullptr ? juce::String (value).trim() : juce::String();
    }
}

float StandaloneWindowScale::choose (const Announcements& announced)
{
    if (announced.frameworkScales)
        return 1.0f;

    const auto scale = [&]() -> double
    {
        const auto gdkScale = announced.gdkScale.trim();

        if (gdkScale.isNotEmpty() && gdkScale.containsOnly ("0123456789") && gdkScale.getIntValue() >= 1)
            return gdkScale.getIntValue();

        if (announced.xsettingsScale > 1)
            return announced.xsettingsScale;

        const auto xftDpi = announced.xftDpi.trim();

        if (xftDpi.isNotEmpty() && xftDpi.containsOnly ("0123456789.") && xftDpi.getDoubleValue() >= leastScaledDpi)
            return xftDpi.getDoubleValue() / unscaledDpi;

        return 1.0;
    }();

    return (float) juce::jmin (scale, (double) maximumScale);
}

StandaloneWindowScale::Announcements StandaloneWindowScale::read()
{
    Announcements announced;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (! juce::approximatelyEqual (display.scale, 1.0))
            announced.frameworkScales = true;

    announced.gdkScale = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {});

    if (auto* windowSystem = juce::XWindowSystem::getInstance(); windowSystem != nullptr && windowSystem->getDisplay() != nullptr)
    {
        if (auto* settings = windowSystem->getXSettings())
            if (const auto setting = settings->getSetting (juce::XWindowSystem::getWindowScalingFactorSettingName()); setting.isValid())
                announced.xsettingsScale = setting.integerValue;

        announced.xftDpi = readXftDpi (windowSystem->getDisplay());
    }

    return announced;
}

void StandaloneWindowScale::apply()
{
    juce::Desktop::getInstance().setGlobalScaleFactor (choose (read()));
}
