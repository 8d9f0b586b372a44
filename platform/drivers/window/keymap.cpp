#include "keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"

namespace window {

namespace {

Decoded keys(std::uint8_t first) {
    Decoded d;
    d.action = Decoded::Action::Keys;
    d.bytes[0] = first;
    d.count = 1;
    return d;
}

Decoded extended(std::uint8_t scan) {
    Decoded d = keys(keys::Extended);
    d.bytes[1] = scan;
    d.count = 2;
    return d;
}

// A key that types nothing was still taken by the key-down.
Decoded nothingButTaken() {
    Decoded d;
    d.action = Decoded::Action::Keys;
    return d;
}

// The cursor block, with its Ctrl form where the PC had one (0 where it had none).
struct Navigation {
    SDL_Scancode key;
    std::uint8_t plain;
    std::uint8_t ctrl;
};

constexpr Navigation NavigationKeys[] = {
    {SDL_SCANCODE_HOME, keys::Home, keys::CtrlHome},
    {SDL_SCANCODE_UP, keys::Up, 0},
    {SDL_SCANCODE_PAGEUP, keys::PgUp, keys::CtrlPgUp},
    {SDL_SCANCODE_LEFT, keys::Left, keys::CtrlLeft},
    {SDL_SCANCODE_RIGHT, keys::Right, keys::CtrlRight},
    {SDL_SCANCODE_END, keys::End, keys::CtrlEnd},
    {SDL_SCANCODE_DOWN, keys::Down, 0},
    {SDL_SCANCODE_PAGEDOWN, keys::PgDn, keys::CtrlPgDn},
    {SDL_SCANCODE_INSERT, keys::Ins, 0},
    {SDL_SCANCODE_DELETE, keys::Del, 0},
};

// The letter or symbol printed at a key's position on a US keyboard, or 0.
char usKeyAt(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
        return static_cast<char>('a' + (key - SDL_SCANCODE_A));
    }
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) {
        return static_cast<char>('1' + (key - SDL_SCANCODE_1));
    }
    switch (key) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_MINUS:
        return '-';
    case SDL_SCANCODE_EQUALS:
        return '=';
    default:
        return 0;
    }
}

char keypadDigit(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9) {
        return static_cast<char>('1' + (key - SDL_SCANCODE_KP_1));
    }
    return key == SDL_SCANCODE_KP_0 ? '0' : 0;
}

// The length of the UTF-8 sequence that starts with lead, 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

} // namespace

Decoded KeyDecoder::feed(const SDL_Event &event) {
    switch (event.type) {
    case SDL_KEYDOWN: {
        Decoded d = keyDown(event.key);
        swallowText_ = d.action != Decoded::Action::None;
        if (d.action == Decoded::Action::Keys && d.count == 0) {
            d.action = Decoded::Action::None;
        }
        return d;
    }
    case SDL_TEXTINPUT:
        if (swallowText_) {
            return {};
        }
        return text(event.text.text);
    case SDL_QUIT:
        return {Decoded::Action::Close, {}, 0};
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            return {Decoded::Action::Close, {}, 0};
        }
        return {};
    default:
        return {};
    }
}

Decoded KeyDecoder::keyDown(const SDL_KeyboardEvent &key) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;

    if (code == SDL_SCANCODE_F11) {
        Decoded d;
        d.action = Decoded::Action::ToggleFullScreen;
        return d;
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
        const int n = 1 + (code - SDL_SCANCODE_F1);
        const keys::Shift with = alt     ? keys::Shift::Alt
                                 : ctrl  ? keys::Shift::Ctrl
                                 : shift ? keys::Shift::Shift
                                         : keys::Shift::None;
        return extended(keys::Function(n, with));
    }
    if (code == SDL_SCANCODE_F12) {
        return extended(keys::F12);
    }
    for (const Navigation &nav : NavigationKeys) {
        if (nav.key == code) {
            return extended(ctrl && nav.ctrl != 0 ? nav.ctrl : nav.plain);
        }
    }

    switch (code) {
    case SDL_SCANCODE_ESCAPE:
        return keys(keys::Esc);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return keys(keys::Enter);
    case SDL_SCANCODE_BACKSPACE:
        return keys(keys::Backspace);
    case SDL_SCANCODE_TAB:
        return keys(keys::Tab);
    default:
        break;
    }

    // Keypad digits are digits whatever Num Lock says, as the program has no use for the
    // keypad's cursor meanings.
    if (const char digit = keypadDigit(code); digit != 0) {
        if (alt || ctrl) {
            return nothingButTaken();
        }
        return keys(static_cast<std::uint8_t>(digit));
    }

    if (alt) {
        const char c = usKeyAt(code);
        const std::uint8_t scan = c != 0 ? keys::Alt(c) : 0;
        return scan != 0 ? extended(scan) : nothingButTaken();
    }
    if (ctrl) {
        // Ctrl with a letter of the layout is that letter's control character, as on the PC.
        SDL_Keycode sym = key.keysym.sym;
        char letter = 0;
        if (sym >= SDLK_a && sym <= SDLK_z) {
            letter = static_cast<char>(sym);
        } else if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
            letter = usKeyAt(code);
        }
        if (letter != 0) {
            return keys(static_cast<std::uint8_t>(letter - 'a' + 1));
        }
        return nothingButTaken();
    }
    return {};
}

Decoded KeyDecoder::text(const char *utf8) {
    Decoded d;
    std::size_t i = 0;
    while (utf8[i] != '\0' && d.count < sizeof d.bytes) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t n = sequenceLength(lead);
        if (n == 0) {
            ++i;
            continue;
        }
        std::size_t have = 1;
        while (have < n && utf8[i + have] != '\0') {
            ++have;
        }
        if (have == n && n == 1 && lead >= 0x20 && lead != 0x7F) {
            d.bytes[d.count++] = lead;
        } else if (have == n && n > 1) {
            // The PC's characters are code page 866; one the code page lacks is dropped.
            std::uint32_t code = lead & (0x3Fu >> (n - 1));
            for (std::size_t k = 1; k < n; ++k) {
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
            }
            if (const std::uint8_t byte = Cp866FromUnicode(code); byte >= 0x80) {
                d.bytes[d.count++] = byte;
            }
        }
        i += have;
    }
    if (d.count > 0) {
        d.action = Decoded::Action::Keys;
    }
    return d;
}

} // namespace window
