#include "keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"
#include "platform/utf8.h"

namespace canvas {

namespace {

using keys::Modifier;

Bytes Extended(std::uint8_t scan) {
    if (scan == 0) {
        return {};
    }
    return {keys::Extended, scan};
}

struct CursorPosition {
    std::string_view code;
    keys::Cursor key;
};

constexpr CursorPosition CursorKeys[] = {
    {"Home", keys::Cursor::Home},        {"ArrowUp", keys::Cursor::Up},
    {"PageUp", keys::Cursor::PgUp},      {"ArrowLeft", keys::Cursor::Left},
    {"ArrowRight", keys::Cursor::Right}, {"End", keys::Cursor::End},
    {"ArrowDown", keys::Cursor::Down},   {"PageDown", keys::Cursor::PgDn},
    {"Insert", keys::Cursor::Ins},       {"Delete", keys::Cursor::Del},
};

struct SymbolPosition {
    std::string_view code;
    char us_key;
};

constexpr SymbolPosition SymbolKeys[] = {
    {"Minus", '-'},     {"Equal", '='},  {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},   {"Backslash", '\\'},
    {"Comma", ','},     {"Period", '.'}, {"Slash", '/'},
};

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The number after a prefix ("F" in "F12"), when the rest is 1 or 2 digits; 0 otherwise.
int NumberAfter(std::string_view code, std::string_view prefix) {
    if (!StartsWith(code, prefix) || code.size() <= prefix.size() ||
        code.size() > prefix.size() + 2) {
        return 0;
    }
    int number = 0;
    for (const char c : code.substr(prefix.size())) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

// The letter, digit or symbol printed at a key's position on a US keyboard, or 0.
char UsKeyAt(std::string_view code) {
    if (code.size() == 4 && StartsWith(code, "Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<char>(code[3] - 'A' + 'a');
    }
    if (code.size() == 6 && StartsWith(code, "Digit") && code[5] >= '0' && code[5] <= '9') {
        return code[5];
    }
    for (const SymbolPosition &symbol : SymbolKeys) {
        if (symbol.code == code) {
            return symbol.us_key;
        }
    }
    return 0;
}

char KeypadDigit(std::string_view code) {
    if (code.size() == 7 && StartsWith(code, "Numpad") && code[6] >= '0' && code[6] <= '9') {
        return code[6];
    }
    return 0;
}

// A key value that names a key rather than typing text ("Shift", "Dead", "AudioVolumeUp"): the
// names are words of ASCII letters and digits, longer than one character.
bool IsKeyName(std::string_view key) {
    if (key.size() < 2) {
        return false;
    }
    for (const char c : key) {
        const bool letter_or_digit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit) {
            return false;
        }
    }
    return true;
}

} // namespace

Bytes DecodeKey(const KeyEvent &event) {
    // The Meta key's combinations are the system's and the browser's, never the PC's.
    if (event.meta) {
        return {};
    }
    const std::string_view code = event.code;
    // With AltGr the layout types a character: Alt and Ctrl (which some systems report with
    // it) are not held for the program.
    const bool alt = event.alt && !event.alt_graph;
    const bool ctrl = event.ctrl && !event.alt_graph;
    const bool shift = event.shift;
    const Modifier with = keys::Strongest(shift, ctrl, alt);

    if (const int number = NumberAfter(code, "F"); number >= 1 && number <= 12) {
        // F11 stays the browser's full screen, as it is the window's.
        return number == 11 ? Bytes{} : Extended(keys::Function(number, with));
    }
    for (const CursorPosition &cursor : CursorKeys) {
        if (cursor.code == code) {
            return Extended(keys::Code(cursor.key, with));
        }
    }
    if (code == "Escape") {
        return alt ? Extended(keys::AltEsc) : Bytes{keys::Esc};
    }
    if (code == "Enter" || code == "NumpadEnter") {
        return alt ? Extended(keys::AltEnter) : Bytes{keys::Enter};
    }
    if (code == "Backspace") {
        return alt ? Extended(keys::AltBackspace) : Bytes{keys::Backspace};
    }
    if (code == "Tab") {
        return alt ? Extended(keys::AltTab) : shift ? Extended(keys::ShiftTab) : Bytes{keys::Tab};
    }

    // Keypad digits are digits whatever Num Lock says, as the program has no use for the
    // keypad's cursor meanings.
    if (const char digit = KeypadDigit(code); digit != 0) {
        if (alt || ctrl) {
            return {};
        }
        return {static_cast<std::uint8_t>(digit)};
    }

    if (alt) {
        const char c = UsKeyAt(code);
        if (c == 0) {
            return {};
        }
        return Extended(keys::Alt(c) != 0 ? keys::Alt(c) : keys::AltSymbol(c));
    }
    if (ctrl) {
        // Ctrl with a letter of the layout is that letter's control character, as on the PC;
        // a layout without Latin letters gives the letter of the key's position.
        char letter = 0;
        if (event.key.size() == 1 && ((event.key[0] >= 'a' && event.key[0] <= 'z') ||
                                      (event.key[0] >= 'A' && event.key[0] <= 'Z'))) {
            letter = static_cast<char>(event.key[0] | 0x20);
        } else if (const char at = UsKeyAt(code); at >= 'a' && at <= 'z') {
            letter = at;
        }
        if (letter != 0) {
            return {static_cast<std::uint8_t>(letter - 'a' + 1)};
        }
        // Ctrl+2 is Ctrl+@, whose character would be a zero.
        if (code == "Digit2") {
            return Extended(keys::CtrlAt);
        }
        return {};
    }
    if (IsKeyName(event.key)) {
        return {};
    }
    return DecodeText(event.key);
}

Bytes DecodeText(std::string_view utf8) {
    Bytes bytes;
    utf8::Decode(utf8, [&bytes](char32_t code) {
        // The PC's characters are code page 866; one the code page lacks, a control character
        // and a broken sequence are dropped.
        if (code >= 0x20 && code < 0x7F) {
            bytes.push_back(static_cast<std::uint8_t>(code));
        } else if (const std::uint8_t byte = Cp866FromUnicode(code); byte >= 0x80) {
            bytes.push_back(byte);
        }
    });
    return bytes;
}

} // namespace canvas
