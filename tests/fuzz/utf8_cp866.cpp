// The UTF-8 decoder and the code page 866 table on any bytes, against glibc's iconv: a text
// iconv takes as UTF-8 decodes to the same characters with no rejection, and one it refuses
// gives at least one rejection. Each character is a Unicode scalar value, and the code page's
// byte for it maps back to it.
#include "platform/cp866.h"
#include "platform/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <iconv.h>

namespace {

// The characters of a text, or false when iconv refuses it as UTF-8.
bool IconvDecode(const std::uint8_t *Data, std::size_t Size, std::vector<char32_t> &Out) {
    iconv_t Cd = iconv_open("UTF-32LE", "UTF-8");
    if (Cd == reinterpret_cast<iconv_t>(-1)) {
        std::abort();
    }
    std::vector<char> Buffer(Size * 4 + 4);
    char *In = const_cast<char *>(reinterpret_cast<const char *>(Data));
    std::size_t InLeft = Size;
    char *To = Buffer.data();
    std::size_t ToLeft = Buffer.size();
    const bool Ok = iconv(Cd, &In, &InLeft, &To, &ToLeft) != static_cast<std::size_t>(-1);
    iconv_close(Cd);
    const std::size_t Produced = (Buffer.size() - ToLeft) / 4;
    for (std::size_t I = 0; I < Produced; ++I) {
        const auto *P = reinterpret_cast<const unsigned char *>(Buffer.data() + I * 4);
        Out.push_back(static_cast<char32_t>(P[0] | (P[1] << 8) | (P[2] << 16) |
                                            (static_cast<std::uint32_t>(P[3]) << 24)));
    }
    return Ok && InLeft == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    std::vector<char32_t> Ours;
    std::size_t Rejected = 0;
    utf8::Decode(std::string_view(reinterpret_cast<const char *>(Data), Size), [&](char32_t C) {
        Ours.push_back(C);
        if (C == utf8::Replacement) {
            ++Rejected;
        }
    });
    for (const char32_t C : Ours) {
        if (C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
            std::abort();
        }
        const unsigned char Byte = Cp866FromUnicode(C);
        if (Byte >= 0x80 && Cp866Upper[Byte - 0x80] != C) {
            std::abort();
        }
        if (C < 0x80 && Byte != C) {
            std::abort();
        }
    }
    std::vector<char32_t> Theirs;
    const bool Valid = IconvDecode(Data, Size, Theirs);
    if (Valid) {
        // A text that holds U+FFFD itself is still valid; then the two agree character for
        // character.
        if (Ours != Theirs) {
            std::abort();
        }
    } else if (Rejected == 0) {
        std::abort();
    }
    // The incremental form gives the same.
    utf8::Decoder D;
    std::size_t Index = 0;
    for (std::size_t I = 0; I < Size; ++I) {
        const utf8::Step Result = D.Feed(Data[I]);
        for (int R = 0; R < Result.Rejected; ++R) {
            if (Index >= Ours.size() || Ours[Index++] != utf8::Replacement) {
                std::abort();
            }
        }
        if (Result.Complete && (Index >= Ours.size() || Ours[Index++] != Result.Code)) {
            std::abort();
        }
    }
    if (D.Finish() && (Index >= Ours.size() || Ours[Index++] != utf8::Replacement)) {
        std::abort();
    }
    if (Index != Ours.size()) {
        std::abort();
    }
    return 0;
}
