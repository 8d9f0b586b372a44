// Surviving the loss of the X server.
//
// Xlib's answer to a broken connection is to end the process, and once it has been told not to,
// its calls on that connection can spin forever. While a DisplayLossGuard lives, a broken
// connection inside run() abandons the work run() was given and makes run() return false; the
// SDL objects on that display must then be abandoned too, never touched again. For a window on
// any other video driver run() simply calls the function.
#pragma once

#include <SDL.h>

struct _XDisplay;

namespace window {

class DisplayLossGuard {
  public:
    explicit DisplayLossGuard(SDL_Window *window);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard &) = delete;
    DisplayLossGuard &operator=(const DisplayLossGuard &) = delete;

    // Calls work(context). Returns false when the display was lost during it; the call is then
    // left mid-way, so work and whatever it calls may hold no object with a destructor across a
    // call into SDL.
    bool run(void (*work)(void *), void *context);

  private:
    bool installed_ = false;
    int (*previous_)(struct _XDisplay *) = nullptr;
};

} // namespace window
