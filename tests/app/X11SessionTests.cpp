// The app's windows can vanish between any two requests the tests make about them; the X helpers
// must answer "gone" and carry on, where Xlib's default error handler would end the test program.

#include "TestEnvironment.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

TEST (X11Session, ReadingsOfAWindowThatVanishedAnswerAsForAGoneWindow)
{
    X11Session session;
    const auto problem = TestEnvironment::problemWithDisplay();
    ASSERT_TRUE (problem.isEmpty()) << problem;
    ASSERT_TRUE (session.isOpen());

    // Another client's window, as the app's are: made, shown and given a property over there.
    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto window = XCreateSimpleWindow (other, DefaultRootWindow (other), 10, 10, 40, 30, 0, 0, 0);
    const long pid = 4242;
    XChangeProperty (other, window, XInternAtom (other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&pid), 1);
    XMapWindow (other, window);
    XSync (other, False);

    ASSERT_TRUE (TestEnvironment::waitFor ([&] { return session.isMapped (window); }, 10000));
    EXPECT_EQ (session.readLongProperty (window, "_NET_WM_PID"), pid);
    EXPECT_EQ (session.getScreenBounds (window).getWidth(), 40);

    XDestroyWindow (other, window);
    XSync (other, False);

    EXPECT_EQ (session.readLongProperty (window, "_NET_WM_PID"), -1);
    EXPECT_FALSE (session.isMapped (window));
    EXPECT_TRUE (session.getScreenBounds (window).isEmpty());
    EXPECT_FALSE (session.capture (window).isValid());

    XCloseDisplay (other);

    // The session still answers for windows that are there.
    EXPECT_FALSE (session.getScreenBounds (DefaultRootWindow (session.getDisplay())).isEmpty());
}
