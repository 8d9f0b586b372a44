#include "keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"

#include <vector>

namespace terminal {

namespace {

// No key has more parameter bytes.
constexpr std::size_t MaxParams = 16;
// The xterm modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8.
constexpr int MaxModifierParameter = 16;
using keys::Modifier;

// The modifier of an xterm modifier parameter; false for one no terminal sends, whose key is
// then ignored.
bool ModifierFrom(long parameter, bool alt_prefix, Modifier &with) {
    if (parameter > MaxModifierParameter) {
        return false;
    }
    const long bits = parameter > 1 ? parameter - 1 : 0;
    with = keys::Strongest(bits & 1, bits & 4, alt_prefix || (bits & (2 | 8)));
    return true;
}

// A cursor key by its final letter in CSI or SS3 form; false for other letters.
bool CursorKey(std::uint8_t final_byte, keys::Cursor &key) {
    switch (final_byte) {
    case 'A':
        key = keys::Cursor::Up;
        return true;
    case 'B':
        key = keys::Cursor::Down;
        return true;
    case 'C':
        key = keys::Cursor::Right;
        return true;
    case 'D':
        key = keys::Cursor::Left;
        return true;
    case 'H':
        key = keys::Cursor::Home;
        return true;
    case 'F':
        key = keys::Cursor::End;
        return true;
    default:
        return false;
    }
}

} // namespace

std::uint8_t KeyDecoder::PopKey() {
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::Emit(std::uint8_t byte) {
    keys_.push_back(byte);
}

void KeyDecoder::EmitExtended(std::uint8_t code) {
    if (code != 0) {
        keys_.push_back(keys::Extended);
        keys_.push_back(code);
    }
}

void KeyDecoder::Take(const Sequence &sequence) {
    switch (sequence.kind) {
    case SequenceKind::Character:
        TakeCharacter(sequence.code, sequence.alt);
        return;
    case SequenceKind::Esc:
        if (sequence.alt) {
            EmitExtended(keys::AltEsc);
        } else {
            Emit(keys::Esc);
        }
        return;
    case SequenceKind::Csi:
        // No key has this many parameter bytes.
        if (!sequence.too_long && sequence.text.size() <= MaxParams) {
            TakeCsi(sequence);
        }
        return;
    case SequenceKind::Ss3:
        if (!sequence.too_long && sequence.text.size() <= MaxParams) {
            TakeSs3(sequence);
        }
        return;
    case SequenceKind::String:
        return;
    }
}

void KeyDecoder::TakeCharacter(char32_t code, bool alt) {
    if (alt) {
        std::uint8_t extended = 0;
        if (code == 0x7F || code == keys::Backspace) {
            extended = keys::AltBackspace;
        } else if (code == keys::Enter || code == '\n') {
            extended = keys::AltEnter;
        } else if (code == keys::Tab) {
            extended = keys::AltTab;
        } else if (code >= 0x20 && code < 0x7F) {
            const char c = static_cast<char>(code);
            extended = keys::Alt(c) != 0 ? keys::Alt(c) : keys::AltSymbol(c);
        }
        // Alt with a letter of another layout has no code.
        EmitExtended(extended);
        return;
    }
    if (code == 0x00) {
        EmitExtended(keys::CtrlAt);
        return;
    }
    if (code == 0x7F) {
        Emit(keys::Backspace);
        return;
    }
    if (code >= 0x80 && utf8_) {
        const std::uint8_t cp866 = ::Cp866FromUnicode(code);
        if (cp866 >= 0x80) {
            Emit(cp866);
        }
        return;
    }
    if (code <= 0xFF) {
        Emit(static_cast<std::uint8_t>(code));
    }
}

void KeyDecoder::TakeCsi(const Sequence &sequence) {
    const std::string &params = sequence.text;
    const bool alt = sequence.alt;
    const auto final_byte = static_cast<std::uint8_t>(sequence.code);
    // The Linux console's F1..F5: Esc [ [ A..E.
    if (params == "[") {
        if (final_byte >= 'A' && final_byte <= 'E') {
            EmitExtended(
                keys::Function(final_byte - 'A' + 1, alt ? Modifier::Alt : Modifier::None));
        }
        return;
    }
    // Private sequences (mouse reports and the like) are not keys.
    if (!params.empty() &&
        (params[0] == '<' || params[0] == '>' || params[0] == '?' || params[0] == '=')) {
        return;
    }
    const std::vector<long> n = ParameterNumbers(params);
    Modifier mod = Modifier::None;
    if (!ModifierFrom(n.size() > 1 ? n[1] : 0, alt, mod)) {
        return;
    }
    if (keys::Cursor key; CursorKey(final_byte, key)) {
        EmitExtended(keys::Code(key, mod));
        return;
    }
    switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        EmitExtended(keys::Function(final_byte - 'P' + 1, mod));
        return;
    case 'Z':
        EmitExtended(keys::ShiftTab);
        return;
    case '~':
        break;
    default:
        return;
    }
    keys::Cursor key = keys::Cursor::Home;
    int function = 0;
    switch (n[0]) {
    case 1:
    case 7:
        key = keys::Cursor::Home;
        break;
    case 2:
        key = keys::Cursor::Ins;
        break;
    case 3:
        key = keys::Cursor::Del;
        break;
    case 4:
    case 8:
        key = keys::Cursor::End;
        break;
    case 5:
        key = keys::Cursor::PgUp;
        break;
    case 6:
        key = keys::Cursor::PgDn;
        break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        function = static_cast<int>(n[0]) - 10;
        break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        function = static_cast<int>(n[0]) - 11;
        break;
    case 23:
    case 24:
        function = static_cast<int>(n[0]) - 12;
        break;
    default:
        return;
    }
    EmitExtended(function != 0 ? keys::Function(function, mod) : keys::Code(key, mod));
}

void KeyDecoder::TakeSs3(const Sequence &sequence) {
    const std::string &params = sequence.text;
    const bool alt = sequence.alt;
    const auto final_byte = static_cast<std::uint8_t>(sequence.code);
    const std::vector<long> n = ParameterNumbers(params);
    // Some terminals put the modifier straight after the O (ESC O 5 P for Ctrl+F1).
    Modifier mod = Modifier::None;
    if (!ModifierFrom(n.back(), alt, mod)) {
        return;
    }
    if (keys::Cursor key; CursorKey(final_byte, key)) {
        EmitExtended(keys::Code(key, mod));
        return;
    }
    if (final_byte >= 'P' && final_byte <= 'S') {
        EmitExtended(keys::Function(final_byte - 'P' + 1, mod));
        return;
    }
    // The keypad in application mode sends its keys as SS3 sequences too; they are the
    // characters printed on them.
    if (final_byte >= 'p' && final_byte <= 'y') {
        Emit(static_cast<std::uint8_t>('0' + (final_byte - 'p')));
        return;
    }
    switch (final_byte) {
    case 'M':
        Emit(keys::Enter);
        return;
    case 'j':
        Emit('*');
        return;
    case 'k':
        Emit('+');
        return;
    case 'l':
        Emit(',');
        return;
    case 'm':
        Emit('-');
        return;
    case 'n':
        Emit('.');
        return;
    case 'o':
        Emit('/');
        return;
    case 'X':
        Emit('=');
        return;
    default:
        return;
    }
}

} // namespace terminal
