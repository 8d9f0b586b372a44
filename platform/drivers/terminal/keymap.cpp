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
bool ModifierFrom(long Parameter, bool AltPrefix, Modifier &With) {
    if (Parameter > MaxModifierParameter) {
        return false;
    }
    const long Bits = Parameter > 1 ? Parameter - 1 : 0;
    With = keys::Strongest(Bits & 1, Bits & 4, AltPrefix || (Bits & (2 | 8)));
    return true;
}

// A cursor key by its final letter in CSI or SS3 form; false for other letters.
bool CursorKey(std::uint8_t FinalByte, keys::Cursor &Key) {
    switch (FinalByte) {
    case 'A':
        Key = keys::Cursor::Up;
        return true;
    case 'B':
        Key = keys::Cursor::Down;
        return true;
    case 'C':
        Key = keys::Cursor::Right;
        return true;
    case 'D':
        Key = keys::Cursor::Left;
        return true;
    case 'H':
        Key = keys::Cursor::Home;
        return true;
    case 'F':
        Key = keys::Cursor::End;
        return true;
    default:
        return false;
    }
}

// The key of CSI number ~, the VT220's editing and function keys, by its number: a cursor key,
// or a function key's number in Function; false for a number that is no key.
bool TildeKey(long Number, keys::Cursor &Key, int &Function) {
    switch (Number) {
    case 1:
    case 7:
        Key = keys::Cursor::Home;
        return true;
    case 2:
        Key = keys::Cursor::Ins;
        return true;
    case 3:
        Key = keys::Cursor::Del;
        return true;
    case 4:
    case 8:
        Key = keys::Cursor::End;
        return true;
    case 5:
        Key = keys::Cursor::PgUp;
        return true;
    case 6:
        Key = keys::Cursor::PgDn;
        return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        Function = static_cast<int>(Number) - 10;
        return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        Function = static_cast<int>(Number) - 11;
        return true;
    case 23:
    case 24:
        Function = static_cast<int>(Number) - 12;
        return true;
    default:
        return false;
    }
}

} // namespace

std::uint8_t KeyDecoder::PopKey() {
    const std::uint8_t Key = Keys_.front();
    Keys_.pop_front();
    return Key;
}

void KeyDecoder::Emit(std::uint8_t Byte) {
    Keys_.push_back(Byte);
}

void KeyDecoder::EmitExtended(std::uint8_t Code) {
    if (Code != 0) {
        Keys_.push_back(keys::Extended);
        Keys_.push_back(Code);
    }
}

void KeyDecoder::Take(const Sequence &Sequence) {
    switch (Sequence.Kind) {
    case SequenceKind::Character:
        TakeCharacter(Sequence.Code, Sequence.Alt);
        return;
    case SequenceKind::Esc:
        if (Sequence.Alt) {
            EmitExtended(keys::AltEsc);
        } else {
            Emit(keys::Esc);
        }
        return;
    case SequenceKind::Csi:
        // No key has this many parameter bytes.
        if (!Sequence.TooLong && Sequence.Text.size() <= MaxParams) {
            TakeCsi(Sequence);
        }
        return;
    case SequenceKind::Ss3:
        if (!Sequence.TooLong && Sequence.Text.size() <= MaxParams) {
            TakeSs3(Sequence);
        }
        return;
    case SequenceKind::String:
        return;
    }
}

void KeyDecoder::TakeCharacter(char32_t Code, bool Alt) {
    if (Alt) {
        std::uint8_t Extended = 0;
        if (Code == 0x7F || Code == keys::Backspace) {
            Extended = keys::AltBackspace;
        } else if (Code == keys::Enter || Code == '\n') {
            Extended = keys::AltEnter;
        } else if (Code == keys::Tab) {
            Extended = keys::AltTab;
        } else if (Code >= 0x20 && Code < 0x7F) {
            const char C = static_cast<char>(Code);
            Extended = keys::Alt(C) != 0 ? keys::Alt(C) : keys::AltSymbol(C);
        }
        // Alt with a letter of another layout has no code.
        EmitExtended(Extended);
        return;
    }
    if (Code == 0x00) {
        EmitExtended(keys::CtrlAt);
        return;
    }
    if (Code == 0x7F) {
        Emit(keys::Backspace);
        return;
    }
    if (Code >= 0x80 && Utf8_) {
        const std::uint8_t Cp866 = ::Cp866FromUnicode(Code);
        if (Cp866 >= 0x80) {
            Emit(Cp866);
        }
        return;
    }
    if (Code <= 0xFF) {
        Emit(static_cast<std::uint8_t>(Code));
    }
}

void KeyDecoder::TakeCsi(const Sequence &Sequence) {
    const std::string &Params = Sequence.Text;
    const bool Alt = Sequence.Alt;
    const auto FinalByte = static_cast<std::uint8_t>(Sequence.Code);
    // The Linux console's F1..F5: Esc [ [ A..E.
    if (Params == "[") {
        if (FinalByte >= 'A' && FinalByte <= 'E') {
            EmitExtended(keys::Function(FinalByte - 'A' + 1, Alt ? Modifier::Alt : Modifier::None));
        }
        return;
    }
    // Private sequences (mouse reports and the like) are not keys.
    if (!Params.empty() &&
        (Params[0] == '<' || Params[0] == '>' || Params[0] == '?' || Params[0] == '=')) {
        return;
    }
    const std::vector<long> N = ParameterNumbers(Params);
    Modifier Mod = Modifier::None;
    if (!ModifierFrom(N.size() > 1 ? N[1] : 0, Alt, Mod)) {
        return;
    }
    if (keys::Cursor Key; CursorKey(FinalByte, Key)) {
        EmitExtended(keys::Code(Key, Mod));
        return;
    }
    switch (FinalByte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        EmitExtended(keys::Function(FinalByte - 'P' + 1, Mod));
        return;
    case 'Z':
        EmitExtended(keys::ShiftTab);
        return;
    case '~':
        break;
    default:
        return;
    }
    keys::Cursor Key = keys::Cursor::Home;
    int Function = 0;
    if (!TildeKey(N[0], Key, Function)) {
        return;
    }
    EmitExtended(Function != 0 ? keys::Function(Function, Mod) : keys::Code(Key, Mod));
}

void KeyDecoder::TakeSs3(const Sequence &Sequence) {
    const std::string &Params = Sequence.Text;
    const bool Alt = Sequence.Alt;
    const auto FinalByte = static_cast<std::uint8_t>(Sequence.Code);
    const std::vector<long> N = ParameterNumbers(Params);
    // Some terminals put the modifier straight after the O (ESC O 5 P for Ctrl+F1).
    Modifier Mod = Modifier::None;
    if (!ModifierFrom(N.back(), Alt, Mod)) {
        return;
    }
    if (keys::Cursor Key; CursorKey(FinalByte, Key)) {
        EmitExtended(keys::Code(Key, Mod));
        return;
    }
    if (FinalByte >= 'P' && FinalByte <= 'S') {
        EmitExtended(keys::Function(FinalByte - 'P' + 1, Mod));
        return;
    }
    // The keypad in application mode sends its keys as SS3 sequences too; they are the
    // characters printed on them.
    if (FinalByte >= 'p' && FinalByte <= 'y') {
        Emit(static_cast<std::uint8_t>('0' + (FinalByte - 'p')));
        return;
    }
    switch (FinalByte) {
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
