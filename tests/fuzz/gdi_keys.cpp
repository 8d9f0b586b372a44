// The Windows window's key decoder on synthesised messages. Each message takes six bytes: its
// kind, the virtual-key code, the scan code, a byte of flags (the extended bit and the
// modifiers held) and a UTF-16 unit.
//
// Rules checked: what one message gives fits its buffer; an extended key is a zero and a code
// that is not zero, a single byte is never a zero; a key-up gives nothing; a character comes
// only from a character message, as code page 866 has it; a digit (a command) from a key-down
// needs the keypad and neither Alt nor Ctrl.
#include "platform/drivers/window/gdi_keymap.h"
#include "platform/windows_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    gdi::KeyDecoder Decoder;
    for (std::size_t At = 0; At + 6 <= Size; At += 6) {
        gdi::Message M;
        M.Type = static_cast<gdi::Message::Kind>(Data[At] % 3);
        M.Key.VirtualKey = Data[At + 1];
        M.Key.ScanCode = Data[At + 2];
        M.Key.Extended = (Data[At + 3] & 0x80) != 0;
        M.Key.Modifiers = Data[At + 3] & 0x1F;
        M.Unit = static_cast<char16_t>(Data[At + 4] | (Data[At + 5] << 8));
        const gdi::Decoded D = Decoder.Feed(M);
        if (D.Count > sizeof D.Bytes || (D.Count > 0) != (D.Do == gdi::Decoded::Action::Keys)) {
            std::abort();
        }
        switch (M.Type) {
        case gdi::Message::Kind::KeyUp:
            if (D.Do != gdi::Decoded::Action::None) {
                std::abort();
            }
            break;
        case gdi::Message::Kind::Character:
            if (D.Count > 1 || (D.Count == 1 && D.Bytes[0] != windowskeys::OfCharacter(M.Unit)) ||
                (D.Count == 1 && M.Unit < 0x80 && D.Bytes[0] != M.Unit)) {
                std::abort();
            }
            break;
        case gdi::Message::Kind::KeyDown: {
            if ((D.Count == 2 && (D.Bytes[0] != 0 || D.Bytes[1] == 0)) ||
                (D.Count == 1 && D.Bytes[0] == 0)) {
                std::abort();
            }
            const unsigned Held = M.Key.Modifiers;
            const bool AltGr = (Held & windowskeys::RightAlt) != 0 &&
                               (Held & windowskeys::LeftCtrl) != 0 &&
                               (Held & (windowskeys::LeftAlt | windowskeys::RightCtrl)) == 0;
            const bool AltOrCtrl = !AltGr && (Held & ~windowskeys::Shift) != 0;
            const bool Keypad = (M.Key.VirtualKey >= windowskeys::vk::Numpad0 &&
                                 M.Key.VirtualKey <= windowskeys::vk::Numpad9) ||
                                (!M.Key.Extended && M.Key.VirtualKey >= windowskeys::vk::Clear &&
                                 M.Key.VirtualKey <= windowskeys::vk::Insert);
            if (D.Count == 1 && D.Bytes[0] >= '0' && D.Bytes[0] <= '9' && (AltOrCtrl || !Keypad)) {
                std::abort();
            }
            break;
        }
        }
    }
    return 0;
}
