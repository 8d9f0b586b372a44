// Turning the sequences a terminal sends (sequences.h) into keys as the PC keyboard delivered
// them: a character, or a zero followed by a scan code (platform/keys.h). Sequences that are
// no key (answers, mouse reports, strings) give nothing.
#pragma once

#include "sequences.h"

#include <cstdint>
#include <deque>

namespace terminal {

class KeyDecoder {
  public:
    // utf8: the terminal sends UTF-8; a Cyrillic letter then arrives as its code page 866 byte,
    // and other characters beyond ASCII are dropped. Otherwise a byte beyond ASCII is passed
    // on as it is.
    explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

    void Take(const Sequence &sequence);

    bool HasKey() const {
        return !keys_.empty();
    }
    // The next key byte; only when HasKey().
    std::uint8_t PopKey();

  private:
    void TakeCharacter(char32_t code, bool alt);
    void TakeCsi(const Sequence &sequence);
    void TakeSs3(const Sequence &sequence);
    void Emit(std::uint8_t byte);
    void EmitExtended(std::uint8_t code);

    bool utf8_;
    std::deque<std::uint8_t> keys_;
};

} // namespace terminal
