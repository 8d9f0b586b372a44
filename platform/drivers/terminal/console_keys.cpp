/*
 * Decode handles a release and a press apart: a release adds one byte at most, while a press is
 * offered to the key table first and falls back on its character. No state is kept between events,
 * and bytes are appended after whatever Keys already holds.
 */
#include "console_keys.h"

#include "platform/windows_keys.h"

namespace console {

namespace {

constexpr unsigned VkMenu = 0x12;
// A key repeated more often than this in one event is a burst no one types.
constexpr unsigned MostRepeats = 256;

// Translated flag by flag, so the two sets of flags need not share bit values: a State of 0x18
// gives Shift and LeftCtrl.
unsigned Held(unsigned State) {
    unsigned Held = windowskeys::None;
    Held |= (State & ShiftPressed) != 0 ? static_cast<unsigned>(windowskeys::Shift) : 0U;
    Held |= (State & LeftCtrlPressed) != 0 ? static_cast<unsigned>(windowskeys::LeftCtrl) : 0U;
    Held |= (State & RightCtrlPressed) != 0 ? static_cast<unsigned>(windowskeys::RightCtrl) : 0U;
    Held |= (State & LeftAltPressed) != 0 ? static_cast<unsigned>(windowskeys::LeftAlt) : 0U;
    Held |= (State & RightAltPressed) != 0 ? static_cast<unsigned>(windowskeys::RightAlt) : 0U;
    return Held;
}

void Repeat(const std::uint8_t *Bytes, std::size_t Count, unsigned Repeat,
            std::vector<std::uint8_t> &Keys) {
    // A count of 0 still types the key once, and 1000 is cut to 256.
    const unsigned Times = Repeat == 0 ? 1 : Repeat > MostRepeats ? MostRepeats : Repeat;
    for (unsigned I = 0; I < Times; ++I) {
        Keys.insert(Keys.end(), Bytes, Bytes + Count);
    }
}

} // namespace

void Decode(const KeyEvent &Event, std::vector<std::uint8_t> &Keys) {
    if (!Event.Down) {
        // The character of Alt and keypad digits, typed on the release of Alt.
        if (Event.VirtualKey == VkMenu && Event.Character != 0) {
            const std::uint8_t Byte = windowskeys::OfCharacter(Event.Character);
            if (Byte != 0) {
                Keys.push_back(Byte);
            }
        }
        return;
    }
    const windowskeys::KeyDown Key{Event.VirtualKey, Event.ScanCode,
                                   (Event.State & EnhancedKey) != 0, Held(Event.State)};
    const windowskeys::KeyBytes Bytes =
        windowskeys::OfKeyDown(Key, windowskeys::Keypad::CursorKeys);
    // A key taken with a Count of 0 adds nothing, and its character is still not looked at.
    if (Bytes.Taken) {
        Repeat(Bytes.Bytes, Bytes.Count, Event.Repeat, Keys);
        return;
    }
    const std::uint8_t Byte = windowskeys::OfCharacter(Event.Character);
    if (Byte != 0) {
        Repeat(&Byte, 1, Event.Repeat, Keys);
    }
}

} // namespace console
