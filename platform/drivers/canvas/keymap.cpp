#include "keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"
#include "platform/utf8.h"

namespace canvas {

namespace {

using keys::Modifier;

Bytes Extended(std::uint8_t Scan) {
    if (Scan == 0) {
        return {};
    }
    return {keys::Extended, Scan};
}

struct CursorPosition {
    std::string_view Code;
    keys::Cursor Key;
};

constexpr CursorPosition CursorKeys[] = {
    {"Home", keys::Cursor::Home},        {"ArrowUp", keys::Cursor::Up},
    {"PageUp", keys::Cursor::PgUp},      {"ArrowLeft", keys::Cursor::Left},
    {"ArrowRight", keys::Cursor::Right}, {"End", keys::Cursor::End},
    {"ArrowDown", keys::Cursor::Down},   {"PageDown", keys::Cursor::PgDn},
    {"Insert", keys::Cursor::Ins},       {"Delete", keys::Cursor::Del},
};

struct SymbolPosition {
    std::string_view Code;
    char UsKey;
};

constexpr SymbolPosition SymbolKeys[] = {
    {"Minus", '-'},     {"Equal", '='},  {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},   {"Backslash", '\\'},
    {"Comma", ','},     {"Period", '.'}, {"Slash", '/'},
};

bool StartsWith(std::string_view Text, std::string_view Start) {
    return Text.substr(0, Start.size()) == Start;
}

// The number after a prefix ("F" in "F12"), when the rest is 1 or 2 digits; 0 otherwise.
int NumberAfter(std::string_view Code, std::string_view Prefix) {
    if (!StartsWith(Code, Prefix) || Code.size() <= Prefix.size() ||
        Code.size() > Prefix.size() + 2) {
        return 0;
    }
    int Number = 0;
    for (const char C : Code.substr(Prefix.size())) {
        if (C < '0' || C > '9') {
            return 0;
        }
        Number = Number * 10 + (C - '0');
    }
    return Number;
}

// The letter, digit or symbol printed at a key's position on a US keyboard, or 0.
char UsKeyAt(std::string_view Code) {
    if (Code.size() == 4 && StartsWith(Code, "Key") && Code[3] >= 'A' && Code[3] <= 'Z') {
        return static_cast<char>(Code[3] - 'A' + 'a');
    }
    if (Code.size() == 6 && StartsWith(Code, "Digit") && Code[5] >= '0' && Code[5] <= '9') {
        return Code[5];
    }
    for (const SymbolPosition &Symbol : SymbolKeys) {
        if (Symbol.Code == Code) {
            return Symbol.UsKey;
        }
    }
    return 0;
}

char KeypadDigit(std::string_view Code) {
    if (Code.size() == 7 && StartsWith(Code, "Numpad") && Code[6] >= '0' && Code[6] <= '9') {
        return Code[6];
    }
    return 0;
}

// A key value that names a key rather than typing text ("Shift", "Dead", "AudioVolumeUp"): the
// names are words of ASCII letters and digits, longer than one character.
bool IsKeyName(std::string_view Key) {
    if (Key.size() < 2) {
        return false;
    }
    for (const char C : Key) {
        const bool LetterOrDigit =
            (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
        if (!LetterOrDigit) {
            return false;
        }
    }
    return true;
}

} // namespace

Bytes DecodeKey(const KeyEvent &Event) {
    // The Meta key's combinations are the system's and the browser's, never the PC's.
    if (Event.Meta) {
        return {};
    }
    const std::string_view Code = Event.Code;
    // With AltGr the layout types a character: Alt and Ctrl (which some systems report with
    // it) are not held for the program.
    const bool Alt = Event.Alt && !Event.AltGraph;
    const bool Ctrl = Event.Ctrl && !Event.AltGraph;
    const bool Shift = Event.Shift;
    const Modifier With = keys::Strongest(Shift, Ctrl, Alt);

    if (const int Number = NumberAfter(Code, "F"); Number >= 1 && Number <= 12) {
        // F11 stays the browser's full screen, as it is the window's.
        return Number == 11 ? Bytes{} : Extended(keys::Function(Number, With));
    }
    for (const CursorPosition &Cursor : CursorKeys) {
        if (Cursor.Code == Code) {
            return Extended(keys::Code(Cursor.Key, With));
        }
    }
    if (Code == "Escape") {
        return Alt ? Extended(keys::AltEsc) : Bytes{keys::Esc};
    }
    if (Code == "Enter" || Code == "NumpadEnter") {
        return Alt ? Extended(keys::AltEnter) : Bytes{keys::Enter};
    }
    if (Code == "Backspace") {
        return Alt ? Extended(keys::AltBackspace) : Bytes{keys::Backspace};
    }
    if (Code == "Tab") {
        return Alt ? Extended(keys::AltTab) : Shift ? Extended(keys::ShiftTab) : Bytes{keys::Tab};
    }

    // Keypad digits are digits whatever Num Lock says, as the program has no use for the
    // keypad's cursor meanings.
    if (const char Digit = KeypadDigit(Code); Digit != 0) {
        if (Alt || Ctrl) {
            return {};
        }
        return {static_cast<std::uint8_t>(Digit)};
    }

    if (Alt) {
        const char C = UsKeyAt(Code);
        if (C == 0) {
            return {};
        }
        return Extended(keys::Alt(C) != 0 ? keys::Alt(C) : keys::AltSymbol(C));
    }
    if (Ctrl) {
        // Ctrl with a letter of the layout is that letter's control character, as on the PC;
        // a layout without Latin letters gives the letter of the key's position.
        char Letter = 0;
        if (Event.Key.size() == 1 && ((Event.Key[0] >= 'a' && Event.Key[0] <= 'z') ||
                                      (Event.Key[0] >= 'A' && Event.Key[0] <= 'Z'))) {
            Letter = static_cast<char>(Event.Key[0] | 0x20);
        } else if (const char At = UsKeyAt(Code); At >= 'a' && At <= 'z') {
            Letter = At;
        }
        if (Letter != 0) {
            return {static_cast<std::uint8_t>(Letter - 'a' + 1)};
        }
        // Ctrl+2 is Ctrl+@, whose character would be a zero.
        if (Code == "Digit2") {
            return Extended(keys::CtrlAt);
        }
        return {};
    }
    if (IsKeyName(Event.Key)) {
        return {};
    }
    return DecodeText(Event.Key);
}

Bytes DecodeText(std::string_view Utf8) {
    Bytes Bytes;
    utf8::Decode(Utf8, [&Bytes](char32_t Code) {
        // The PC's characters are code page 866; one the code page lacks, a control character
        // and a broken sequence are dropped.
        if (Code >= 0x20 && Code < 0x7F) {
            Bytes.push_back(static_cast<std::uint8_t>(Code));
        } else if (const std::uint8_t Byte = Cp866FromUnicode(Code); Byte >= 0x80) {
            Bytes.push_back(Byte);
        }
    });
    return Bytes;
}

} // namespace canvas
