// The X error filter the window driver keeps while SDL runs: a BadWindow answer to a sent event
// is dropped, every other error still reaches the handler that was there before.
#include "platform/drivers/window/x11_safety.h"
#include "tests/window/x11_harness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

int errorsSeen = 0;

int countError(Display *, XErrorEvent *) {
    ++errorsSeen;
    return 0;
}

// A window id that no client has made.
constexpr Window Gone = 0x3fffff0;

void sendTo(Display *dpy, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

TEST(WindowErrorFilter, DropsOnlyBadWindowForSentEvents) {
    x11test::Xvfb xvfb(640, 480);
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    auto before = XSetErrorHandler(countError);
    {
        window::SendEventErrorFilter filter;
        sendTo(dpy, Gone);
        EXPECT_EQ(errorsSeen, 0) << "an event sent to a window that is gone";
        XMapWindow(dpy, Gone);
        XSync(dpy, False);
        EXPECT_EQ(errorsSeen, 1) << "any other error";
    }
    sendTo(dpy, Gone);
    EXPECT_EQ(errorsSeen, 2) << "after the filter is gone";
    XSetErrorHandler(before);
    XCloseDisplay(dpy);
}

} // namespace
