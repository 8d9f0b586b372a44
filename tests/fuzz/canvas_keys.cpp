// The canvas driver's key decoder on synthesised browser input. Each event takes three bytes
// (modifiers and kind, the key's position from a list, the length of what follows) and then
// that many bytes (up to 31) of KeyboardEvent.key, or of text that arrives whole.
//
// Rules checked: a key press gives at most one character or one extended key (a zero and a code
// that is not zero), or the characters it types; with Meta, or F11, nothing; a character beyond
// ASCII comes only from a whole, shortest-form UTF-8 character that code page 866 has; a
// printable character only from the text or the key's own position (a digit from its digit
// key, on the keypad too).
#include "platform/cp866.h"
#include "platform/drivers/canvas/keymap.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char *Codes[] = {
    "KeyA",      "KeyN",      "KeyZ",        "Digit1",    "Digit2",   "Digit8", "Digit0",
    "Numpad1",   "Numpad8",   "NumpadEnter", "NumpadAdd", "Minus",    "Equal",  "Slash",
    "Backquote", "Semicolon", "BracketLeft", "Space",     "Enter",    "Escape", "Tab",
    "Backspace", "ArrowUp",   "ArrowLeft",   "Home",      "End",      "PageUp", "PageDown",
    "Insert",    "Delete",    "F1",          "F5",        "F10",      "F11",    "F12",
    "F13",       "F",         "F0",          "ShiftLeft", "AltRight", "Quote",  "IntlBackslash",
    "",          "Key",       "Digit",       "Numpad",    "KeyAA",    "F123",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    std::size_t At = 0;
    while (At + 3 <= Size) {
        const std::uint8_t Flags = Data[At];
        const std::string_view Code = Codes[Data[At + 1] % std::size(Codes)];
        const std::size_t Length = std::min<std::size_t>(Data[At + 2] % 32, Size - At - 3);
        At += 3;
        const std::string Typed(reinterpret_cast<const char *>(Data + At), Length);
        At += Length;

        canvas::Bytes Bytes;
        const bool Text = (Flags & 0x20) != 0;
        canvas::KeyEvent Event;
        if (Text) {
            Bytes = canvas::DecodeText(Typed);
        } else {
            Event.Code = Code;
            Event.Key = Typed;
            Event.Shift = (Flags & 1) != 0;
            Event.Ctrl = (Flags & 2) != 0;
            Event.Alt = (Flags & 4) != 0;
            Event.Meta = (Flags & 8) != 0;
            Event.AltGraph = (Flags & 16) != 0;
            Bytes = canvas::DecodeKey(Event);
            if ((Event.Meta || Code == "F11") && !Bytes.empty()) {
                std::abort();
            }
            if (!Bytes.empty() && Bytes[0] == 0) {
                if (Bytes.size() != 2 || Bytes[1] == 0) {
                    std::abort();
                }
                continue;
            }
        }

        std::size_t ValidCp866 = 0;
        std::size_t Characters = 0;
        utf8::Decode(Typed, [&](char32_t Point) {
            ++Characters;
            if (Point >= 0x80 && Cp866FromUnicode(Point) >= 0x80) {
                ++ValidCp866;
            }
        });
        std::size_t High = 0;
        for (const std::uint8_t Byte : Bytes) {
            if (Byte == 0) {
                std::abort();
            }
            if (Byte >= 0x80) {
                ++High;
                continue;
            }
            const bool InText = Typed.find(static_cast<char>(Byte)) != std::string::npos;
            const bool AtPosition =
                !Text && !Code.empty() && Code.back() == static_cast<char>(Byte);
            const bool Control = !Text && Byte < 0x20;
            if (!InText && !AtPosition && !Control) {
                std::abort();
            }
        }
        if (High > ValidCp866 || Bytes.size() > std::max<std::size_t>(Characters, 1)) {
            std::abort();
        }
    }
    return 0;
}
