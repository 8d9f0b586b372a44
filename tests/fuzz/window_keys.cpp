// The window's key decoder on synthesised SDL events. Each event takes four bytes (kind,
// scancode, two bytes of modifiers) and, for a text event, up to 31 bytes of text after a
// length byte.
//
// Rules checked: what one event gives fits its buffer; an extended key is a zero and a code
// that is not zero; a character beyond ASCII comes only from text with a whole, shortest-form
// UTF-8 character that code page 866 has; a digit (a command) from a text event needs that
// digit in the text.
#include "platform/cp866.h"
#include "platform/drivers/window/keymap.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    window::KeyDecoder Decoder;
    std::size_t At = 0;
    while (At + 4 <= Size) {
        SDL_Event Event{};
        const std::uint8_t Kind = Data[At] % 4;
        const auto Scancode = static_cast<SDL_Scancode>(Data[At + 1] % SDL_NUM_SCANCODES);
        const auto Mod = static_cast<Uint16>(Data[At + 2] | (Data[At + 3] << 8));
        At += 4;
        std::string_view Text;
        switch (Kind) {
        case 0:
            Event.type = SDL_KEYDOWN;
            Event.key.keysym.scancode = Scancode;
            // The layout's letter, which Ctrl goes by, for some of the keys.
            Event.key.keysym.sym = (Data[At - 3] & 0x80) != 0 ? SDLK_a + Data[At - 2] % 26 : 0;
            Event.key.keysym.mod = Mod;
            break;
        case 1: {
            Event.type = SDL_TEXTINPUT;
            const std::size_t Length =
                At < Size ? std::min<std::size_t>(Data[At] % 32, Size - At - 1) : 0;
            if (At < Size) {
                ++At;
            }
            std::memcpy(Event.text.text, Data + At, Length);
            Text = std::string_view(Event.text.text, std::strlen(Event.text.text));
            At += Length;
            break;
        }
        case 2:
            Event.type = SDL_WINDOWEVENT;
            Event.window.event = static_cast<Uint8>(Data[At - 3]);
            break;
        default:
            Event.type = SDL_QUIT;
            break;
        }
        const window::Decoded D = Decoder.Feed(Event);
        if (D.Count > sizeof D.Bytes) {
            std::abort();
        }
        if (D.Do != window::Decoded::Action::Keys) {
            continue;
        }
        if (Event.type == SDL_KEYDOWN) {
            if (D.Count > 2 || (D.Count == 2 && (D.Bytes[0] != 0 || D.Bytes[1] == 0)) ||
                (D.Count == 1 && D.Bytes[0] == 0)) {
                std::abort();
            }
            continue;
        }
        std::size_t ValidCp866 = 0;
        utf8::Decode(Text, [&](char32_t Code) {
            if (Code >= 0x80 && Cp866FromUnicode(Code) >= 0x80) {
                ++ValidCp866;
            }
        });
        std::size_t High = 0;
        for (std::size_t I = 0; I < D.Count; ++I) {
            if (D.Bytes[I] >= 0x80) {
                ++High;
            } else if (D.Bytes[I] < 0x20 ||
                       Text.find(static_cast<char>(D.Bytes[I])) == std::string_view::npos) {
                std::abort();
            }
        }
        if (High > ValidCp866) {
            std::abort();
        }
    }
    return 0;
}
