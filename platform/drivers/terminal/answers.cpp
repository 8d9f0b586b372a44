#include "answers.h"

#include <vector>

namespace terminal {

namespace {

// kitty: a one-pixel image that is only checked, never stored (a=q), with an id kitty puts in
// its answer.
constexpr char KittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char KittyId[] = "i=31";

int Size(long Value) {
    return Value > 0 ? static_cast<int>(Value) : 0;
}

// True when the comma-separated keys hold this one.
bool HasKey(const std::string &Keys, const std::string &Key) {
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Comma = Keys.find(',', Start);
        const std::size_t End = Comma == std::string::npos ? Keys.size() : Comma;
        if (Keys.compare(Start, End - Start, Key) == 0) {
            return true;
        }
        if (Comma == std::string::npos) {
            return false;
        }
        Start = Comma + 1;
    }
}

} // namespace

std::string TerminalQuestions(bool AskKitty) {
    std::string Out = AskKitty ? KittyQuery : "";
    Out += "\x1b[?2;1S"
           "\x1b[16t"
           "\x1b[14t"
           "\x1b[c";
    return Out;
}

bool AnswerReader::Take(const Sequence &Sequence) {
    switch (Sequence.Kind) {
    case SequenceKind::Csi:
        return TakeCsi(Sequence);
    case SequenceKind::String:
        return TakeString(Sequence);
    case SequenceKind::Character:
    case SequenceKind::Esc:
    case SequenceKind::Ss3:
        return false;
    }
    return false;
}

bool AnswerReader::TakeCsi(const Sequence &Sequence) {
    const std::string &Params = Sequence.Text;
    const bool PrivateAnswer = !Params.empty() && Params[0] == '?';
    const std::vector<long> N = ParameterNumbers(Params);
    if (PrivateAnswer && Sequence.Code == 'c') {
        Answers_.Attributes = true;
        for (std::size_t I = 1; I < N.size(); ++I) {
            Answers_.Sixel = Answers_.Sixel || N[I] == 4;
        }
        return true;
    }
    if (PrivateAnswer && Sequence.Code == 'S' && N.size() >= 2) {
        // ? 2 ; status ; width ; height S, status 0 when the size is given.
        if (N[0] == 2 && N[1] == 0 && N.size() >= 4 && N[2] >= MinSixelLimitWidth &&
            N[3] >= MinSixelLimitHeight) {
            Answers_.SixelMaxWidth = Size(N[2]);
            Answers_.SixelMaxHeight = Size(N[3]);
        }
        return true;
    }
    if (!PrivateAnswer && Sequence.Code == 't' && N.size() == 3 && (N[0] == 4 || N[0] == 6)) {
        if (N[0] == 6) {
            Answers_.CellHeight = Size(N[1]);
            Answers_.CellWidth = Size(N[2]);
        } else {
            Answers_.TextHeight = Size(N[1]);
            Answers_.TextWidth = Size(N[2]);
        }
        return true;
    }
    return false;
}

bool AnswerReader::TakeString(const Sequence &Sequence) {
    // kitty's answer: Esc _ G keys ; message Esc backslash, the message OK or an error.
    const std::string &Body = Sequence.Text;
    if (Sequence.Code != '_' || Body.empty() || Body[0] != 'G') {
        return false;
    }
    const std::size_t Semicolon = Body.find(';');
    if (Sequence.Terminated && Semicolon != std::string::npos &&
        HasKey(Body.substr(1, Semicolon - 1), KittyId) &&
        Body.compare(Semicolon + 1, 2, "OK") == 0) {
        Answers_.Kitty = true;
    }
    return true;
}

} // namespace terminal
