#include "gdi_keymap.h"

namespace gdi {

Decoded KeyDecoder::Feed(const Message &Message) {
    Decoded D;
    switch (Message.kind) {
    case Message::Kind::KeyUp:
        swallow_text_ = false;
        return D;
    case Message::Kind::Character: {
        if (swallow_text_) {
            return D;
        }
        const std::uint8_t Byte = windowskeys::OfCharacter(Message.unit);
        if (Byte != 0) {
            D.action = Decoded::Action::Keys;
            D.bytes[0] = Byte;
            D.count = 1;
        }
        return D;
    }
    case Message::Kind::KeyDown:
        break;
    }
    const windowskeys::KeyDown &Key = Message.key;
    const bool Alt = (Key.Modifiers & (windowskeys::LeftAlt | windowskeys::RightAlt)) != 0;
    if (Key.VirtualKey == windowskeys::vk::F11) {
        swallow_text_ = true;
        D.action = Decoded::Action::ToggleFullScreen;
        return D;
    }
    if (Key.VirtualKey == windowskeys::vk::F4 && Alt) {
        swallow_text_ = true;
        D.action = Decoded::Action::ToSystem;
        return D;
    }
    const windowskeys::KeyBytes Bytes = windowskeys::OfKeyDown(Key);
    swallow_text_ = Bytes.Taken;
    if (Bytes.Count > 0) {
        D.action = Decoded::Action::Keys;
        D.bytes[0] = Bytes.Bytes[0];
        D.bytes[1] = Bytes.Bytes[1];
        D.count = Bytes.Count;
    }
    return D;
}

} // namespace gdi
