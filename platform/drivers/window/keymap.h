// Turning SDL keyboard and window events into the key bytes of the PC keyboard.
//
// An SDL key press arrives as a key-down event (the key's position and the modifiers held) and,
// for a key that types something, a text event after it (the character of the user's layout).
// Characters are taken from the text events, so they follow the layout; keys that type nothing
// (cursor and function keys, Alt or Ctrl combinations) are taken from the key-down by position.
// A key-down that yields bytes itself swallows the text that follows it, so that Alt+N, Ctrl+C
// or a keypad digit is delivered once. The codes and their modifiers are those the terminal
// driver gives for the same keys (platform/keys.h); the tests hold both to one table.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

namespace window {

// What one event asks of the driver.
struct Decoded {
    enum class Action { None, Keys, ToggleFullScreen, Close };

    Action Do = Action::None;
    // Key bytes in delivery order: one character, or 0 and a scan code; a text event may carry a
    // few characters.
    std::uint8_t Bytes[16] = {};
    std::size_t Count = 0;
};

class KeyDecoder {
  public:
    // Decodes one event. Keeps only what it needs to drop the text of a key already delivered.
    Decoded Feed(const SDL_Event &Event);

  private:
    Decoded KeyDown(const SDL_KeyboardEvent &Key);
    Decoded Text(const char *Utf8);

    bool SwallowText_ = false;
};

} // namespace window
