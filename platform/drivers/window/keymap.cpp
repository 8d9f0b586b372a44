#include "keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"
#include "platform/utf8.h"

#include <string_view>

namespace window {

namespace {

using keys::Modifier;

Decoded Keys(std::uint8_t First) {
    Decoded D;
    D.Do = Decoded::Action::Keys;
    D.Bytes[0] = First;
    D.Count = 1;
    return D;
}

// A key with no code on the PC is still taken by the key-down, so its text is not typed.
Decoded NothingButTaken() {
    Decoded D;
    D.Do = Decoded::Action::Keys;
    return D;
}

Decoded Extended(std::uint8_t Scan) {
    if (Scan == 0) {
        return NothingButTaken();
    }
    Decoded D = Keys(keys::Extended);
    D.Bytes[1] = Scan;
    D.Count = 2;
    return D;
}

struct CursorPosition {
    SDL_Scancode Position;
    keys::Cursor Key;
};

constexpr CursorPosition CursorKeys[] = {
    {SDL_SCANCODE_HOME, keys::Cursor::Home},   {SDL_SCANCODE_UP, keys::Cursor::Up},
    {SDL_SCANCODE_PAGEUP, keys::Cursor::PgUp}, {SDL_SCANCODE_LEFT, keys::Cursor::Left},
    {SDL_SCANCODE_RIGHT, keys::Cursor::Right}, {SDL_SCANCODE_END, keys::Cursor::End},
    {SDL_SCANCODE_DOWN, keys::Cursor::Down},   {SDL_SCANCODE_PAGEDOWN, keys::Cursor::PgDn},
    {SDL_SCANCODE_INSERT, keys::Cursor::Ins},  {SDL_SCANCODE_DELETE, keys::Cursor::Del},
};

// The letter, digit or symbol printed at a key's position on a US keyboard, or 0.
char UsKeyAt(SDL_Scancode Position) {
    if (Position >= SDL_SCANCODE_A && Position <= SDL_SCANCODE_Z) {
        return static_cast<char>('a' + (Position - SDL_SCANCODE_A));
    }
    if (Position >= SDL_SCANCODE_1 && Position <= SDL_SCANCODE_9) {
        return static_cast<char>('1' + (Position - SDL_SCANCODE_1));
    }
    switch (Position) {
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

char KeypadDigit(SDL_Scancode Position) {
    if (Position >= SDL_SCANCODE_KP_1 && Position <= SDL_SCANCODE_KP_9) {
        return static_cast<char>('1' + (Position - SDL_SCANCODE_KP_1));
    }
    return Position == SDL_SCANCODE_KP_0 ? '0' : 0;
}

} // namespace

Decoded KeyDecoder::Feed(const SDL_Event &Event) {
    switch (Event.type) {
    case SDL_KEYDOWN: {
        Decoded D = KeyDown(Event.key);
        SwallowText_ = D.Do != Decoded::Action::None;
        if (D.Do == Decoded::Action::Keys && D.Count == 0) {
            D.Do = Decoded::Action::None;
        }
        return D;
    }
    case SDL_TEXTINPUT:
        if (SwallowText_) {
            return {};
        }
        return Text(Event.text.text);
    case SDL_QUIT:
        return {Decoded::Action::Close, {}, 0};
    case SDL_WINDOWEVENT:
        if (Event.window.event == SDL_WINDOWEVENT_CLOSE) {
            return {Decoded::Action::Close, {}, 0};
        }
        return {};
    default:
        return {};
    }
}

Decoded KeyDecoder::KeyDown(const SDL_KeyboardEvent &Key) {
    const SDL_Scancode Position = Key.keysym.scancode;
    const bool Alt = (Key.keysym.mod & KMOD_ALT) != 0;
    const bool Ctrl = (Key.keysym.mod & KMOD_CTRL) != 0;
    const bool Shift = (Key.keysym.mod & KMOD_SHIFT) != 0;
    const Modifier With = keys::Strongest(Shift, Ctrl, Alt);

    if (Position == SDL_SCANCODE_F11) {
        Decoded D;
        D.Do = Decoded::Action::ToggleFullScreen;
        return D;
    }
    if (Position >= SDL_SCANCODE_F1 && Position <= SDL_SCANCODE_F10) {
        return Extended(keys::Function(1 + (Position - SDL_SCANCODE_F1), With));
    }
    if (Position == SDL_SCANCODE_F12) {
        return Extended(keys::Function(12, With));
    }
    for (const CursorPosition &Cursor : CursorKeys) {
        if (Cursor.Position == Position) {
            return Extended(keys::Code(Cursor.Key, With));
        }
    }

    switch (Position) {
    case SDL_SCANCODE_ESCAPE:
        return Alt ? Extended(keys::AltEsc) : Keys(keys::Esc);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return Alt ? Extended(keys::AltEnter) : Keys(keys::Enter);
    case SDL_SCANCODE_BACKSPACE:
        return Alt ? Extended(keys::AltBackspace) : Keys(keys::Backspace);
    case SDL_SCANCODE_TAB:
        return Alt ? Extended(keys::AltTab) : Shift ? Extended(keys::ShiftTab) : Keys(keys::Tab);
    default:
        break;
    }

    // Keypad digits are digits whatever Num Lock says, as the program has no use for the
    // keypad's cursor meanings.
    if (const char Digit = KeypadDigit(Position); Digit != 0) {
        if (Alt || Ctrl) {
            return NothingButTaken();
        }
        return Keys(static_cast<std::uint8_t>(Digit));
    }

    if (Alt) {
        const char C = UsKeyAt(Position);
        if (C == 0) {
            return NothingButTaken();
        }
        return Extended(keys::Alt(C) != 0 ? keys::Alt(C) : keys::AltSymbol(C));
    }
    if (Ctrl) {
        // Ctrl with a letter of the layout is that letter's control character, as on the PC.
        const SDL_Keycode Sym = Key.keysym.sym;
        char Letter = 0;
        if (Sym >= SDLK_a && Sym <= SDLK_z) {
            Letter = static_cast<char>(Sym);
        } else if (Position >= SDL_SCANCODE_A && Position <= SDL_SCANCODE_Z) {
            Letter = UsKeyAt(Position);
        }
        if (Letter != 0) {
            return Keys(static_cast<std::uint8_t>(Letter - 'a' + 1));
        }
        // Ctrl+2 is Ctrl+@, whose character would be a zero.
        if (Position == SDL_SCANCODE_2) {
            return Extended(keys::CtrlAt);
        }
        return NothingButTaken();
    }
    return {};
}

Decoded KeyDecoder::Text(const char *Utf8) {
    Decoded D;
    utf8::Decode(std::string_view(Utf8), [&D](char32_t Code) {
        if (D.Count == sizeof D.Bytes) {
            return;
        }
        // The PC's characters are code page 866; one the code page lacks, a control character
        // and a broken sequence are dropped.
        if (Code >= 0x20 && Code < 0x7F) {
            D.Bytes[D.Count++] = static_cast<std::uint8_t>(Code);
        } else if (const std::uint8_t Byte = Cp866FromUnicode(Code); Byte >= 0x80) {
            D.Bytes[D.Count++] = Byte;
        }
    });
    if (D.Count > 0) {
        D.Do = Decoded::Action::Keys;
    }
    return D;
}

} // namespace window
