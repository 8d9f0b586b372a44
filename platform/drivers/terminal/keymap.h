// Turning the bytes a terminal sends into keys as the PC keyboard delivered them: a character,
// or a zero followed by a scan code (platform/keys.h). Knows nothing of time: the caller says
// when nothing more arrived within EscDelayMs while an unfinished sequence was waiting.
#pragma once

#include "platform/utf8.h"

#include <cstdint>
#include <deque>
#include <string>

namespace terminal {

// How long an Esc waits for the rest of an escape sequence before it counts as the Esc key.
constexpr int EscDelayMs = 35;

class KeyDecoder {
  public:
    // utf8: the terminal sends UTF-8; a Cyrillic letter then arrives as its code page 866 byte,
    // and other characters beyond ASCII, and broken or overlong sequences, are dropped.
    explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

    void Feed(std::uint8_t byte);

    // Nothing more came within the delay: what is waiting is finished as it stands, so a lone
    // Esc becomes the Esc key and a cut-off sequence is dropped.
    void Expire();

    // An unfinished sequence waits for more bytes or for Expire. A terminal's string answer
    // (kitty's graphics answer) is not waited for: it ends with its own terminator, and a
    // control byte or Esc ends it too.
    bool Waiting() const {
        return state_ != State::Ground && state_ != State::Apc;
    }

    bool HasKey() const {
        return !keys_.empty();
    }
    // The next key byte; only when HasKey().
    std::uint8_t PopKey();

  private:
    enum class State { Ground, Esc, Csi, Ss3, LinuxF, Utf8, Apc, ApcEsc };

    void Ground(std::uint8_t byte);
    void AfterEsc(std::uint8_t byte);
    void InApc(std::uint8_t byte);
    void FinishCsi(std::uint8_t final_byte);
    void FinishSs3(std::uint8_t final_byte);
    void TextByte(std::uint8_t byte);
    void Emit(std::uint8_t byte);
    void EmitExtended(std::uint8_t code);
    void Reset();

    bool utf8_;
    State state_ = State::Ground;
    bool alt_ = false;      // an Esc prefix (or a second Esc) came before this sequence
    std::string params_;    // parameter and intermediate bytes of a CSI or SS3 sequence
    bool too_long_ = false; // the sequence outgrew any key's and is dropped at its end
    utf8::Decoder text_;    // a character beyond ASCII, byte by byte
    std::deque<std::uint8_t> keys_;
};

} // namespace terminal
