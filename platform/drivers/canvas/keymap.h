// Turning the browser's keyboard events into the key bytes of the PC keyboard.
//
// A key press arrives as one keydown event: the key's position (KeyboardEvent.code, named by
// the US key there: "KeyN", "Digit1", "ArrowUp"), what it types in the user's layout or its
// name (KeyboardEvent.key: "n", "й", "ArrowUp", "Dead") and the modifiers held. Characters are
// taken from what the key types, so they follow the layout; keys that type nothing (cursor and
// function keys, Alt or Ctrl combinations) are taken by position. The codes and their modifiers
// are those the terminal and window drivers give for the same keys (platform/keys.h); the
// tests hold all three to one table.
//
// What the decoder gives nothing for is left to the browser: its shortcuts (with the Meta key,
// Ctrl with a digit), F11 for full screen as in the window driver, keys that type a character
// code page 866 lacks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace canvas {

struct KeyEvent {
    std::string_view Code;
    std::string_view Key;
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool Meta = false;
    // AltGr, with which a layout types a character of its own rather than an Alt combination.
    bool AltGraph = false;
};

// The key bytes for one event, in delivery order: characters, or 0 and a scan code. Empty
// when the event is not the program's.
using Bytes = std::vector<std::uint8_t>;

Bytes DecodeKey(const KeyEvent &Event);

// Text that arrives whole (pasted, or a key that types several characters), in UTF-8: its
// characters in code page 866; a character the code page lacks, a control character and a
// broken sequence give nothing.
Bytes DecodeText(std::string_view Utf8);

} // namespace canvas
