#include "platform/drivers/terminal/keymap.h"

#include "platform/cp866.h"
#include "platform/keys.h"

#include <vector>

namespace terminal {

namespace {

constexpr std::uint8_t EscByte = 0x1B;
constexpr std::size_t MaxParams = 16;
constexpr std::size_t MaxString = 512;

enum Mod { Plain, WithShift, WithCtrl, WithAlt };

// Cursor and editing keys as {plain, Shift, Ctrl, Alt}.
struct Extended {
    std::uint8_t code[4];
};
constexpr Extended Up{{keys::Up, keys::Up, keys::CtrlUp, keys::AltUp}};
constexpr Extended Down{{keys::Down, keys::Down, keys::CtrlDown, keys::AltDown}};
constexpr Extended Right{{keys::Right, keys::Right, keys::CtrlRight, keys::AltRight}};
constexpr Extended Left{{keys::Left, keys::Left, keys::CtrlLeft, keys::AltLeft}};
constexpr Extended Home{{keys::Home, keys::Home, keys::CtrlHome, keys::AltHome}};
constexpr Extended End{{keys::End, keys::End, keys::CtrlEnd, keys::AltEnd}};
constexpr Extended PgUp{{keys::PgUp, keys::PgUp, keys::CtrlPgUp, keys::AltPgUp}};
constexpr Extended PgDn{{keys::PgDn, keys::PgDn, keys::CtrlPgDn, keys::AltPgDn}};
constexpr Extended Ins{{keys::Ins, keys::Ins, keys::CtrlIns, keys::AltIns}};
constexpr Extended Del{{keys::Del, keys::Del, keys::CtrlDel, keys::AltDel}};
constexpr Extended F11{{keys::F11, keys::ShiftF11, keys::CtrlF11, keys::AltF11}};
constexpr Extended F12{{keys::F12, keys::ShiftF12, keys::CtrlF12, keys::AltF12}};

std::uint8_t Function(int n, Mod mod) {
    constexpr keys::Shift With[] = {keys::Shift::None, keys::Shift::Shift, keys::Shift::Ctrl,
                                    keys::Shift::Alt};
    if (n == 11) {
        return F11.code[mod];
    }
    if (n == 12) {
        return F12.code[mod];
    }
    return keys::Function(n, With[mod]);
}

// The xterm modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8. The PC keyboard had one
// code per key and modifier; Alt goes before Ctrl before Shift, as the BIOS had it.
Mod ModFrom(int parameter, bool alt_prefix) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    if (alt_prefix || (bits & (2 | 8))) {
        return WithAlt;
    }
    if (bits & 4) {
        return WithCtrl;
    }
    if (bits & 1) {
        return WithShift;
    }
    return Plain;
}

std::vector<int> Numbers(const std::string &params) {
    std::vector<int> out{0};
    for (char c : params) {
        if (c == ';') {
            out.push_back(0);
        } else if (c >= '0' && c <= '9') {
            out.back() = out.back() * 10 + (c - '0');
        }
    }
    return out;
}

// A cursor key by its final letter in CSI or SS3 form; nullptr for other letters.
const Extended *CursorKey(std::uint8_t final_byte) {
    switch (final_byte) {
    case 'A':
        return &Up;
    case 'B':
        return &Down;
    case 'C':
        return &Right;
    case 'D':
        return &Left;
    case 'H':
        return &Home;
    case 'F':
        return &End;
    default:
        return nullptr;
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
            EmitExtended(Function(byte - 'A' + 1, alt ? WithAlt : Plain));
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
        if ((byte & 0xC0) != 0x80) {
            Reset();
            Ground(byte);
            return;
        }
        utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
        if (--utf8_left_ == 0) {
            const bool alt = alt_;
            Reset();
            const std::uint8_t cp866 = ::Cp866FromUnicode(utf8_code_);
            if (cp866 != 0 && !alt) {
                Emit(cp866);
            }
        }
        return;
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
        int left = 0;
        if ((byte & 0xE0) == 0xC0) {
            left = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            left = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            left = 3;
        } else {
            return;
        }
        state_ = State::Utf8;
        utf8_code_ = byte & (0x3F >> left);
        utf8_left_ = left;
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
        // Alt with a letter of another layout has no code; its remaining bytes are eaten.
        Ground(byte);
        if (state_ == State::Utf8) {
            alt_ = true;
        }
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
    const Mod mod = ModFrom(n.size() > 1 ? n[1] : 0, alt_);
    if (const Extended *key = CursorKey(final_byte)) {
        EmitExtended(key->code[mod]);
        return;
    }
    switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        EmitExtended(Function(final_byte - 'P' + 1, mod));
        return;
    case 'Z':
        EmitExtended(keys::ShiftTab);
        return;
    case '~':
        break;
    default:
        return;
    }
    const Extended *key = nullptr;
    int function = 0;
    switch (n[0]) {
    case 1:
    case 7:
        key = &Home;
        break;
    case 2:
        key = &Ins;
        break;
    case 3:
        key = &Del;
        break;
    case 4:
    case 8:
        key = &End;
        break;
    case 5:
        key = &PgUp;
        break;
    case 6:
        key = &PgDn;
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
    if (key != nullptr) {
        EmitExtended(key->code[mod]);
    } else {
        EmitExtended(Function(function, mod));
    }
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte) {
    const std::vector<int> n = Numbers(params_);
    // Some terminals put the modifier straight after the O (ESC O 5 P for Ctrl+F1).
    const Mod mod = ModFrom(n.back(), alt_);
    if (const Extended *key = CursorKey(final_byte)) {
        EmitExtended(key->code[mod]);
        return;
    }
    if (final_byte >= 'P' && final_byte <= 'S') {
        EmitExtended(Function(final_byte - 'P' + 1, mod));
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
