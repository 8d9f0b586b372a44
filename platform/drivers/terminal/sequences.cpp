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

bool IsC1(char32_t Code) {
    return Code >= 0x80 && Code <= 0x9F;
}

void AppendUtf8(std::string &Out, char32_t Code) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

Sequence Of(SequenceKind Kind, bool Alt = false, char32_t Code = 0, std::string Text = {}) {
    Sequence Sequence;
    Sequence.Kind = Kind;
    Sequence.Alt = Alt;
    Sequence.Code = Code;
    Sequence.Text = std::move(Text);
    return Sequence;
}

} // namespace

std::vector<long> ParameterNumbers(const std::string &Text) {
    std::vector<long> Out{0};
    for (const char C : Text) {
        if (C == ';') {
            Out.push_back(0);
        } else if (C >= '0' && C <= '9') {
            Out.back() = std::min(MaxParameter, Out.back() * 10 + (C - '0'));
        }
    }
    return Out;
}

Sequence Tokenizer::Pop() {
    Sequence Next = std::move(Out_.front());
    Out_.pop_front();
    return Next;
}

void Tokenizer::Feed(std::uint8_t Byte, Millis Now) {
    Last_ = Now;
    if (!Utf8_) {
        Take({Byte >= 0x80 && Byte <= 0x9F ? UnitKind::C1 : UnitKind::Character, Byte});
        return;
    }
    const utf8::Step Step = TextDecoder_.Feed(Byte);
    if (Step.Complete) {
        if (Step.Rejected > 0) {
            Take({UnitKind::Broken, 0});
        }
        // U+0080..U+009F in UTF-8 form is the C1 control itself.
        Take({IsC1(Step.Code) ? UnitKind::C1 : UnitKind::Character, Step.Code});
        return;
    }
    if (TextDecoder_.Pending()) {
        if (Step.Rejected > 0) {
            Take({UnitKind::Broken, 0});
        }
        return;
    }
    // The byte began no character. One of 0x80..0x9F is then no part of any UTF-8 sequence,
    // and is a C1 control; the sequence it broke, if any, was rejected first.
    if (IsC1(Byte)) {
        if (Step.Rejected > 1) {
            Take({UnitKind::Broken, 0});
        }
        Take({UnitKind::C1, Byte});
        return;
    }
    Take({UnitKind::Broken, 0});
}

void Tokenizer::Take(const Unit &Unit) {
    switch (State_) {
    case State::Ground:
        Ground(Unit);
        return;
    case State::Escape:
        AfterEsc(Unit);
        return;
    case State::Csi:
    case State::CsiLinux:
    case State::Ss3:
        InSequence(Unit);
        return;
    case State::ApcStart:
        // The only string a terminal sends in this form is kitty's graphics answer, Esc _ G;
        // Esc _ and anything else is Alt+_ and that key.
        if (Unit.Kind == UnitKind::Character && Unit.Code == 'G') {
            const bool Alt = Alt_;
            Reset();
            StartString('_', Alt);
            Append('G');
            return;
        }
        EmitCharacter('_', true);
        Reset();
        Ground(Unit);
        return;
    case State::String:
        InString(Unit);
        return;
    }
}

void Tokenizer::Ground(const Unit &Unit) {
    switch (Unit.Kind) {
    case UnitKind::Character:
        if (Unit.Code == EscCode) {
            State_ = State::Escape;
            Alt_ = false;
        } else {
            EmitCharacter(Unit.Code, false);
        }
        return;
    case UnitKind::C1:
        StartC1(Unit.Code, false);
        return;
    case UnitKind::Broken:
        return;
    }
}

void Tokenizer::AfterEsc(const Unit &Unit) {
    if (Unit.Kind == UnitKind::C1) {
        StartC1(Unit.Code, true);
        return;
    }
    if (Unit.Kind == UnitKind::Broken) {
        Reset();
        return;
    }
    switch (Unit.Code) {
    case EscCode:
        // Esc Esc: some terminals send Alt with a key as Esc before the key's own sequence.
        Alt_ = true;
        return;
    case '[':
        State_ = State::Csi;
        Current_ = Of(SequenceKind::Csi, Alt_);
        return;
    case 'O':
        State_ = State::Ss3;
        Current_ = Of(SequenceKind::Ss3, Alt_);
        return;
    case '_':
        State_ = State::ApcStart;
        return;
    default:
        EmitCharacter(Unit.Code, true);
        Reset();
        return;
    }
}

void Tokenizer::StartC1(char32_t Code, bool Alt) {
    Reset();
    switch (Code) {
    case C1Csi:
        State_ = State::Csi;
        EightBit_ = true;
        Current_ = Of(SequenceKind::Csi, Alt);
        return;
    case C1Ss3:
        State_ = State::Ss3;
        EightBit_ = true;
        Current_ = Of(SequenceKind::Ss3, Alt);
        return;
    case C1Dcs:
        StartString('P', Alt);
        return;
    case C1Sos:
        StartString('X', Alt);
        return;
    case C1Osc:
        StartString(']', Alt);
        return;
    case C1Pm:
        StartString('^', Alt);
        return;
    case C1Apc:
        StartString('_', Alt);
        return;
    default:
        // A lone ST, and the controls that begin nothing, are no keys.
        return;
    }
}

void Tokenizer::StartString(char32_t Introducer, bool Alt) {
    State_ = State::String;
    Current_ = Of(SequenceKind::String, Alt, Introducer);
    StringStart_ = Last_;
}

void Tokenizer::InSequence(const Unit &Unit) {
    const bool Character = Unit.Kind == UnitKind::Character;
    if (State_ == State::CsiLinux) {
        const bool Alt = Current_.Alt;
        Reset();
        if (Character && Unit.Code >= 0x20 && Unit.Code <= 0x7E) {
            Emit(Of(SequenceKind::Csi, Alt, Unit.Code, "["));
        } else {
            Ground(Unit);
        }
        return;
    }
    if (Character && Unit.Code >= 0x20 && Unit.Code <= 0x3F) {
        Append(Unit.Code);
        return;
    }
    if (Character && Unit.Code >= 0x40 && Unit.Code <= 0x7E) {
        if (State_ == State::Csi && Unit.Code == '[' && Current_.Text.empty()) {
            State_ = State::CsiLinux;
            return;
        }
        Current_.Code = Unit.Code;
        Emit(std::move(Current_));
        Reset();
        return;
    }
    // Anything else cuts the sequence off and is read afresh: a control byte is a key of its
    // own, an Esc or a C1 control begins the next sequence.
    Reset();
    Ground(Unit);
}

void Tokenizer::InString(const Unit &Unit) {
    const bool Character = Unit.Kind == UnitKind::Character;
    if (StringEsc_) {
        StringEsc_ = false;
        if (Character && Unit.Code == '\\') {
            EmitString(true);
            Reset();
            return;
        }
        // The string was cut off, and the Esc begins what follows.
        EmitString(false);
        Reset();
        State_ = State::Escape;
        AfterEsc(Unit);
        return;
    }
    switch (Unit.Kind) {
    case UnitKind::Broken:
        return;
    case UnitKind::C1:
        EmitString(Unit.Code == C1St);
        Reset();
        if (Unit.Code != C1St) {
            StartC1(Unit.Code, false);
        }
        return;
    case UnitKind::Character:
        break;
    }
    if (Unit.Code == EscCode) {
        StringEsc_ = true;
        return;
    }
    // xterm ends an OSC with BEL as well.
    if (Unit.Code == Bel && Current_.Code == ']') {
        EmitString(true);
        Reset();
        return;
    }
    // A control byte is no part of an answer: the string is cut off, and the byte is a key.
    if (Unit.Code < 0x20 || Unit.Code == 0x7F) {
        EmitString(false);
        Reset();
        Ground(Unit);
        return;
    }
    Append(Unit.Code);
}

void Tokenizer::Append(char32_t Code) {
    std::string Bytes;
    if (Utf8_) {
        AppendUtf8(Bytes, Code);
    } else {
        Bytes += static_cast<char>(Code);
    }
    if (Current_.Text.size() + Bytes.size() > MaxSequenceText) {
        Current_.TooLong = true;
        return;
    }
    Current_.Text += Bytes;
}

void Tokenizer::Emit(Sequence Sequence) {
    Out_.push_back(std::move(Sequence));
}

void Tokenizer::EmitCharacter(char32_t Code, bool Alt) {
    Emit(Of(SequenceKind::Character, Alt, Code));
}

void Tokenizer::EmitString(bool Terminated) {
    Current_.Terminated = Terminated;
    Emit(std::move(Current_));
}

void Tokenizer::Reset() {
    State_ = State::Ground;
    Alt_ = false;
    EightBit_ = false;
    StringEsc_ = false;
    Current_ = {};
}

void Tokenizer::Tick(Millis Now) {
    const bool Idle = Now >= Last_ + Millis(EscDelayMs);
    if (State_ == State::String) {
        const bool TooLate = Now >= StringStart_ + Millis(StringLimitMs);
        if (TooLate || (StringEsc_ && Idle)) {
            // A character begun inside the string goes with it.
            TextDecoder_.Finish();
        }
        if (StringEsc_ && Idle) {
            // An Esc at the end of a string and nothing after it: the Esc key.
            EmitString(false);
            Reset();
            Emit(Of(SequenceKind::Esc));
        } else if (StringEsc_ && TooLate) {
            // The string is over; the Esc after it waits as any Esc does.
            EmitString(false);
            Reset();
            State_ = State::Escape;
        } else if (TooLate) {
            EmitString(false);
            Reset();
        }
        return;
    }
    if ((State_ != State::Ground || TextDecoder_.Pending()) && Idle) {
        ExpireSequence();
    }
}

void Tokenizer::Finish() {
    Tick(Millis::max());
}

void Tokenizer::ExpireSequence() {
    // A character begun and never finished is dropped, with the Esc before it.
    const bool CutCharacter = TextDecoder_.Finish();
    const State State = State_;
    const bool Alt = Alt_;
    const bool Bare = Current_.Text.empty() && !EightBit_ && !CutCharacter;
    Reset();
    switch (State) {
    case State::Escape:
        if (!CutCharacter) {
            Emit(Of(SequenceKind::Esc, Alt));
        }
        return;
    // Alt+[, Alt+Shift+O and Alt+_ look like the start of a sequence until nothing follows.
    case State::Csi:
        if (Bare) {
            EmitCharacter('[', true);
        }
        return;
    case State::Ss3:
        if (Bare) {
            EmitCharacter('O', true);
        }
        return;
    case State::ApcStart:
        if (!CutCharacter) {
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
    const Millis Idle = Last_ + Millis(EscDelayMs);
    if (State_ == State::String) {
        const Millis Limit = StringStart_ + Millis(StringLimitMs);
        return StringEsc_ ? std::min(Idle, Limit) : Limit;
    }
    if (State_ == State::Ground && !TextDecoder_.Pending()) {
        return std::nullopt;
    }
    return Idle;
}

bool Tokenizer::KeyMayFollow() const {
    if (State_ == State::String) {
        return StringEsc_;
    }
    return State_ != State::Ground || TextDecoder_.Pending();
}

} // namespace terminal
