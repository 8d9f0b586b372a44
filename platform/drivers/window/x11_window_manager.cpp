#include "x11_window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace window {

namespace {

bool g_property_failed = false;

int NoteError(Display *, XErrorEvent *) {
    g_property_failed = true;
    return 0;
}

// The values of a property of 32-bit items (windows or atoms); empty when it is missing.
struct Items {
    Items(Display *display, Window of, const char *name, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, of, XInternAtom(display, name, False), 0, 4096, False, type,
                               &actual, &format, &count, &after, &data) != Success) {
            count = 0;
            return;
        }
        if (actual != type || format != 32) {
            count = 0;
        }
        values = reinterpret_cast<unsigned long *>(data);
    }
    ~Items() {
        if (values != nullptr) {
            XFree(values);
        }
    }
    Items(const Items &) = delete;
    Items &operator=(const Items &) = delete;

    unsigned long *values = nullptr;
    unsigned long count = 0;
};

} // namespace

bool FullScreenCanBeGranted(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    return FullScreenCanBeGranted(info.info.x11.display);
}

bool FullScreenCanBeGranted(Display *display) {
    const Window root = DefaultRootWindow(display);

    // A window manager that follows the desktop conventions names a window of its own on the
    // root, names it again on that window (a manager that has gone leaves the root's stale, and
    // asking about the window it named may then fail), and lists the states it takes.
    XSync(display, False);
    g_property_failed = false;
    int (*before)(Display *, XErrorEvent *) = XSetErrorHandler(NoteError);
    bool granted = false;
    {
        const Items check(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (check.count == 1) {
            const Items again(display, check.values[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            XSync(display, False);
            if (!g_property_failed && again.count == 1 && again.values[0] == check.values[0]) {
                const Items supported(display, root, "_NET_SUPPORTED", XA_ATOM);
                const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
                for (unsigned long i = 0; i < supported.count && !granted; ++i) {
                    granted = supported.values[i] == full;
                }
            }
        }
    }
    XSync(display, False);
    XSetErrorHandler(before);
    return granted && !g_property_failed;
}

} // namespace window
