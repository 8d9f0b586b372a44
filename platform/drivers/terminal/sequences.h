// Splitting what a terminal sends into its sequences: characters, Esc, control sequences (CSI,
// SS3) and control strings (APC, DCS, OSC, PM, SOS), in their 7-bit form (Esc [) and their
// 8-bit form (the C1 byte 0x9B, as a terminal sends after S8C1T). This is the one place that
// knows how the input is framed; the answer reader (answers.h) and the key decoder (keymap.h)
// each take the sequences that are theirs.
//
// Where the terminal sends UTF-8, the bytes 0x80..0x9F are part of its text (the Cyrillic
// letters of a Russian layout have them as their second byte), and only one that belongs to
// no valid UTF-8 sequence, or the character U+0080..U+009F itself, is a C1 control. Elsewhere
// 0x80..0x9F are C1 controls and 0xA0..0xFF are characters of the locale.
//
// A pure step: it is told the time each byte arrived and when the time it asked to wait for
// has come (Tick), and knows no clock of its own.
#pragma once

#include "platform/utf8.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace terminal {

using Millis = std::chrono::milliseconds;

// How long an Esc, or a sequence begun with it, waits for its next byte before it counts as
// the Esc key (or is cut off).
constexpr int EscDelayMs = 35;
// How long a control string may take to arrive: a terminal sends each answer at once, so one
// that is still open this long after it began was cut off, and what follows is read afresh.
constexpr int StringLimitMs = 100;
// No answer and no key has more parameter bytes, or a longer string body, than are kept; the
// rest of a longer one is passed over up to its end, never read as keys.
constexpr std::size_t MaxSequenceText = 256;

enum class SequenceKind {
    // One character: a control byte, an ASCII character, a whole UTF-8 character, or (where
    // the terminal does not send UTF-8) a byte of the locale's character set.
    Character,
    // Esc with nothing after it within the delay.
    Esc,
    // A control sequence: Esc [ or CSI, parameter and intermediate bytes, a final byte. The
    // Linux console's function keys, Esc [ [ A, are one with the text "[".
    Csi,
    // Esc O or SS3, parameter bytes, a final byte: F1..F4 and the keypad.
    Ss3,
    // A control string up to its terminator, or up to where it was cut off.
    String,
};

struct Sequence {
    SequenceKind Kind = SequenceKind::Character;
    // An Esc came first (Alt with the key: Esc n, Esc Esc [ A).
    bool Alt = false;
    // Character: the character. Csi, Ss3: the final byte. String: its introducer as the
    // 7-bit form names it: '_' APC, 'P' DCS, ']' OSC, '^' PM, 'X' SOS.
    char32_t Code = 0;
    // Csi, Ss3: the parameter and intermediate bytes. String: the body (UTF-8 where the
    // terminal sends it). The first MaxSequenceText bytes.
    std::string Text;
    // More came than was kept.
    bool TooLong = false;
    // String: it ended with its terminator (ST, or BEL for OSC), not cut off by an Esc, a
    // control byte, another C1 control or the time limit.
    bool Terminated = false;
};

// The numbers of a parameter text, separated by ';'; other bytes (the private marker '?', the
// intermediates) are passed over, an empty number is 0, and a number stops growing at
// MaxParameter. "" gives {0}.
constexpr long MaxParameter = 1000000;
std::vector<long> ParameterNumbers(const std::string &Text);

class Tokenizer {
  public:
    // utf8: the terminal sends UTF-8 (the locale's character set is UTF-8).
    explicit Tokenizer(bool Utf8) : Utf8_(Utf8) {}

    // A byte that arrived at now (on any steady clock, the same for every call).
    void Feed(std::uint8_t Byte, Millis Now);
    // Nothing more arrived until now: what waited long enough ends as it stands.
    void Tick(Millis Now);
    // No more bytes come: everything waiting ends as it stands (an Esc is the Esc key).
    void Finish();

    // When Tick has something to do; nullopt while nothing is waiting.
    std::optional<Millis> Deadline() const;
    // What waits may still become a key: an Esc, a sequence begun, a character begun. A
    // control string never does (unless an Esc came at its end).
    bool KeyMayFollow() const;

    bool HasSequence() const {
        return !Out_.empty();
    }
    // The next finished sequence; only when HasSequence().
    Sequence Pop();

  private:
    enum class State { Ground, Escape, Csi, CsiLinux, Ss3, ApcStart, String };

    // What one byte or character of input is, after UTF-8 decoding.
    enum class UnitKind { Character, C1, Broken };
    struct Unit {
        UnitKind Kind;
        char32_t Code;
    };

    void Take(const Unit &Unit);
    void Ground(const Unit &Unit);
    void AfterEsc(const Unit &Unit);
    void InSequence(const Unit &Unit);
    void InString(const Unit &Unit);
    void StartC1(char32_t Code, bool Alt);
    void StartString(char32_t Introducer, bool Alt);
    void Append(char32_t Code);
    void Emit(Sequence Sequence);
    void EmitCharacter(char32_t Code, bool Alt);
    void EmitString(bool Terminated);
    void ExpireSequence();
    void Reset();

    bool Utf8_;
    utf8::Decoder TextDecoder_;
    State State_ = State::Ground;
    bool Alt_ = false;       // an Esc came before the sequence begun
    bool EightBit_ = false;  // the sequence began with a C1 byte, not Esc
    bool StringEsc_ = false; // an Esc came inside the string: its terminator, or a cut
    Sequence Current_;
    Millis Last_{0};        // when the last byte arrived
    Millis StringStart_{0}; // when the open string began
    std::deque<Sequence> Out_;
};

} // namespace terminal
