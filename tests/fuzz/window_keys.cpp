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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    window::KeyDecoder decoder;
    std::size_t at = 0;
    while (at + 4 <= size) {
        SDL_Event event{};
        const std::uint8_t kind = data[at] % 4;
        const auto scancode = static_cast<SDL_Scancode>(data[at + 1] % SDL_NUM_SCANCODES);
        const auto mod = static_cast<Uint16>(data[at + 2] | (data[at + 3] << 8));
        at += 4;
        std::string_view text;
        switch (kind) {
        case 0:
            event.type = SDL_KEYDOWN;
            event.key.keysym.scancode = scancode;
            // The layout's letter, which Ctrl goes by, for some of the keys.
            event.key.keysym.sym = (data[at - 3] & 0x80) != 0 ? SDLK_a + data[at - 2] % 26 : 0;
            event.key.keysym.mod = mod;
            break;
        case 1: {
            event.type = SDL_TEXTINPUT;
            const std::size_t length =
                at < size ? std::min<std::size_t>(data[at] % 32, size - at - 1) : 0;
            if (at < size) {
                ++at;
            }
            std::memcpy(event.text.text, data + at, length);
            text = std::string_view(event.text.text, std::strlen(event.text.text));
            at += length;
            break;
        }
        case 2:
            event.type = SDL_WINDOWEVENT;
            event.window.event = static_cast<Uint8>(data[at - 3]);
            break;
        default:
            event.type = SDL_QUIT;
            break;
        }
        const window::Decoded d = decoder.Feed(event);
        if (d.count > sizeof d.bytes) {
            std::abort();
        }
        if (d.action != window::Decoded::Action::Keys) {
            continue;
        }
        if (event.type == SDL_KEYDOWN) {
            if (d.count > 2 || (d.count == 2 && (d.bytes[0] != 0 || d.bytes[1] == 0)) ||
                (d.count == 1 && d.bytes[0] == 0)) {
                std::abort();
            }
            continue;
        }
        std::size_t valid_cp866 = 0;
        utf8::Decode(text, [&](char32_t code) {
            if (code >= 0x80 && Cp866FromUnicode(code) >= 0x80) {
                ++valid_cp866;
            }
        });
        std::size_t high = 0;
        for (std::size_t i = 0; i < d.count; ++i) {
            if (d.bytes[i] >= 0x80) {
                ++high;
            } else if (d.bytes[i] < 0x20 ||
                       text.find(static_cast<char>(d.bytes[i])) == std::string_view::npos) {
                std::abort();
            }
        }
        if (high > valid_cp866) {
            std::abort();
        }
    }
    return 0;
}
