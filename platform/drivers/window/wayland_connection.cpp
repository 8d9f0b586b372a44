#include "wayland_connection.h"

#include <SDL_syswm.h>
#include <wayland-client-core.h>

#include <cstring>

namespace window {

WaylandConnection::WaylandConnection(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (SDL_GetWindowWMInfo(Window, &Info) == SDL_TRUE && Info.subsystem == SDL_SYSWM_WAYLAND) {
        Display_ = Info.info.wl.display;
    }
}

std::optional<std::string> WaylandConnection::Broken() const {
    if (Display_ == nullptr) {
        return std::nullopt;
    }
    // Set by the library once for good: the compositor closed the socket (EPIPE), a read or
    // write failed, or the compositor ended the connection for a protocol error (EPROTO).
    const int Error = wl_display_get_error(Display_);
    if (Error == 0) {
        return std::nullopt;
    }
    return std::string(std::strerror(Error));
}

} // namespace window
