// Codes packed into bytes from the low end of each byte, the first code in the lowest bits of
// the first byte, as deflate packs its codes and a GIF its LZW codes: up to 32 bits a code,
// gathered in a word and written four bytes at a time, into memory its user has made room in
// (four bytes more than the codes fill).
#pragma once

#include <cstdint>

namespace lowbits {

class Writer {
  public:
    explicit Writer(std::uint8_t *Out) : Out_(Out) {}

    void Put(std::uint32_t Bits, int Count) {
        Held_ |= static_cast<std::uint64_t>(Bits) << Have_;
        Have_ += Count;
        if (Have_ >= 32) {
            for (int I = 0; I < 4; ++I) {
                Out_[I] = static_cast<std::uint8_t>(Held_ >> (8 * I));
            }
            Out_ += 4;
            Held_ >>= 32;
            Have_ -= 32;
        }
    }
    // The last bits, the last byte filled with zeros.
    void Finish() {
        for (; Have_ > 0; Have_ -= 8, Held_ >>= 8) {
            *Out_++ = static_cast<std::uint8_t>(Held_);
        }
        Have_ = 0;
    }

    // Where the next whole bytes go, and the same place in memory the bytes so far were moved
    // to (a buffer that grew).
    std::uint8_t *At() const {
        return Out_;
    }
    void MoveTo(std::uint8_t *At) {
        Out_ = At;
    }

  private:
    std::uint8_t *Out_;
    // Fewer than 32 bits wait here between codes.
    std::uint64_t Held_ = 0;
    int Have_ = 0;
};

} // namespace lowbits
