// What the terminal sends, from open to close: split into sequences once (sequences.h); the
// answers to the questions asked at open go to the answer reader, whenever they come, and
// everything else to the key decoder. Neither ever sees the other's bytes, so an answer is
// never a key and never takes a key along.
#pragma once

#include "answers.h"
#include "keymap.h"
#include "sequences.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace terminal {

// The time input is told, on the steady clock.
inline Millis SteadyNow() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

class TerminalInput {
  public:
    // utf8: the terminal sends UTF-8.
    explicit TerminalInput(bool Utf8) : Tokenizer_(Utf8), Decoder_(Utf8) {}

    // Bytes that arrived at now (a steady clock, the same for every call).
    void Feed(const std::uint8_t *Data, std::size_t Size, Millis Now);
    // Nothing more arrived until now (the time Deadline asked for came).
    void Tick(Millis Now);
    // No more bytes come.
    void Finish();
    // When Tick has something to do; nullopt while nothing waits.
    std::optional<Millis> Deadline() const {
        return Tokenizer_.Deadline();
    }
    // Something waits that may become a key within the delay.
    bool KeyMayFollow() const {
        return Tokenizer_.KeyMayFollow();
    }

    // What the answers said so far; done once the attributes arrived.
    const TerminalAnswers &Answers() const {
        return Answers_.Answers();
    }
    bool AnswersDone() const {
        return Answers_.Done();
    }

    bool HasKey() const {
        return Decoder_.HasKey();
    }
    // The next key byte; only when HasKey().
    std::uint8_t PopKey() {
        return Decoder_.PopKey();
    }

  private:
    void Deliver();

    Tokenizer Tokenizer_;
    AnswerReader Answers_;
    KeyDecoder Decoder_;
};

} // namespace terminal
