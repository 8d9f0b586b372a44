// The X error filter the window driver keeps while SDL runs: a BadWindow answer to a sent event
// is dropped, every other error still reaches the handler that was there before.
#include "platform/drivers/window/x11_safety.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

int ErrorsSeen = 0;

int CountError(Display *, XErrorEvent *) {
    ++ErrorsSeen;
    return 0;
}

// A window id that no client has made.
constexpr Window Gone = 0x3fffff0;

void SendTo(Display *Dpy, Window W) {
    XEvent Ev{};
    Ev.xclient.type = ClientMessage;
    Ev.xclient.window = W;
    Ev.xclient.message_type = XInternAtom(Dpy, "WM_PROTOCOLS", False);
    Ev.xclient.format = 32;
    XSendEvent(Dpy, W, False, NoEventMask, &Ev);
    XSync(Dpy, False);
}

TEST(WindowErrorFilter, DropsOnlyBadWindowForSentEvents) {
    testsupport::Xvfb Server(640, 480);
    ASSERT_TRUE(Server.Ok()) << Server.Error();
    Display *Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
    auto Before = XSetErrorHandler(CountError);
    {
        window::SendEventErrorFilter Filter;
        SendTo(Dpy, Gone);
        EXPECT_EQ(ErrorsSeen, 0) << "an event sent to a window that is gone";
        XMapWindow(Dpy, Gone);
        XSync(Dpy, False);
        EXPECT_EQ(ErrorsSeen, 1) << "any other error";
    }
    SendTo(Dpy, Gone);
    EXPECT_EQ(ErrorsSeen, 2) << "after the filter is gone";
    XSetErrorHandler(Before);
    XCloseDisplay(Dpy);
}

} // namespace
