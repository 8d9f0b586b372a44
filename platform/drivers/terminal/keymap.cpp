#include "keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"

#include <algorithm>
#include <vector>

namespace terminal {

namespace {

constexpr std::uint8_t EscByte = 0x1B;
constexpr std::size_t MaxParams = 16;
// Numbers in a sequence stop growing here: no key has one as large, and none overflows.
constexpr int MaxNumber = 9999;
// The xterm modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8.
constexpr int MaxModifierParameter = 16;
constexpr std::size_t MaxString = 512;

using keys::Modifier;

// The modifier of an xterm modifier parameter; false for one no terminal sends, whose key is
// then ignored.
bool ModifierFrom(int parameter, bool alt_prefix, Modifier &with) {
    if (parameter > MaxModifierParameter) {
        return false;
    }
    const int bits = parameter > 1 ? parameter - 1 : 0;
    with = keys::Strongest(bits & 1, bits & 4, alt_prefix || (bits & (2 | 8)));
    return true;
}

std::vector<int> Numbers(const std::string &params) {
    std::vector<int> out{0};
    for (char c : params) {
        if (c == ';') {
            out.push_back(0);
        } else if (c >= '0' && c <= '9') {
            out.back() = std::min(MaxNumber, out.back() * 10 + (c - '0'));
        }
    }
    return out;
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

void KeyDecoder::Reset() {
    state_ = State::Ground;
    alt_ = false;
    params_.clear();
    too_long_ = false;
    text_.Finish();
}

void KeyDecoder::Feed(std::uint8_t byte) {
    switch (state_) {
    case State::Ground:
        Ground(byte);
        return;
    case State::Esc:
        AfterEsc(byte);
        return;
    case State::Csi:
    case State::Ss3:
        if (byte >= 0x20 && byte <= 0x3F) {
            if (params_.size() < MaxParams) {
                params_.push_back(static_cast<char>(byte));
            } else {
                too_long_ = true;
            }
        } else if (byte >= 0x40 && byte <= 0x7E) {
            if (state_ == State::Csi && byte == '[' && params_.empty()) {
                state_ = State::LinuxF;
                return;
            }
            const bool csi = state_ == State::Csi;
            if (!too_long_) {
                csi ? FinishCsi(byte) : FinishSs3(byte);
            }
            Reset();
        } else {
            // A control byte cuts the sequence off; the byte is a key of its own.
            Reset();
            Ground(byte);
        }
        return;
    case State::LinuxF: {
        const bool alt = alt_;
        Reset();
        if (byte >= 'A' && byte <= 'E') {
            EmitExtended(keys::Function(byte - 'A' + 1, alt ? Modifier::Alt : Modifier::None));
        } else if (byte < 0x20 || byte == 0x7F) {
            Ground(byte);
        }
        return;
    }
    case State::Apc:
    case State::ApcEsc:
        InApc(byte);
        return;
    case State::Utf8:
        // An ASCII byte that cuts a character short is a key of its own.
        if (byte < 0x80) {
            Reset();
            Ground(byte);
        } else {
            TextByte(byte);
        }
        return;
    }
}

void KeyDecoder::TextByte(std::uint8_t byte) {
    const utf8::Step step = text_.Feed(byte);
    if (step.Complete) {
        const bool alt = alt_;
        Reset();
        // Alt with a letter of another layout has no code.
        const std::uint8_t cp866 = ::Cp866FromUnicode(step.Code);
        if (cp866 >= 0x80 && !alt) {
            Emit(cp866);
        }
        return;
    }
    // A rejected sequence gives no key; a begun one waits for its remaining bytes.
    if (text_.Pending()) {
        state_ = State::Utf8;
    } else {
        Reset();
    }
}

void KeyDecoder::Ground(std::uint8_t byte) {
    if (byte == EscByte) {
        state_ = State::Esc;
        return;
    }
    if (byte == 0x00) {
        EmitExtended(keys::CtrlAt);
        return;
    }
    if (byte == 0x7F) {
        Emit(keys::Backspace);
        return;
    }
    if (byte >= 0x80 && utf8_) {
        TextByte(byte);
        return;
    }
    Emit(byte);
}

void KeyDecoder::AfterEsc(std::uint8_t byte) {
    switch (byte) {
    case EscByte:
        // Esc Esc: some terminals send Alt with a key as Esc before the key's own sequence.
        alt_ = true;
        return;
    case '[':
        state_ = State::Csi;
        return;
    case 'O':
        state_ = State::Ss3;
        return;
    case '_':
        // An application program command: kitty answers its graphics commands with one.
        state_ = State::Apc;
        return;
    default:
        break;
    }
    Reset();
    std::uint8_t code = 0;
    if (byte == 0x7F || byte == keys::Backspace) {
        code = keys::AltBackspace;
    } else if (byte == keys::Enter || byte == '\n') {
        code = keys::AltEnter;
    } else if (byte == keys::Tab) {
        code = keys::AltTab;
    } else if (byte >= 0x20 && byte < 0x7F) {
        const char c = static_cast<char>(byte);
        code = keys::Alt(c) != 0 ? keys::Alt(c) : keys::AltSymbol(c);
    } else if (byte >= 0x80 && utf8_) {
        alt_ = true;
        TextByte(byte);
        return;
    }
    EmitExtended(code);
}

void KeyDecoder::InApc(std::uint8_t byte) {
    if (state_ == State::ApcEsc) {
        Reset();
        if (byte != '\\') {
            // Not the terminator: the string was cut off, and this is an Esc sequence.
            state_ = State::Esc;
            AfterEsc(byte);
        }
        return;
    }
    if (byte == EscByte) {
        state_ = State::ApcEsc;
        return;
    }
    // Only kitty's answers (Esc _ G) are taken; a control byte cuts a string off and is a key.
    if ((params_.empty() && byte != 'G') || byte < 0x20 || byte == 0x7F) {
        Reset();
        Ground(byte);
        return;
    }
    // No answer is this long: what follows is taken as keys again.
    if (params_.size() >= MaxString) {
        Reset();
        Ground(byte);
        return;
    }
    params_.push_back(static_cast<char>(byte));
}

void KeyDecoder::Expire() {
    // Inside a string answer whose rest has not come yet; it is not waited for.
    if (state_ == State::Apc) {
        return;
    }
    const State state = state_;
    const bool alt = alt_;
    const bool bare = params_.empty();
    Reset();
    switch (state) {
    case State::ApcEsc:
    case State::Esc:
        if (alt) {
            EmitExtended(keys::AltEsc);
        } else {
            Emit(keys::Esc);
        }
        return;
    case State::Csi:
        // Alt+[ and Alt+Shift+O look like the start of a sequence until nothing follows.
        if (bare) {
            EmitExtended(keys::AltSymbol('['));
        }
        return;
    case State::Ss3:
        if (bare) {
            EmitExtended(keys::Alt('O'));
        }
        return;
    case State::Apc:
    case State::LinuxF:
    case State::Utf8:
    case State::Ground:
        return;
    }
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte) {
    // Private sequences (mouse reports and the like) are not keys.
    if (!params_.empty() &&
        (params_[0] == '<' || params_[0] == '>' || params_[0] == '?' || params_[0] == '=')) {
        return;
    }
    const std::vector<int> n = Numbers(params_);
    Modifier mod = Modifier::None;
    if (!ModifierFrom(n.size() > 1 ? n[1] : 0, alt_, mod)) {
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
        function = n[0] - 10;
        break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        function = n[0] - 11;
        break;
    case 23:
    case 24:
        function = n[0] - 12;
        break;
    default:
        return;
    }
    EmitExtended(function != 0 ? keys::Function(function, mod) : keys::Code(key, mod));
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte) {
    const std::vector<int> n = Numbers(params_);
    // Some terminals put the modifier straight after the O (ESC O 5 P for Ctrl+F1).
    Modifier mod = Modifier::None;
    if (!ModifierFrom(n.back(), alt_, mod)) {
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
