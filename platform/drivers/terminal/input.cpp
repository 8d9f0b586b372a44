#include "input.h"

namespace terminal {

void TerminalInput::Feed(const std::uint8_t *data, std::size_t size, Millis now) {
    for (std::size_t i = 0; i < size; ++i) {
        tokenizer_.Feed(data[i], now);
    }
    Deliver();
}

void TerminalInput::Tick(Millis now) {
    tokenizer_.Tick(now);
    Deliver();
}

void TerminalInput::Finish() {
    tokenizer_.Finish();
    Deliver();
}

void TerminalInput::Deliver() {
    while (tokenizer_.HasSequence()) {
        const Sequence sequence = tokenizer_.Pop();
        if (!answers_.Take(sequence)) {
            decoder_.Take(sequence);
        }
    }
}

} // namespace terminal
