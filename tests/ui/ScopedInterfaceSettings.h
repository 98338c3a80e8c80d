/*
 * Holds the earlier scale and theme for the lifetime of a scope, so nested instances unwind to the
 * outermost values in reverse order.
 */
#pragma once

#include "ui/InterfaceSettings.h"

// Sets the process-wide interface settings for one test and restores them afterwards.
class ScopedInterfaceSettings
{
public:
    ScopedInterfaceSettings (int scale, int theme)
        : previousScale (interfaceScale), previousTheme (interfaceTheme)
    {
        interfaceScale = scale;
        interfaceTheme = theme;
    }

    ~ScopedInterfaceSettings()
    {
        interfaceScale = previousScale;
        interfaceTheme = previousTheme;
    }

    // A copy would write the saved values back a second time, perhaps over settings made since.
    ScopedInterfaceSettings (const ScopedInterfaceSettings&) = delete;
    ScopedInterfaceSettings& operator= (const ScopedInterfaceSettings&) = delete;

private:
    const int previousScale, previousTheme;
};
