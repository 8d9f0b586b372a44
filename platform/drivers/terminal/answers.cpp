#include "answers.h"

#include <vector>

namespace terminal {

namespace {

// kitty: a one-pixel image that is only checked, never stored (a=q), with an id kitty puts in
// its answer.
constexpr char KittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char KittyId[] = "i=31";

int Size(long value) {
    return value > 0 ? static_cast<int>(value) : 0;
}

// True when the comma-separated keys hold this one.
bool HasKey(const std::string &keys, const std::string &key) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = keys.find(',', start);
        const std::size_t end = comma == std::string::npos ? keys.size() : comma;
        if (keys.compare(start, end - start, key) == 0) {
            return true;
        }
        if (comma == std::string::npos) {
            return false;
        }
        start = comma + 1;
    }
}

} // namespace

std::string TerminalQuestions(bool kitty_query) {
    std::string out = kitty_query ? KittyQuery : "";
    out += "\x1b[?2;1S"
           "\x1b[16t"
           "\x1b[14t"
           "\x1b[c";
    return out;
}

bool AnswerReader::Take(const Sequence &sequence) {
    switch (sequence.kind) {
    case SequenceKind::Csi:
        return TakeCsi(sequence);
    case SequenceKind::String:
        return TakeString(sequence);
    case SequenceKind::Character:
    case SequenceKind::Esc:
    case SequenceKind::Ss3:
        return false;
    }
    return false;
}

bool AnswerReader::TakeCsi(const Sequence &sequence) {
    const std::string &params = sequence.text;
    const bool private_answer = !params.empty() && params[0] == '?';
    const std::vector<long> n = ParameterNumbers(params);
    if (private_answer && sequence.code == 'c') {
        answers_.attributes = true;
        for (std::size_t i = 1; i < n.size(); ++i) {
            answers_.sixel = answers_.sixel || n[i] == 4;
        }
        return true;
    }
    if (private_answer && sequence.code == 'S' && n.size() >= 2) {
        // ? 2 ; status ; width ; height S, status 0 when the size is given.
        if (n[0] == 2 && n[1] == 0 && n.size() >= 4 && n[2] >= MinSixelLimitWidth &&
            n[3] >= MinSixelLimitHeight) {
            answers_.sixel_max_width = Size(n[2]);
            answers_.sixel_max_height = Size(n[3]);
        }
        return true;
    }
    if (!private_answer && sequence.code == 't' && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
        if (n[0] == 6) {
            answers_.cell_height = Size(n[1]);
            answers_.cell_width = Size(n[2]);
        } else {
            answers_.text_height = Size(n[1]);
            answers_.text_width = Size(n[2]);
        }
        return true;
    }
    return false;
}

bool AnswerReader::TakeString(const Sequence &sequence) {
    // kitty's answer: Esc _ G keys ; message Esc backslash, the message OK or an error.
    const std::string &body = sequence.text;
    if (sequence.code != '_' || body.empty() || body[0] != 'G') {
        return false;
    }
    const std::size_t semicolon = body.find(';');
    if (sequence.terminated && semicolon != std::string::npos &&
        HasKey(body.substr(1, semicolon - 1), KittyId) &&
        body.compare(semicolon + 1, 2, "OK") == 0) {
        answers_.kitty = true;
    }
    return true;
}

} // namespace terminal
