// Whether the X display has a window manager that grants full screen, read from the properties
// a manager following the desktop conventions leaves: each case sets them up as such a manager
// would (or as one that has gone would leave them).
#include "platform/drivers/window/x11_window_manager.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace {

struct ManagerCase {
    const char *Name;
    // The root names the manager's window.
    bool Announced;
    // That window still exists.
    bool Alive;
    // That window names itself again.
    bool Confirmed;
    // The root lists the full-screen state among those the manager takes.
    bool ListsFullScreen;
    bool Granted;
};

void PrintTo(const ManagerCase &C, std::ostream *Os) {
    *Os << C.Name;
}

int ErrorsSeen = 0;

int CountError(Display *, XErrorEvent *) {
    ++ErrorsSeen;
    return 0;
}

void SetWindow(Display *Dpy, Window On, const char *Name, Window Value) {
    XChangeProperty(Dpy, On, XInternAtom(Dpy, Name, False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&Value), 1);
}

class WindowManagerCheck : public testing::TestWithParam<ManagerCase> {};

TEST_P(WindowManagerCheck, GrantsFullScreenOnlyWhenAManagerTakesIt) {
    const ManagerCase &C = GetParam();
    testsupport::Xvfb Server(640, 480);
    ASSERT_TRUE(Server.Ok()) << Server.Error();
    Display *Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
    const Window Root = DefaultRootWindow(Dpy);

    const Window Manager = XCreateSimpleWindow(Dpy, Root, 0, 0, 1, 1, 0, 0, 0);
    if (C.Announced) {
        SetWindow(Dpy, Root, "_NET_SUPPORTING_WM_CHECK", Manager);
    }
    if (C.Confirmed) {
        SetWindow(Dpy, Manager, "_NET_SUPPORTING_WM_CHECK", Manager);
    }
    const Atom States[] = {XInternAtom(Dpy, "_NET_WM_STATE", False),
                           XInternAtom(Dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                           XInternAtom(Dpy, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(Dpy, Root, XInternAtom(Dpy, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(States),
                    C.ListsFullScreen ? 3 : 2);
    if (!C.Alive) {
        XDestroyWindow(Dpy, Manager);
    }
    XSync(Dpy, False);

    // A question about a window that is gone must not reach the handler that was there before.
    ErrorsSeen = 0;
    auto Before = XSetErrorHandler(CountError);
    EXPECT_EQ(window::FullScreenCanBeGranted(Dpy), C.Granted);
    XSync(Dpy, False);
    EXPECT_EQ(ErrorsSeen, 0);
    EXPECT_EQ(XSetErrorHandler(Before), CountError) << "the error handler was not given back";
    XCloseDisplay(Dpy);
}

const ManagerCase Managers[] = {
    {"no_manager", false, true, false, false, false},
    {"manager_that_takes_full_screen", true, true, true, true, true},
    {"manager_that_does_not", true, true, true, false, false},
    {"manager_gone_leaving_its_announcement", true, false, true, true, false},
    {"announcement_its_window_does_not_confirm", true, true, false, true, false},
    {"full_screen_listed_with_no_manager", false, true, true, true, false},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowManagerCheck, testing::ValuesIn(Managers),
                         [](const testing::TestParamInfo<ManagerCase> &Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
