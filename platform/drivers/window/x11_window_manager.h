// What the X window manager, if any, will do for the window.
#pragma once

#include <SDL.h>

// NOLINTNEXTLINE(bugprone-reserved-identifier): Xlib's own name for Display.
struct _XDisplay;

namespace window {

// Full screen on X11 is the window manager's to grant: with none running, or one that does not
// take the full-screen state, SDL still takes the window for full screen and draws a picture of
// the screen's size into the unchanged window. True for a window on any other video driver,
// whose compositor answers the request itself.
bool FullScreenCanBeGranted(SDL_Window *Window);

// The same for whatever window manager runs on this X display.
bool FullScreenCanBeGranted(struct _XDisplay *Connection);

} // namespace window
