// Keeping the program alive through what Xlib would otherwise end it for: a harmless protocol
// error that SDL provokes itself, and the loss of the X server.
//
// Xlib's answer to a broken connection is to end the process, and once it has been told not to,
// its calls on that connection can spin forever. While a DisplayLossGuard lives, a broken
// connection inside run() abandons the work run() was given and makes run() return false; the
// SDL objects on that display must then be abandoned too, never touched again. For a window on
// any other video driver run() simply calls the function.
#pragma once

#include <SDL.h>

// NOLINTNEXTLINE(bugprone-reserved-identifier): Xlib's own name for Display.
struct _XDisplay;

namespace window {

class DisplayLossGuard {
  public:
    explicit DisplayLossGuard(SDL_Window *Window);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard &) = delete;
    DisplayLossGuard &operator=(const DisplayLossGuard &) = delete;

    // Calls work(context). Returns false when the display was lost during it; the call is then
    // left mid-way, so work and whatever it calls may hold no object with a destructor across a
    // call into SDL.
    bool Run(void (*Work)(void *), void *Context);

  private:
    bool Installed_ = false;
    int (*Previous_)(struct _XDisplay *) = nullptr;
};

// SDL wakes its own key wait by sending an event to its window over a second connection. When
// the window is destroyed right after a key, as it is when Esc ends the program, the server
// may take that event only after the window is gone and answer BadWindow, which Xlib's default
// handler turns into exit(1). While a SendEventErrorFilter lives, a BadWindow answer to a sent
// event (the window it was meant for is gone, so nobody misses it) is ignored and every other
// error goes where it went before. It must be made before SDL's video subsystem starts and
// outlive it: SDL hands on the errors it does not handle to the handler it found at its start.
class SendEventErrorFilter {
  public:
    SendEventErrorFilter();
    ~SendEventErrorFilter();
    SendEventErrorFilter(const SendEventErrorFilter &) = delete;
    SendEventErrorFilter &operator=(const SendEventErrorFilter &) = delete;
};

// Another client may destroy the window (xdotool windowclose, a window manager gone wrong).
// SDL does not notice; it goes on making requests about the window, and the errors that come
// back would reach Xlib's default handler, which ends the process from inside SDL's key wait.
// While a WindowDestroyWatch lives (inside a SendEventErrorFilter's life), an error about the
// window, and every error after it, is ignored and marks the window gone; so does the server's
// notice that it was destroyed, which SDL is made to deliver as an SDL_SYSWMEVENT (and no other
// system event). The window's SDL objects can then be destroyed as usual.
class WindowDestroyWatch {
  public:
    explicit WindowDestroyWatch(SDL_Window *Window);
    ~WindowDestroyWatch();
    WindowDestroyWatch(const WindowDestroyWatch &) = delete;
    WindowDestroyWatch &operator=(const WindowDestroyWatch &) = delete;

    // Looks at an event from SDL; true once the window is known to be gone.
    bool Gone(const SDL_Event &Event);
    bool Gone() const;
};

} // namespace window
