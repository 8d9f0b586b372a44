/*
 * Asks the terminal what it can do and picks its replies out of the incoming sequences. The
 * questions are built as one string; each parsed sequence then goes through Take, which routes it
 * by kind, and what a reply says gathers in Answers_. True means the sequence was recognised as a
 * reply, even when nothing in it was stored; false means it is something else, such as a key.
 */
#include "answers.h"

#include "escape_codes.h"

#include <string_view>
#include <vector>

namespace terminal {

namespace {

int Size(long Value) {
    return Value > 0 ? static_cast<int>(Value) : 0;
}

// True when the comma-separated keys hold this one.
bool HasKey(const std::string &Keys, const std::string &Key) {
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Comma = Keys.find(',', Start);
        const std::size_t End = Comma == std::string::npos ? Keys.size() : Comma;
        // Whole items are compared, so "i=3" is not found in "i=31".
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
    std::string Out = AskKitty ? escapes::KittyQuery : "";
    Out += escapes::SixelLimitsQuery;
    Out += escapes::CellSizeQuery;
    Out += escapes::TextAreaQuery;
    // Asked last because terminals reply in order and nearly all answer this one: its answer shows
    // that the earlier questions were answered or passed over.
    Out += escapes::AttributesQuery;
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
    const bool PrivateAnswer = !Params.empty() && Params[0] == escapes::PrivateParameters;
    const std::vector<long> N = ParameterNumbers(Params);
    if (PrivateAnswer && Sequence.Code == escapes::AttributesAnswer) {
        Answers_.Attributes = true;
        // Starts at 1 because the first number is the terminal's class, not an attribute.
        for (std::size_t I = 1; I < N.size(); ++I) {
            Answers_.Sixel = Answers_.Sixel || N[I] == escapes::SixelAttribute;
        }
        return true;
    }
    if (PrivateAnswer && Sequence.Code == escapes::GraphicsAnswer && N.size() >= 2) {
        // ? 2 ; status ; width ; height S, status 0 when the size is given.
        if (N[0] == escapes::SixelGeometryItem && N[1] == escapes::GraphicsAnswerSuccess &&
            N.size() >= 4 && N[2] >= MinSixelLimitWidth && N[3] >= MinSixelLimitHeight) {
            Answers_.SixelMaxWidth = Size(N[2]);
            Answers_.SixelMaxHeight = Size(N[3]);
        }
        return true;
    }
    if (!PrivateAnswer && Sequence.Code == escapes::WindowReport && N.size() == 3 &&
        (N[0] == escapes::TextAreaReport || N[0] == escapes::CellSizeReport)) {
        if (N[0] == escapes::CellSizeReport) {
            // Height comes before width: a report ending in 20;10 gives height 20 and width 10.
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
    if (Sequence.Code != escapes::StringAnswer || Body.empty() ||
        Body[0] != escapes::KittyGraphics) {
        return false;
    }
    const std::size_t Semicolon = Body.find(';');
    const std::string_view Ok = escapes::KittyAnswerOk;
    // The semicolon must be known before the body is cut: in "Gi=31;OK" it is at 5, so the keys
    // are the 4 characters "i=31". An error or unterminated reply leaves Kitty as it was.
    if (Sequence.Terminated && Semicolon != std::string::npos &&
        HasKey(Body.substr(1, Semicolon - 1), escapes::KittyQueryId) &&
        Body.compare(Semicolon + 1, Ok.size(), Ok) == 0) {
        Answers_.Kitty = true;
    }
    return true;
}

} // namespace terminal
