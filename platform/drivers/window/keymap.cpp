#include "keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"
#include "platform/utf8.h"

#include <string_view>

namespace window {

namespace {

using keys::Modifier;

Decoded Keys(std::uint8_t first) {
    Decoded d;
    d.action = Decoded::Action::Keys;
    d.bytes[0] = first;
    d.count = 1;
    return d;
}

// A key with no code on the PC is still taken by the key-down, so its text is not typed.
Decoded NothingButTaken() {
    Decoded d;
    d.action = Decoded::Action::Keys;
    return d;
}

Decoded Extended(std::uint8_t scan) {
    if (scan == 0) {
        return NothingButTaken();
    }
    Decoded d = Keys(keys::Extended);
    d.bytes[1] = scan;
    d.count = 2;
    return d;
}

struct CursorPosition {
    SDL_Scancode position;
    keys::Cursor key;
};

constexpr CursorPosition CursorKeys[] = {
    {SDL_SCANCODE_HOME, keys::Cursor::Home},   {SDL_SCANCODE_UP, keys::Cursor::Up},
    {SDL_SCANCODE_PAGEUP, keys::Cursor::PgUp}, {SDL_SCANCODE_LEFT, keys::Cursor::Left},
    {SDL_SCANCODE_RIGHT, keys::Cursor::Right}, {SDL_SCANCODE_END, keys::Cursor::End},
    {SDL_SCANCODE_DOWN, keys::Cursor::Down},   {SDL_SCANCODE_PAGEDOWN, keys::Cursor::PgDn},
    {SDL_SCANCODE_INSERT, keys::Cursor::Ins},  {SDL_SCANCODE_DELETE, keys::Cursor::Del},
};

// The letter, digit or symbol printed at a key's position on a US keyboard, or 0.
char UsKeyAt(SDL_Scancode position) {
    if (position >= SDL_SCANCODE_A && position <= SDL_SCANCODE_Z) {
        return static_cast<char>('a' + (position - SDL_SCANCODE_A));
    }
    if (position >= SDL_SCANCODE_1 && position <= SDL_SCANCODE_9) {
        return static_cast<char>('1' + (position - SDL_SCANCODE_1));
    }
    switch (position) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_MINUS:
        return '-';
    case SDL_SCANCODE_EQUALS:
        return '=';
    case SDL_SCANCODE_LEFTBRACKET:
        return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
        return ']';
    case SDL_SCANCODE_SEMICOLON:
        return ';';
    case SDL_SCANCODE_APOSTROPHE:
        return '\'';
    case SDL_SCANCODE_GRAVE:
        return '`';
    case SDL_SCANCODE_BACKSLASH:
        return '\\';
    case SDL_SCANCODE_COMMA:
        return ',';
    case SDL_SCANCODE_PERIOD:
        return '.';
    case SDL_SCANCODE_SLASH:
        return '/';
    default:
        return 0;
    }
}

char KeypadDigit(SDL_Scancode position) {
    if (position >= SDL_SCANCODE_KP_1 && position <= SDL_SCANCODE_KP_9) {
        return static_cast<char>('1' + (position - SDL_SCANCODE_KP_1));
    }
    return position == SDL_SCANCODE_KP_0 ? '0' : 0;
}

} // namespace

Decoded KeyDecoder::Feed(const SDL_Event &event) {
    switch (event.type) {
    case SDL_KEYDOWN: {
        Decoded d = KeyDown(event.key);
        swallow_text_ = d.action != Decoded::Action::None;
        if (d.action == Decoded::Action::Keys && d.count == 0) {
            d.action = Decoded::Action::None;
        }
        return d;
    }
    case SDL_TEXTINPUT:
        if (swallow_text_) {
            return {};
        }
        return Text(event.text.text);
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

Decoded KeyDecoder::KeyDown(const SDL_KeyboardEvent &key) {
    const SDL_Scancode position = key.keysym.scancode;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    const Modifier with = keys::Strongest(shift, ctrl, alt);

    if (position == SDL_SCANCODE_F11) {
        Decoded d;
        d.action = Decoded::Action::ToggleFullScreen;
        return d;
    }
    if (position >= SDL_SCANCODE_F1 && position <= SDL_SCANCODE_F10) {
        return Extended(keys::Function(1 + (position - SDL_SCANCODE_F1), with));
    }
    if (position == SDL_SCANCODE_F12) {
        return Extended(keys::Function(12, with));
    }
    for (const CursorPosition &cursor : CursorKeys) {
        if (cursor.position == position) {
            return Extended(keys::Code(cursor.key, with));
        }
    }

    switch (position) {
    case SDL_SCANCODE_ESCAPE:
        return alt ? Extended(keys::AltEsc) : Keys(keys::Esc);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return alt ? Extended(keys::AltEnter) : Keys(keys::Enter);
    case SDL_SCANCODE_BACKSPACE:
        return alt ? Extended(keys::AltBackspace) : Keys(keys::Backspace);
    case SDL_SCANCODE_TAB:
        return alt ? Extended(keys::AltTab) : shift ? Extended(keys::ShiftTab) : Keys(keys::Tab);
    default:
        break;
    }

    // Keypad digits are digits whatever Num Lock says, as the program has no use for the
    // keypad's cursor meanings.
    if (const char digit = KeypadDigit(position); digit != 0) {
        if (alt || ctrl) {
            return NothingButTaken();
        }
        return Keys(static_cast<std::uint8_t>(digit));
    }

    if (alt) {
        const char c = UsKeyAt(position);
        if (c == 0) {
            return NothingButTaken();
        }
        return Extended(keys::Alt(c) != 0 ? keys::Alt(c) : keys::AltSymbol(c));
    }
    if (ctrl) {
        // Ctrl with a letter of the layout is that letter's control character, as on the PC.
        const SDL_Keycode sym = key.keysym.sym;
        char letter = 0;
        if (sym >= SDLK_a && sym <= SDLK_z) {
            letter = static_cast<char>(sym);
        } else if (position >= SDL_SCANCODE_A && position <= SDL_SCANCODE_Z) {
            letter = UsKeyAt(position);
        }
        if (letter != 0) {
            return Keys(static_cast<std::uint8_t>(letter - 'a' + 1));
        }
        // Ctrl+2 is Ctrl+@, whose character would be a zero.
        if (position == SDL_SCANCODE_2) {
            return Extended(keys::CtrlAt);
        }
        return NothingButTaken();
    }
    return {};
}

Decoded KeyDecoder::Text(const char *utf8) {
    Decoded d;
    utf8::Decode(std::string_view(utf8), [&d](char32_t code) {
        if (d.count == sizeof d.bytes) {
            return;
        }
        // The PC's characters are code page 866; one the code page lacks, a control character
        // and a broken sequence are dropped.
        if (code >= 0x20 && code < 0x7F) {
            d.bytes[d.count++] = static_cast<std::uint8_t>(code);
        } else if (const std::uint8_t byte = Cp866FromUnicode(code); byte >= 0x80) {
            d.bytes[d.count++] = byte;
        }
    });
    if (d.count > 0) {
        d.action = Decoded::Action::Keys;
    }
    return d;
}

} // namespace window
