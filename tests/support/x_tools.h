// The X tools a test acts on its display with, as a user would: real key events (xdotool),
// finding a window (xwininfo), its picture (xwd), a keyboard layout and the key repeat.
#pragma once

#include "tests/support/xwd.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The id of the top-level window with this title, when there is one. xwininfo is used because
// it reads the title SDL writes under any locale.
std::optional<std::string> FindWindow(const std::string &Title);

struct WindowGeometry {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};
std::optional<WindowGeometry> GeometryOf(const std::string &Window);

// Sends keys as xdotool names them ("1", "KP_1", "alt+n", "Up", "Escape") to the focused window.
void PressKeys(const std::vector<std::string> &Keys);

// The display repeats a held key after DelayMs, Rate times a second (xset r rate).
bool SetKeyRepeat(int DelayMs, int Rate);

// Puts a key with these two keysyms (plain, shifted) on a keycode that has none, as a layout
// that types them would; false when no keycode is free.
bool AddKey(const char *Plain, const char *Shifted);

// Waits until a window manager takes windows over: a test window of its own is mapped until one
// is put in a frame. (A manager that is still starting may drop a window's request to be mapped,
// and SDL waits for ever for its window to appear.)
bool WindowManagerManages(std::chrono::milliseconds Limit = std::chrono::seconds(20));

// Asks the window to close, as a window manager's close button does.
bool RequestClose(const std::string &Window);

// The window's content as xwd takes it; an empty image when that fails.
Image Screenshot(const std::string &Window);

} // namespace testsupport
