#include "tests/support/gif_lzw.h"

#include <algorithm>
#include <unordered_map>

namespace testsupport {

namespace {

int BitLength(unsigned Value) {
    int Bits = 0;
    while (Value >> Bits != 0) {
        ++Bits;
    }
    return Bits;
}

} // namespace

std::vector<std::uint8_t> PlainLzw(const std::uint8_t *Pixels, int Width, int Height,
                                   std::size_t Stride, int Depth) {
    const int MinCodeSize = std::max(2, Depth);
    const unsigned Clear = 1U << MinCodeSize;
    const unsigned First = Clear + 2;
    const unsigned Limit = 4096;
    std::unordered_map<unsigned, unsigned> Strings;
    unsigned Free = First;
    // Codes written since the table last started.
    unsigned Written = 0;
    std::vector<std::uint8_t> Stream;
    std::uint32_t Bits = 0;
    int Held = 0;
    // The decoder reads a code as wide as the code of the string it is to make next, a code
    // behind the coder: the one it made last, none yet for the first code.
    const auto Put = [&](unsigned Code) {
        const int Size = std::min(12, BitLength(First + (Written == 0 ? 0 : Written - 1)));
        Bits |= Code << Held;
        Held += Size;
        for (; Held >= 8; Held -= 8) {
            Stream.push_back(static_cast<std::uint8_t>(Bits & 0xFF));
            Bits >>= 8;
        }
        ++Written;
    };
    const auto Restart = [&] {
        Put(Clear);
        Strings.clear();
        Free = First;
        Written = 0;
    };
    Restart();
    const unsigned Mask = (1U << Depth) - 1;
    unsigned Prefix = Pixels[0] & Mask;
    for (int I = 1; I < Width * Height; ++I) {
        const unsigned Pixel =
            Pixels[static_cast<std::size_t>(I / Width) * Stride + I % Width] & Mask;
        const unsigned Key = Prefix << 8 | Pixel;
        if (const auto Found = Strings.find(Key); Found != Strings.end()) {
            Prefix = Found->second;
            continue;
        }
        Put(Prefix);
        Strings[Key] = Free++;
        if (Free == Limit) {
            Restart();
        }
        Prefix = Pixel;
    }
    Put(Prefix);
    Put(Clear + 1);
    if (Held > 0) {
        Stream.push_back(static_cast<std::uint8_t>(Bits & 0xFF));
    }
    std::vector<std::uint8_t> Out{static_cast<std::uint8_t>(MinCodeSize)};
    for (std::size_t At = 0; At < Stream.size(); At += 255) {
        const std::size_t Size = std::min<std::size_t>(255, Stream.size() - At);
        Out.push_back(static_cast<std::uint8_t>(Size));
        Out.insert(Out.end(), Stream.begin() + static_cast<std::ptrdiff_t>(At),
                   Stream.begin() + static_cast<std::ptrdiff_t>(At + Size));
    }
    Out.push_back(0);
    return Out;
}

} // namespace testsupport
