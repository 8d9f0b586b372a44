/*
 * Sorts each keyboard message into key bytes, a window action or nothing. One flag lives on
 * between calls: a key-down decides whether the characters after it are dropped, so messages must
 * be fed in arrival order.
 */
#include "gdi_keymap.h"

namespace gdi {

Decoded KeyDecoder::Feed(const Message &Message) {
    Decoded D;
    switch (Message.Type) {
    case Message::Kind::KeyUp:
        SwallowText_ = false;
        return D;
    case Message::Kind::Character: {
        if (SwallowText_) {
            return D;
        }
        const std::uint8_t Byte = windowskeys::OfCharacter(Message.Unit);
        if (Byte != 0) {
            D.Do = Decoded::Action::Keys;
            D.Bytes[0] = Byte;
            D.Count = 1;
        }
        return D;
    }
    case Message::Kind::KeyDown:
        break;
    }
    const windowskeys::KeyDown &Key = Message.Key;
    const bool Alt = (Key.Modifiers & (windowskeys::LeftAlt | windowskeys::RightAlt)) != 0;
    if (Key.VirtualKey == windowskeys::vk::F11) {
        SwallowText_ = true;
        D.Do = Decoded::Action::ToggleFullScreen;
        return D;
    }
    // F4 without Alt goes on to the key table below.
    if (Key.VirtualKey == windowskeys::vk::F4 && Alt) {
        SwallowText_ = true;
        D.Do = Decoded::Action::ToSystem;
        return D;
    }
    const windowskeys::KeyBytes Bytes = windowskeys::OfKeyDown(Key);
    // Assigned rather than only set: an untaken key-down clears what an earlier one left, even
    // with no key-up between them.
    SwallowText_ = Bytes.Taken;
    if (Bytes.Count > 0) {
        D.Do = Decoded::Action::Keys;
        D.Bytes[0] = Bytes.Bytes[0];
        D.Bytes[1] = Bytes.Bytes[1];
        D.Count = Bytes.Count;
    }
    return D;
}

} // namespace gdi
