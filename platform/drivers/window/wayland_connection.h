// Telling a compositor that went away from a window that was closed.
//
// On Wayland SDL tells of a broken connection to the compositor only by SDL_QUIT, the event that
// closing the last window gives too; the connection itself says which of the two it was.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

struct wl_display;

namespace window {

class WaylandConnection {
  public:
    // The connection the window is shown through; none for a window on another video driver.
    explicit WaylandConnection(SDL_Window *Window);

    // Why the connection to the compositor broke (the system's reason); nothing while it holds,
    // and always for a window that is not on Wayland. Asked only while SDL's video subsystem
    // runs: it owns the connection.
    std::optional<std::string> Broken() const;

  private:
    wl_display *Display_ = nullptr;
};

} // namespace window
