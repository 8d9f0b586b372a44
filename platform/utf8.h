// The one UTF-8 decoder of the program, for the keyboard drivers and the code page 866 texts.
//
// Only the shortest form of each code point from U+0000 to U+10FFFF, surrogates excluded, is a
// character. Everything else is rejected: a byte that starts no sequence (80..BF on their own,
// C0, C1, F5..FF), an overlong form (C0 B1 for "1", E0 80 9B for Esc), a surrogate (ED A0 80),
// a value above U+10FFFF (F4 90 80 80) and a sequence cut short. A byte that breaks a sequence
// is read afresh after the rejection, so "\xD0" "5" is a rejection and then "5": a broken
// character never takes the byte after it along.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// What whole-text decoding gives for each rejected sequence.
constexpr char32_t Replacement = 0xFFFD;

// What one byte did.
struct Step {
    // Sequences rejected by this byte: a broken one before it, and the byte itself when it
    // starts none (0, 1 or 2). Rejections come before the character.
    int Rejected = 0;
    bool Complete = false; // code holds a whole character
    char32_t Code = 0;
};

// The incremental form: one byte at a time, as a keyboard delivers them.
class Decoder {
  public:
    constexpr Step Feed(std::uint8_t Byte) {
        Step Result;
        if (Needed_ > 0) {
            if (Byte >= Lower_ && Byte <= Upper_) {
                Code_ = (Code_ << 6) | (Byte & 0x3Fu);
                Lower_ = 0x80;
                Upper_ = 0xBF;
                if (--Needed_ == 0) {
                    Result.Complete = true;
                    Result.Code = Code_;
                    Code_ = 0;
                }
                return Result;
            }
            // The sequence is broken; the byte is read again on its own.
            Reset();
            Result.Rejected = 1;
        }
        Start(Byte, Result);
        return Result;
    }

    // A sequence is begun and waits for its remaining bytes.
    constexpr bool Pending() const {
        return Needed_ > 0;
    }

    // No more bytes come: true when a sequence was cut short, which is a rejection.
    constexpr bool Finish() {
        const bool Cut = Pending();
        Reset();
        return Cut;
    }

  private:
    constexpr void Start(std::uint8_t Byte, Step &Into) {
        if (Byte < 0x80) {
            Into.Complete = true;
            Into.Code = Byte;
            return;
        }
        // The second byte's range is narrowed where the lead alone cannot tell an overlong
        // form, a surrogate or a value beyond U+10FFFF.
        if (Byte >= 0xC2 && Byte <= 0xDF) {
            Needed_ = 1;
            Code_ = Byte & 0x1Fu;
        } else if (Byte >= 0xE0 && Byte <= 0xEF) {
            Needed_ = 2;
            Code_ = Byte & 0x0Fu;
            Lower_ = Byte == 0xE0 ? 0xA0 : 0x80;
            Upper_ = Byte == 0xED ? 0x9F : 0xBF;
        } else if (Byte >= 0xF0 && Byte <= 0xF4) {
            Needed_ = 3;
            Code_ = Byte & 0x07u;
            Lower_ = Byte == 0xF0 ? 0x90 : 0x80;
            Upper_ = Byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            Into.Rejected += 1;
        }
    }

    constexpr void Reset() {
        Needed_ = 0;
        Code_ = 0;
        Lower_ = 0x80;
        Upper_ = 0xBF;
    }

    int Needed_ = 0;
    char32_t Code_ = 0;
    std::uint8_t Lower_ = 0x80;
    std::uint8_t Upper_ = 0xBF;
};

// The whole-text form: calls sink(code) for each character in order, and sink(Replacement)
// for each rejected sequence, a cut-off one at the end included.
template <typename Receiver> constexpr void Decode(std::string_view Text, Receiver &&Sink) {
    Decoder Whole;
    for (const char C : Text) {
        const Step Result = Whole.Feed(static_cast<std::uint8_t>(C));
        for (int I = 0; I < Result.Rejected; ++I) {
            Sink(Replacement);
        }
        if (Result.Complete) {
            Sink(Result.Code);
        }
    }
    if (Whole.Finish()) {
        Sink(Replacement);
    }
}

// Appends the shortest form of a code point up to U+10FFFF.
inline void Append(std::string &Text, char32_t Code) {
    if (Code < 0x80) {
        Text += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Text += static_cast<char>(0xC0 | Code >> 6);
        Text += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Text += static_cast<char>(0xE0 | Code >> 12);
        Text += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
        Text += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Text += static_cast<char>(0xF0 | Code >> 18);
        Text += static_cast<char>(0x80 | (Code >> 12 & 0x3F));
        Text += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
        Text += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

} // namespace utf8
