// A POSIX host advertises a display through DISPLAY (X11) or WAYLAND_DISPLAY, and the terminal
// when standard input and output are terminals.
#pragma once

#include <unistd.h>

#include <cstdlib>

namespace devices {

constexpr Host ThisHost = Posix;

namespace detail {
inline bool HasText(const char *Name) {
    const char *Value = std::getenv(Name);
    return Value != nullptr && Value[0] != '\0';
}
} // namespace detail

inline const char *NotAdvertised(Device Wanted) {
    switch (Wanted) {
    case Device::Display:
        return detail::HasText("DISPLAY") || detail::HasText("WAYLAND_DISPLAY")
                   ? nullptr
                   : "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    case Device::Terminal:
        return !isatty(STDIN_FILENO)    ? "standard input is not a terminal"
               : !isatty(STDOUT_FILENO) ? "standard output is not a terminal"
                                        : nullptr;
    case Device::Page:
        return "not in a web page";
    case Device::Files:
        break;
    }
    return nullptr;
}

} // namespace devices
