/* Never loaded or run: it names one function of each library the framework opens itself with
   dlopen (X11 and its extensions for every window, JACK for the JACK audio device), so that
   dpkg-shlibdeps, which reads only the libraries a binary links, can tell the packages and
   versions the package must depend on for them. */
#include <X11/Xlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <jack/jack.h>

void (*const velloria_runtime_opened_functions[])(void) = {
    (void (*)(void)) XOpenDisplay,
    (void (*)(void)) XShmQueryVersion,
    (void (*)(void)) XcursorImageCreate,
    (void (*)(void)) XineramaQueryScreens,
    (void (*)(void)) XRenderQueryVersion,
    (void (*)(void)) XRRGetScreenResources,
    (void (*)(void)) jack_client_open,
};
