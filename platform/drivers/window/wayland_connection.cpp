#include "wayland_connection.h"

#include <SDL_syswm.h>
#include <wayland-client-core.h>

#include <cstring>

namespace window {

WaylandConnection::WaylandConnection(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND) {
        display_ = info.info.wl.display;
    }
}

std::optional<std::string> WaylandConnection::Broken() const {
    if (display_ == nullptr) {
        return std::nullopt;
    }
    // Set by the library once for good: the compositor closed the socket (EPIPE), a read or
    // write failed, or the compositor ended the connection for a protocol error (EPROTO).
    const int error = wl_display_get_error(display_);
    if (error == 0) {
        return std::nullopt;
    }
    return std::string(std::strerror(error));
}

} // namespace window
