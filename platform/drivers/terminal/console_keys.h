// Turning the Windows console's key events into the key bytes of the PC keyboard.
//
// ReadConsoleInputW gives each press as a key event holding the key (its virtual-key code, the
// PC scan code of its position, the modifiers held, whether it is an extended key) together
// with the character it types and how many times it repeated. A key that yields bytes of its
// own (a cursor key, Alt+N, Ctrl+C) takes them from the key; any other key gives its character
// in code page 866. A character typed as Alt and keypad digits comes with the release of Alt.
// Esc is known by its virtual key, as its character is 0 where the keys come from a terminal
// (wine's console). Portable C++, so that the same table of PC keys is run against it on every
// host.
#pragma once

#include <cstdint>
#include <vector>

namespace console {

// The modifier flags of KEY_EVENT_RECORD's dwControlKeyState, as wincon.h numbers them.
enum ControlKeyState : unsigned {
    RightAltPressed = 0x1,
    LeftAltPressed = 0x2,
    RightCtrlPressed = 0x4,
    LeftCtrlPressed = 0x8,
    ShiftPressed = 0x10,
    EnhancedKey = 0x100,
};

// One key event, as KEY_EVENT_RECORD holds it.
struct KeyEvent {
    bool Down = true;
    unsigned Repeat = 1;
    unsigned VirtualKey = 0;
    unsigned ScanCode = 0;
    char16_t Character = 0;
    unsigned State = 0;
};

// Appends the key bytes of one event to keys.
void Decode(const KeyEvent &Event, std::vector<std::uint8_t> &Keys);

} // namespace console
