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
    explicit KeyDecoder(bool Utf8) : Utf8_(Utf8) {}

    void Take(const Sequence &Sequence);

    bool HasKey() const {
        return !Keys_.empty();
    }
    // The next key byte; only when HasKey().
    std::uint8_t PopKey();

  private:
    void TakeCharacter(char32_t Code, bool Alt);
    void TakeCsi(const Sequence &Sequence);
    void TakeSs3(const Sequence &Sequence);
    void Emit(std::uint8_t Byte);
    void EmitExtended(std::uint8_t Code);

    bool Utf8_;
    std::deque<std::uint8_t> Keys_;
};

} // namespace terminal
