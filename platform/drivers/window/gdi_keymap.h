// Turning a Windows window's keyboard messages into the key bytes of the PC keyboard.
//
// A key press arrives as WM_KEYDOWN (WM_SYSKEYDOWN with Alt, and for F10) and, for a key that
// types something, the WM_CHAR (WM_SYSCHAR) that TranslateMessage makes from it, one UTF-16
// unit a message. A key-down that yields bytes itself swallows the characters that follow it,
// so that Alt+N, Ctrl+C or a keypad digit is delivered once; a key-up ends the swallowing, so
// that a character typed on the release (Alt and keypad digits) still arrives. F11 is the
// window's own (full screen), and Alt+F4 the system's (it closes the window). Portable C++, so
// that the same table of PC keys is run against it on every host.
#pragma once

#include "platform/windows_keys.h"

#include <cstddef>
#include <cstdint>

namespace gdi {

struct Message {
    enum class Kind { KeyDown, KeyUp, Character };

    Kind Type = Kind::KeyDown;
    // KeyDown and KeyUp: the key, as the message's wParam and lParam and the modifiers held
    // say it.
    windowskeys::KeyDown Key;
    // Character: one UTF-16 unit.
    char16_t Unit = 0;
};

struct Decoded {
    enum class Action { None, Keys, ToggleFullScreen, ToSystem };

    Action Do = Action::None;
    // Key bytes in delivery order: one character, or 0 and a scan code.
    std::uint8_t Bytes[2] = {};
    std::size_t Count = 0;
};

class KeyDecoder {
  public:
    Decoded Feed(const Message &Message);

  private:
    bool SwallowText_ = false;
};

} // namespace gdi
