#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
    // A bare X server (Xvfb without a window manager) has never heard of WM_PROTOCOLS, WM_STATE and
    // their companions. The framework looks them up without creating them and, making a window, sets
    // a property named by the missing atom 0, which the server refuses with a fatal error. Interning
    // them before the framework opens its own connection lets the tests put windows on such a
    // server; the connection stays open so the server keeps them.
    class WindowManagerAtoms : public testing::Environment
    {
    public:
        void SetUp() override
        {
            display = XOpenDisplay (nullptr);

            if (display == nullptr)
                return;

            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);

            XSync (display, False);
        }

        void TearDown() override
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

    private:
        Display* display = nullptr;
    };

    [[maybe_unused]] const auto* const windowManagerAtoms = testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
}
