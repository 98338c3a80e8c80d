/* Never loaded or run: it names one function of each library the framework opens itself with
   dlopen, so that dpkg-shlibdeps, which reads only the libraries a binary links, can tell the
   packages and versions the packages must depend on for them. Built twice: X11 and its extensions,
   which every binary opens for its windows, and JACK, which the app alone opens for its JACK audio
   device (VELLORIA_OPENED_BY_THE_APP_ALONE). */
#ifdef VELLORIA_OPENED_BY_THE_APP_ALONE
#include <jack/jack.h>

void (*const velloria_runtime_opened_functions[])(void) = {
    (void (*)(void)) jack_client_open,
};
#else
#include <X11/Xlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

void (*const velloria_runtime_opened_functions[])(void) = {
    (void (*)(void)) XOpenDisplay,
    (void (*)(void)) XShmQueryVersion,
    (void (*)(void)) XcursorImageCreate,
    (void (*)(void)) XineramaQueryScreens,
    (void (*)(void)) XRenderQueryVersion,
    (void (*)(void)) XRRGetScreenResources,
};
#endif
