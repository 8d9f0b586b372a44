#include "x11_window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace window {

namespace {

bool GPropertyFailed = false;

int NoteError(Display *, XErrorEvent *) {
    GPropertyFailed = true;
    return 0;
}

// The values of a property of 32-bit items (windows or atoms); empty when it is missing.
struct Items {
    Items(Display *Connection, Window Of, const char *Name, Atom Type) {
        Atom Actual = None;
        int Format = 0;
        unsigned long After = 0;
        unsigned char *Data = nullptr;
        if (XGetWindowProperty(Connection, Of, XInternAtom(Connection, Name, False), 0, 4096, False,
                               Type, &Actual, &Format, &Count, &After, &Data) != Success) {
            Count = 0;
            return;
        }
        if (Actual != Type || Format != 32) {
            Count = 0;
        }
        Values = reinterpret_cast<unsigned long *>(Data);
    }
    ~Items() {
        if (Values != nullptr) {
            XFree(Values);
        }
    }
    Items(const Items &) = delete;
    Items &operator=(const Items &) = delete;

    unsigned long *Values = nullptr;
    unsigned long Count = 0;
};

} // namespace

bool FullScreenCanBeGranted(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (SDL_GetWindowWMInfo(Window, &Info) != SDL_TRUE || Info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    return FullScreenCanBeGranted(Info.info.x11.display);
}

bool FullScreenCanBeGranted(Display *Connection) {
    const Window Root = DefaultRootWindow(Connection);

    // A window manager that follows the desktop conventions names a window of its own on the
    // root, names it again on that window (a manager that has gone leaves the root's stale, and
    // asking about the window it named may then fail), and lists the states it takes.
    XSync(Connection, False);
    GPropertyFailed = false;
    int (*Before)(Display *, XErrorEvent *) = XSetErrorHandler(NoteError);
    bool Granted = false;
    {
        const Items Check(Connection, Root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (Check.Count == 1) {
            const Items Again(Connection, Check.Values[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            XSync(Connection, False);
            if (!GPropertyFailed && Again.Count == 1 && Again.Values[0] == Check.Values[0]) {
                const Items Supported(Connection, Root, "_NET_SUPPORTED", XA_ATOM);
                const Atom Full = XInternAtom(Connection, "_NET_WM_STATE_FULLSCREEN", False);
                for (unsigned long I = 0; I < Supported.Count && !Granted; ++I) {
                    Granted = Supported.Values[I] == Full;
                }
            }
        }
    }
    XSync(Connection, False);
    XSetErrorHandler(Before);
    return Granted && !GPropertyFailed;
}

} // namespace window
