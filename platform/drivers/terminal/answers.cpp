#include "answers.h"

#include <vector>

namespace terminal {

// kitty: a one-pixel image that is only checked, never stored (a=q), with an id kitty puts in
// its answer; then the sixel limits, the cell size, the text area size and the attributes.
const char TerminalQuestions[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
                                 "\x1b[?2;1S"
                                 "\x1b[16t"
                                 "\x1b[14t"
                                 "\x1b[c";

namespace {

constexpr std::uint8_t EscByte = 0x1B;
// No answer is longer; a sequence that outgrows this is garbage and dropped.
constexpr std::size_t MaxSequence = 256;

std::vector<long> Numbers(const std::string &text) {
    std::vector<long> out{0};
    for (char c : text) {
        if (c == ';') {
            out.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (out.back() < 100000) {
                out.back() = out.back() * 10 + (c - '0');
            }
        }
    }
    return out;
}

int Size(long value) {
    return value > 0 && value <= 100000 ? static_cast<int>(value) : 0;
}

} // namespace

void AnswerReader::Feed(const std::uint8_t *data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        switch (state_) {
        case State::Ground:
            if (byte == EscByte) {
                state_ = State::Esc;
                sequence_.assign(1, static_cast<char>(byte));
            } else {
                typed_.push_back(static_cast<char>(byte));
            }
            break;
        case State::Esc:
            sequence_.push_back(static_cast<char>(byte));
            if (byte == '[') {
                state_ = State::Csi;
            } else if (byte == '_') {
                state_ = State::Apc;
            } else {
                // Alt with a key, or Esc and a key: not ours.
                typed_ += sequence_;
                sequence_.clear();
                state_ = State::Ground;
            }
            break;
        case State::Csi:
            sequence_.push_back(static_cast<char>(byte));
            if (byte >= 0x40 && byte <= 0x7E) {
                FinishCsi(byte);
            } else if (byte < 0x20 || sequence_.size() > MaxSequence) {
                typed_ += sequence_;
                sequence_.clear();
                state_ = State::Ground;
            }
            break;
        case State::Apc:
        case State::ApcEsc:
            sequence_.push_back(static_cast<char>(byte));
            if (state_ == State::ApcEsc && byte == '\\') {
                FinishApc();
            } else if (sequence_.size() > MaxSequence || (byte < 0x20 && byte != EscByte) ||
                       (state_ == State::ApcEsc)) {
                // Garbled: the answer is dropped, and a control byte is a key of its own.
                sequence_.clear();
                state_ = State::Ground;
                if (byte < 0x20 && byte != EscByte) {
                    typed_.push_back(static_cast<char>(byte));
                }
            } else {
                state_ = byte == EscByte ? State::ApcEsc : State::Apc;
            }
            break;
        }
    }
}

void AnswerReader::FinishCsi(std::uint8_t final_byte) {
    // sequence_ is Esc [ params final.
    const std::string params = sequence_.substr(2, sequence_.size() - 3);
    const bool private_answer = !params.empty() && params[0] == '?';
    const std::vector<long> n = Numbers(private_answer ? params.substr(1) : params);
    bool answer = false;
    if (private_answer && final_byte == 'c') {
        answer = true;
        answers_.attributes = true;
        for (std::size_t i = 1; i < n.size(); ++i) {
            answers_.sixel = answers_.sixel || n[i] == 4;
        }
    } else if (private_answer && final_byte == 'S' && n.size() >= 2) {
        answer = true;
        // ? 2 ; status ; width ; height S, status 0 when the size is given.
        if (n[0] == 2 && n[1] == 0 && n.size() >= 4) {
            answers_.sixel_max_width = Size(n[2]);
            answers_.sixel_max_height = Size(n[3]);
        }
    } else if (!private_answer && final_byte == 't' && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
        answer = true;
        if (n[0] == 6) {
            answers_.cell_height = Size(n[1]);
            answers_.cell_width = Size(n[2]);
        } else {
            answers_.text_height = Size(n[1]);
            answers_.text_width = Size(n[2]);
        }
    }
    if (!answer) {
        typed_ += sequence_;
    }
    sequence_.clear();
    state_ = State::Ground;
}

void AnswerReader::FinishApc() {
    // Esc _ G keys ; message Esc backslash; the message is OK or an error.
    const std::string body = sequence_.substr(2, sequence_.size() - 4);
    if (!body.empty() && body[0] == 'G') {
        const std::size_t semicolon = body.find(';');
        if (semicolon != std::string::npos && body.compare(semicolon + 1, 2, "OK") == 0 &&
            body.find("i=31") != std::string::npos) {
            answers_.kitty = true;
        }
    }
    sequence_.clear();
    state_ = State::Ground;
}

void AnswerReader::Finish() {
    // The key decoder knows answers too, and swallows the rest when it comes.
    typed_ += sequence_;
    sequence_.clear();
    state_ = State::Ground;
}

std::string AnswerReader::TakeTyped() {
    std::string out;
    out.swap(typed_);
    return out;
}

} // namespace terminal
