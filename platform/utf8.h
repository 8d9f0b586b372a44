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
#include <string_view>

namespace utf8 {

// What whole-text decoding gives for each rejected sequence.
constexpr char32_t Replacement = 0xFFFD;

// What one byte did.
struct Step {
    // Sequences rejected by this byte: a broken one before it, and the byte itself when it
    // starts none (0, 1 or 2). Rejections come before the character.
    int rejected = 0;
    bool complete = false; // code holds a whole character
    char32_t code = 0;
};

// The incremental form: one byte at a time, as a keyboard delivers them.
class Decoder {
  public:
    constexpr Step Feed(std::uint8_t byte) {
        Step step;
        if (needed_ > 0) {
            if (byte >= lower_ && byte <= upper_) {
                code_ = (code_ << 6) | (byte & 0x3Fu);
                lower_ = 0x80;
                upper_ = 0xBF;
                if (--needed_ == 0) {
                    step.complete = true;
                    step.code = code_;
                    code_ = 0;
                }
                return step;
            }
            // The sequence is broken; the byte is read again on its own.
            Reset();
            step.rejected = 1;
        }
        Start(byte, step);
        return step;
    }

    // A sequence is begun and waits for its remaining bytes.
    constexpr bool Pending() const {
        return needed_ > 0;
    }

    // No more bytes come: true when a sequence was cut short, which is a rejection.
    constexpr bool Finish() {
        const bool cut = Pending();
        Reset();
        return cut;
    }

  private:
    constexpr void Start(std::uint8_t byte, Step &step) {
        if (byte < 0x80) {
            step.complete = true;
            step.code = byte;
            return;
        }
        // The second byte's range is narrowed where the lead alone cannot tell an overlong
        // form, a surrogate or a value beyond U+10FFFF.
        if (byte >= 0xC2 && byte <= 0xDF) {
            needed_ = 1;
            code_ = byte & 0x1Fu;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            needed_ = 2;
            code_ = byte & 0x0Fu;
            lower_ = byte == 0xE0 ? 0xA0 : 0x80;
            upper_ = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            needed_ = 3;
            code_ = byte & 0x07u;
            lower_ = byte == 0xF0 ? 0x90 : 0x80;
            upper_ = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            step.rejected += 1;
        }
    }

    constexpr void Reset() {
        needed_ = 0;
        code_ = 0;
        lower_ = 0x80;
        upper_ = 0xBF;
    }

    int needed_ = 0;
    char32_t code_ = 0;
    std::uint8_t lower_ = 0x80;
    std::uint8_t upper_ = 0xBF;
};

// The whole-text form: calls sink(code) for each character in order, and sink(Replacement)
// for each rejected sequence, a cut-off one at the end included.
template <typename Sink> constexpr void Decode(std::string_view text, Sink &&sink) {
    Decoder decoder;
    for (const char c : text) {
        const Step step = decoder.Feed(static_cast<std::uint8_t>(c));
        for (int i = 0; i < step.rejected; ++i) {
            sink(Replacement);
        }
        if (step.complete) {
            sink(step.code);
        }
    }
    if (decoder.Finish()) {
        sink(Replacement);
    }
}

} // namespace utf8
