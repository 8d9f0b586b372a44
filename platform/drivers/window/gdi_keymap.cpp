#include "gdi_keymap.h"

namespace gdi {

Decoded KeyDecoder::Feed(const Message &message) {
    Decoded d;
    switch (message.kind) {
    case Message::Kind::KeyUp:
        swallow_text_ = false;
        return d;
    case Message::Kind::Character: {
        if (swallow_text_) {
            return d;
        }
        const std::uint8_t byte = windowskeys::OfCharacter(message.unit);
        if (byte != 0) {
            d.action = Decoded::Action::Keys;
            d.bytes[0] = byte;
            d.count = 1;
        }
        return d;
    }
    case Message::Kind::KeyDown:
        break;
    }
    const windowskeys::KeyDown &key = message.key;
    const bool alt = (key.Modifiers & (windowskeys::LeftAlt | windowskeys::RightAlt)) != 0;
    if (key.VirtualKey == windowskeys::vk::F11) {
        swallow_text_ = true;
        d.action = Decoded::Action::ToggleFullScreen;
        return d;
    }
    if (key.VirtualKey == windowskeys::vk::F4 && alt) {
        swallow_text_ = true;
        d.action = Decoded::Action::ToSystem;
        return d;
    }
    const windowskeys::KeyBytes bytes = windowskeys::OfKeyDown(key);
    swallow_text_ = bytes.Taken;
    if (bytes.Count > 0) {
        d.action = Decoded::Action::Keys;
        d.bytes[0] = bytes.Bytes[0];
        d.bytes[1] = bytes.Bytes[1];
        d.count = bytes.Count;
    }
    return d;
}

} // namespace gdi
