#include "console_keys.h"

#include "platform/windows_keys.h"

namespace console {

namespace {

constexpr unsigned VkMenu = 0x12;
// A key repeated more often than this in one event is a burst no one types.
constexpr unsigned MostRepeats = 256;

unsigned Held(unsigned state) {
    unsigned held = windowskeys::None;
    held |= (state & ShiftPressed) != 0 ? static_cast<unsigned>(windowskeys::Shift) : 0U;
    held |= (state & LeftCtrlPressed) != 0 ? static_cast<unsigned>(windowskeys::LeftCtrl) : 0U;
    held |= (state & RightCtrlPressed) != 0 ? static_cast<unsigned>(windowskeys::RightCtrl) : 0U;
    held |= (state & LeftAltPressed) != 0 ? static_cast<unsigned>(windowskeys::LeftAlt) : 0U;
    held |= (state & RightAltPressed) != 0 ? static_cast<unsigned>(windowskeys::RightAlt) : 0U;
    return held;
}

void Repeat(const std::uint8_t *bytes, std::size_t count, unsigned repeat,
            std::vector<std::uint8_t> &keys) {
    const unsigned times = repeat == 0 ? 1 : repeat > MostRepeats ? MostRepeats : repeat;
    for (unsigned i = 0; i < times; ++i) {
        keys.insert(keys.end(), bytes, bytes + count);
    }
}

} // namespace

void Decode(const KeyEvent &event, std::vector<std::uint8_t> &keys) {
    if (!event.down) {
        // The character of Alt and keypad digits, typed on the release of Alt.
        if (event.virtual_key == VkMenu && event.character != 0) {
            const std::uint8_t byte = windowskeys::OfCharacter(event.character);
            if (byte != 0) {
                keys.push_back(byte);
            }
        }
        return;
    }
    const windowskeys::KeyDown key{event.virtual_key, event.scan_code,
                                   (event.state & EnhancedKey) != 0, Held(event.state)};
    const windowskeys::KeyBytes bytes =
        windowskeys::OfKeyDown(key, windowskeys::Keypad::CursorKeys);
    if (bytes.Taken) {
        Repeat(bytes.Bytes, bytes.Count, event.repeat, keys);
        return;
    }
    const std::uint8_t byte = windowskeys::OfCharacter(event.character);
    if (byte != 0) {
        Repeat(&byte, 1, event.repeat, keys);
    }
}

} // namespace console
