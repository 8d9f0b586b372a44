#include "input.h"

namespace terminal {

void TerminalInput::Feed(const std::uint8_t *Data, std::size_t Size, Millis Now) {
    for (std::size_t I = 0; I < Size; ++I) {
        tokenizer_.Feed(Data[I], Now);
    }
    Deliver();
}

void TerminalInput::Tick(Millis Now) {
    tokenizer_.Tick(Now);
    Deliver();
}

void TerminalInput::Finish() {
    tokenizer_.Finish();
    Deliver();
}

void TerminalInput::Deliver() {
    while (tokenizer_.HasSequence()) {
        const Sequence Sequence = tokenizer_.Pop();
        if (!answers_.Take(Sequence)) {
            decoder_.Take(Sequence);
        }
    }
}

} // namespace terminal
