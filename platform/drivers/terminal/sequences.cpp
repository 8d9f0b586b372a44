#include "sequences.h"

#include <algorithm>

namespace terminal {

namespace {

constexpr char32_t EscCode = 0x1B;
constexpr char32_t Bel = 0x07;

// The C1 controls that begin or end something; the others are passed over.
constexpr char32_t C1Dcs = 0x90;
constexpr char32_t C1Ss3 = 0x8F;
constexpr char32_t C1Sos = 0x98;
constexpr char32_t C1Csi = 0x9B;
constexpr char32_t C1St = 0x9C;
constexpr char32_t C1Osc = 0x9D;
constexpr char32_t C1Pm = 0x9E;
constexpr char32_t C1Apc = 0x9F;

bool IsC1(char32_t code) {
    return code >= 0x80 && code <= 0x9F;
}

void AppendUtf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

Sequence Of(SequenceKind kind, bool alt = false, char32_t code = 0, std::string text = {}) {
    Sequence sequence;
    sequence.kind = kind;
    sequence.alt = alt;
    sequence.code = code;
    sequence.text = std::move(text);
    return sequence;
}

} // namespace

std::vector<long> ParameterNumbers(const std::string &text) {
    std::vector<long> out{0};
    for (const char c : text) {
        if (c == ';') {
            out.push_back(0);
        } else if (c >= '0' && c <= '9') {
            out.back() = std::min(MaxParameter, out.back() * 10 + (c - '0'));
        }
    }
    return out;
}

Sequence Tokenizer::Pop() {
    Sequence next = std::move(out_.front());
    out_.pop_front();
    return next;
}

void Tokenizer::Feed(std::uint8_t byte, Millis now) {
    last_ = now;
    if (!utf8_) {
        Take({byte >= 0x80 && byte <= 0x9F ? UnitKind::C1 : UnitKind::Character, byte});
        return;
    }
    const utf8::Step step = text_decoder_.Feed(byte);
    if (step.Complete) {
        if (step.Rejected > 0) {
            Take({UnitKind::Broken, 0});
        }
        // U+0080..U+009F in UTF-8 form is the C1 control itself.
        Take({IsC1(step.Code) ? UnitKind::C1 : UnitKind::Character, step.Code});
        return;
    }
    if (text_decoder_.Pending()) {
        if (step.Rejected > 0) {
            Take({UnitKind::Broken, 0});
        }
        return;
    }
    // The byte began no character. One of 0x80..0x9F is then no part of any UTF-8 sequence,
    // and is a C1 control; the sequence it broke, if any, was rejected first.
    if (IsC1(byte)) {
        if (step.Rejected > 1) {
            Take({UnitKind::Broken, 0});
        }
        Take({UnitKind::C1, byte});
        return;
    }
    Take({UnitKind::Broken, 0});
}

void Tokenizer::Take(const Unit &unit) {
    switch (state_) {
    case State::Ground:
        Ground(unit);
        return;
    case State::Escape:
        AfterEsc(unit);
        return;
    case State::Csi:
    case State::CsiLinux:
    case State::Ss3:
        InSequence(unit);
        return;
    case State::ApcStart:
        // The only string a terminal sends in this form is kitty's graphics answer, Esc _ G;
        // Esc _ and anything else is Alt+_ and that key.
        if (unit.kind == UnitKind::Character && unit.code == 'G') {
            const bool alt = alt_;
            Reset();
            StartString('_', alt);
            Append('G');
            return;
        }
        EmitCharacter('_', true);
        Reset();
        Ground(unit);
        return;
    case State::String:
        InString(unit);
        return;
    }
}

void Tokenizer::Ground(const Unit &unit) {
    switch (unit.kind) {
    case UnitKind::Character:
        if (unit.code == EscCode) {
            state_ = State::Escape;
            alt_ = false;
        } else {
            EmitCharacter(unit.code, false);
        }
        return;
    case UnitKind::C1:
        StartC1(unit.code, false);
        return;
    case UnitKind::Broken:
        return;
    }
}

void Tokenizer::AfterEsc(const Unit &unit) {
    if (unit.kind == UnitKind::C1) {
        StartC1(unit.code, true);
        return;
    }
    if (unit.kind == UnitKind::Broken) {
        Reset();
        return;
    }
    switch (unit.code) {
    case EscCode:
        // Esc Esc: some terminals send Alt with a key as Esc before the key's own sequence.
        alt_ = true;
        return;
    case '[':
        state_ = State::Csi;
        current_ = Of(SequenceKind::Csi, alt_);
        return;
    case 'O':
        state_ = State::Ss3;
        current_ = Of(SequenceKind::Ss3, alt_);
        return;
    case '_':
        state_ = State::ApcStart;
        return;
    default:
        EmitCharacter(unit.code, true);
        Reset();
        return;
    }
}

void Tokenizer::StartC1(char32_t code, bool alt) {
    Reset();
    switch (code) {
    case C1Csi:
        state_ = State::Csi;
        eight_bit_ = true;
        current_ = Of(SequenceKind::Csi, alt);
        return;
    case C1Ss3:
        state_ = State::Ss3;
        eight_bit_ = true;
        current_ = Of(SequenceKind::Ss3, alt);
        return;
    case C1Dcs:
        StartString('P', alt);
        return;
    case C1Sos:
        StartString('X', alt);
        return;
    case C1Osc:
        StartString(']', alt);
        return;
    case C1Pm:
        StartString('^', alt);
        return;
    case C1Apc:
        StartString('_', alt);
        return;
    default:
        // A lone ST, and the controls that begin nothing, are no keys.
        return;
    }
}

void Tokenizer::StartString(char32_t introducer, bool alt) {
    state_ = State::String;
    current_ = Of(SequenceKind::String, alt, introducer);
    string_start_ = last_;
}

void Tokenizer::InSequence(const Unit &unit) {
    const bool character = unit.kind == UnitKind::Character;
    if (state_ == State::CsiLinux) {
        const bool alt = current_.alt;
        Reset();
        if (character && unit.code >= 0x20 && unit.code <= 0x7E) {
            Emit(Of(SequenceKind::Csi, alt, unit.code, "["));
        } else {
            Ground(unit);
        }
        return;
    }
    if (character && unit.code >= 0x20 && unit.code <= 0x3F) {
        Append(unit.code);
        return;
    }
    if (character && unit.code >= 0x40 && unit.code <= 0x7E) {
        if (state_ == State::Csi && unit.code == '[' && current_.text.empty()) {
            state_ = State::CsiLinux;
            return;
        }
        current_.code = unit.code;
        Emit(std::move(current_));
        Reset();
        return;
    }
    // Anything else cuts the sequence off and is read afresh: a control byte is a key of its
    // own, an Esc or a C1 control begins the next sequence.
    Reset();
    Ground(unit);
}

void Tokenizer::InString(const Unit &unit) {
    const bool character = unit.kind == UnitKind::Character;
    if (string_esc_) {
        string_esc_ = false;
        if (character && unit.code == '\\') {
            EmitString(true);
            Reset();
            return;
        }
        // The string was cut off, and the Esc begins what follows.
        EmitString(false);
        Reset();
        state_ = State::Escape;
        AfterEsc(unit);
        return;
    }
    switch (unit.kind) {
    case UnitKind::Broken:
        return;
    case UnitKind::C1:
        EmitString(unit.code == C1St);
        Reset();
        if (unit.code != C1St) {
            StartC1(unit.code, false);
        }
        return;
    case UnitKind::Character:
        break;
    }
    if (unit.code == EscCode) {
        string_esc_ = true;
        return;
    }
    // xterm ends an OSC with BEL as well.
    if (unit.code == Bel && current_.code == ']') {
        EmitString(true);
        Reset();
        return;
    }
    // A control byte is no part of an answer: the string is cut off, and the byte is a key.
    if (unit.code < 0x20 || unit.code == 0x7F) {
        EmitString(false);
        Reset();
        Ground(unit);
        return;
    }
    Append(unit.code);
}

void Tokenizer::Append(char32_t code) {
    std::string bytes;
    if (utf8_) {
        AppendUtf8(bytes, code);
    } else {
        bytes += static_cast<char>(code);
    }
    if (current_.text.size() + bytes.size() > MaxSequenceText) {
        current_.too_long = true;
        return;
    }
    current_.text += bytes;
}

void Tokenizer::Emit(Sequence sequence) {
    out_.push_back(std::move(sequence));
}

void Tokenizer::EmitCharacter(char32_t code, bool alt) {
    Emit(Of(SequenceKind::Character, alt, code));
}

void Tokenizer::EmitString(bool terminated) {
    current_.terminated = terminated;
    Emit(std::move(current_));
}

void Tokenizer::Reset() {
    state_ = State::Ground;
    alt_ = false;
    eight_bit_ = false;
    string_esc_ = false;
    current_ = {};
}

void Tokenizer::Tick(Millis now) {
    const bool idle = now >= last_ + Millis(EscDelayMs);
    if (state_ == State::String) {
        const bool too_late = now >= string_start_ + Millis(StringLimitMs);
        if (too_late || (string_esc_ && idle)) {
            // A character begun inside the string goes with it.
            text_decoder_.Finish();
        }
        if (string_esc_ && idle) {
            // An Esc at the end of a string and nothing after it: the Esc key.
            EmitString(false);
            Reset();
            Emit(Of(SequenceKind::Esc));
        } else if (string_esc_ && too_late) {
            // The string is over; the Esc after it waits as any Esc does.
            EmitString(false);
            Reset();
            state_ = State::Escape;
        } else if (too_late) {
            EmitString(false);
            Reset();
        }
        return;
    }
    if ((state_ != State::Ground || text_decoder_.Pending()) && idle) {
        ExpireSequence();
    }
}

void Tokenizer::Finish() {
    Tick(Millis::max());
}

void Tokenizer::ExpireSequence() {
    // A character begun and never finished is dropped, with the Esc before it.
    const bool cut_character = text_decoder_.Finish();
    const State state = state_;
    const bool alt = alt_;
    const bool bare = current_.text.empty() && !eight_bit_ && !cut_character;
    Reset();
    switch (state) {
    case State::Escape:
        if (!cut_character) {
            Emit(Of(SequenceKind::Esc, alt));
        }
        return;
    // Alt+[, Alt+Shift+O and Alt+_ look like the start of a sequence until nothing follows.
    case State::Csi:
        if (bare) {
            EmitCharacter('[', true);
        }
        return;
    case State::Ss3:
        if (bare) {
            EmitCharacter('O', true);
        }
        return;
    case State::ApcStart:
        if (!cut_character) {
            EmitCharacter('_', true);
        }
        return;
    case State::Ground:
    case State::CsiLinux:
    case State::String:
        return;
    }
}

std::optional<Millis> Tokenizer::Deadline() const {
    const Millis idle = last_ + Millis(EscDelayMs);
    if (state_ == State::String) {
        const Millis limit = string_start_ + Millis(StringLimitMs);
        return string_esc_ ? std::min(idle, limit) : limit;
    }
    if (state_ == State::Ground && !text_decoder_.Pending()) {
        return std::nullopt;
    }
    return idle;
}

bool Tokenizer::KeyMayFollow() const {
    if (state_ == State::String) {
        return string_esc_;
    }
    return state_ != State::Ground || text_decoder_.Pending();
}

} // namespace terminal
