/*
 * Feed, Tick and Finish each drive the tokenizer, then drain its finished sequences, so none waits
 * for a later call.
 */
#include "input.h"

namespace terminal {

void TerminalInput::Feed(const std::uint8_t *Data, std::size_t Size, Millis Now) {
    for (std::size_t I = 0; I < Size; ++I) {
        Tokenizer_.Feed(Data[I], Now);
    }
    Deliver();
}

void TerminalInput::Tick(Millis Now) {
    Tokenizer_.Tick(Now);
    Deliver();
}

void TerminalInput::Finish() {
    Tokenizer_.Finish();
    Deliver();
}

void TerminalInput::Deliver() {
    while (Tokenizer_.HasSequence()) {
        const Sequence Sequence = Tokenizer_.Pop();
        // The answer reader is asked first; the decoder gets what it refuses.
        if (!Answers_.Take(Sequence)) {
            Decoder_.Take(Sequence);
        }
    }
}

} // namespace terminal
