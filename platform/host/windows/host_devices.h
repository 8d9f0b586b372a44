// A Windows host advertises a display when the process has an interactive desktop (its window
// station is visible, as it is not for a service), and the terminal when standard input and
// output are a console.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace devices {

constexpr Host ThisHost = Windows;

namespace detail {
inline bool IsConsole(DWORD Which) {
    DWORD Mode = 0;
    return GetConsoleMode(GetStdHandle(Which), &Mode) != 0;
}
} // namespace detail

inline const char *NotAdvertised(Device Wanted) {
    switch (Wanted) {
    case Device::Display: {
        USEROBJECTFLAGS Flags{};
        HWINSTA Station = GetProcessWindowStation();
        const bool Visible =
            Station != nullptr &&
            GetUserObjectInformationW(Station, UOI_FLAGS, &Flags, sizeof Flags, nullptr) != 0 &&
            (Flags.dwFlags & WSF_VISIBLE) != 0;
        return Visible ? nullptr : "no display: the process has no interactive desktop";
    }
    case Device::Terminal:
        return !detail::IsConsole(STD_INPUT_HANDLE)    ? "standard input is not a console"
               : !detail::IsConsole(STD_OUTPUT_HANDLE) ? "standard output is not a console"
                                                       : nullptr;
    case Device::Page:
        return "not in a web page";
    case Device::Files:
        break;
    }
    return nullptr;
}

} // namespace devices
