#include "platform/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace gif {

namespace {

// LZW codes in a GIF are at most 12 bits, so its table holds at most 4096 strings.
constexpr int MaxCodeSize = 12;
constexpr unsigned CodeLimit = 1U << MaxCodeSize;

constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;

void PutWord(Bytes &Out, int Value) {
    Out.push_back(static_cast<std::uint8_t>(Value & 0xFF));
    Out.push_back(static_cast<std::uint8_t>((Value >> 8) & 0xFF));
}

// Bits a pixel for a colour table of TableSize(Count) entries.
int DepthFor(int Count) {
    int Depth = 1;
    while ((1 << Depth) < TableSize(Count)) {
        ++Depth;
    }
    return Depth;
}

// Packs codes into bytes, the first code in the lowest bits of the first byte, and the bytes
// into sub-blocks, each a byte that counts at most 255 bytes and those bytes.
class CodeWriter {
  public:
    explicit CodeWriter(Bytes &To) : Out(To) {}

    void Put(unsigned Code, int Size) {
        Pending |= Code << PendingBits;
        PendingBits += Size;
        while (PendingBits >= 8) {
            PutByte(static_cast<std::uint8_t>(Pending & 0xFF));
            Pending >>= 8;
            PendingBits -= 8;
        }
    }

    // The last bits, padded with zeros to a whole byte, the last sub-block, and the empty one
    // that ends the image's data.
    void Finish() {
        if (PendingBits > 0) {
            PutByte(static_cast<std::uint8_t>(Pending & 0xFF));
            Pending = 0;
            PendingBits = 0;
        }
        Flush();
        Out.push_back(0);
    }

  private:
    void PutByte(std::uint8_t Byte) {
        Block[Filled++] = Byte;
        if (Filled == Block.size()) {
            Flush();
        }
    }

    void Flush() {
        if (Filled == 0) {
            return;
        }
        Out.push_back(static_cast<std::uint8_t>(Filled));
        Out.insert(Out.end(), Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(Filled));
        Filled = 0;
    }

    Bytes &Out;
    // Fewer than 8 bits wait here between codes, so a 12-bit code still fits in 32.
    std::uint32_t Pending = 0;
    int PendingBits = 0;
    std::array<std::uint8_t, 255> Block{};
    std::size_t Filled = 0;
};

// How many of the Most bytes from From on are Value, eight at a time where they can be.
int SameAhead(const std::uint8_t *From, int Most, std::uint8_t Value) {
    const std::uint64_t Eight = 0x0101010101010101U * Value;
    int Same = 0;
    while (Same + 8 <= Most) {
        std::uint64_t Word = 0;
        std::memcpy(&Word, From + Same, sizeof Word);
        if (Word != Eight) {
            break;
        }
        Same += 8;
    }
    while (Same < Most && From[Same] == Value) {
        ++Same;
    }
    return Same;
}

} // namespace

int TableSize(int Count) {
    int Size = 2;
    while (Size < Count && Size < 256) {
        Size *= 2;
    }
    return Size;
}

void PutScreen(Bytes &Out, int Width, int Height, const Colour *Colours, int Count) {
    static constexpr std::uint8_t Signature[] = {'G', 'I', 'F', '8', '9', 'a'};
    Out.insert(Out.end(), std::begin(Signature), std::end(Signature));
    PutWord(Out, Width);
    PutWord(Out, Height);
    // A global colour table follows, unsorted, of 8-bit primaries, 2 to the power of the low
    // three bits plus one entries; the background is colour 0; no aspect ratio is given.
    const int Depth = DepthFor(Count);
    Out.push_back(static_cast<std::uint8_t>(0x80 | 0x70 | (Depth - 1)));
    Out.push_back(0);
    Out.push_back(0);
    const int Size = TableSize(Count);
    for (int I = 0; I < Size; ++I) {
        const Colour C = I < Count ? Colours[I] : Colour{};
        Out.insert(Out.end(), {C.Red, C.Green, C.Blue});
    }
}

void PutLoopForever(Bytes &Out) {
    // An application extension: its 11 bytes of name, then one sub-block of 3, the first 1 for
    // the loop and then the number of times through it, 0 for ever.
    static constexpr char Name[] = "NETSCAPE2.0";
    Out.insert(Out.end(), {ExtensionIntroducer, 0xFF, 11});
    Out.insert(Out.end(), std::begin(Name), std::end(Name) - 1);
    Out.insert(Out.end(), {3, 1, 0, 0, 0});
}

void PutControl(Bytes &Out, Disposal Leave, int Delay) {
    const int Clamped = std::clamp(Delay, 0, 0xFFFF);
    // Label, block size, the disposal in bits 2 to 4 (no user input, no transparent colour),
    // the delay, a transparent index that is not used, the empty sub-block that ends it.
    Out.insert(Out.end(), {ExtensionIntroducer, 0xF9, 4,
                           static_cast<std::uint8_t>(static_cast<unsigned>(Leave) << 2),
                           static_cast<std::uint8_t>(Clamped & 0xFF),
                           static_cast<std::uint8_t>(Clamped >> 8), 0, 0});
}

Encoder::Encoder(int Count) : Depth(DepthFor(Count)), MinCodeSize(std::max(2, Depth)) {}

void Encoder::PutImage(Bytes &Out, const Rectangle &Box, const std::uint8_t *Pixels,
                       std::size_t Stride) {
    Out.push_back(ImageSeparator);
    PutWord(Out, Box.Left);
    PutWord(Out, Box.Top);
    PutWord(Out, Box.Width);
    PutWord(Out, Box.Height);
    Out.push_back(0);
    Out.push_back(static_cast<std::uint8_t>(MinCodeSize));

    // The codes below Clear are the one-pixel strings; the first string made is First.
    const unsigned Clear = 1U << MinCodeSize;
    const unsigned End = Clear + 1;
    const unsigned First = Clear + 2;
    const unsigned Mask = (1U << Depth) - 1;
    // A code's row in Next is Clear entries wide, one for each value a pixel can have.
    const int Shift = MinCodeSize;
    if (Next.empty()) {
        Next.assign(static_cast<std::size_t>(CodeLimit) << Shift, 0);
        Runs.assign(static_cast<std::size_t>(Clear) * CodeLimit, 0);
        LongestRun.assign(Clear, 1);
    }
    std::uint16_t *const Table = Next.data();
    // Only the one-pixel strings' rows are emptied when the table starts again: every other
    // row is emptied as its string is made, so what an earlier frame left is never read.
    const auto Restart = [&] {
        std::fill_n(Table, static_cast<std::size_t>(Clear) << Shift, 0);
        for (unsigned Value = 0; Value < Clear; ++Value) {
            Runs[Value * CodeLimit + 1] = static_cast<std::uint16_t>(Value);
            LongestRun[Value] = 1;
        }
    };

    CodeWriter Writer(Out);
    int CodeSize = MinCodeSize + 1;
    unsigned Free = First;
    Restart();
    Writer.Put(Clear, CodeSize);
    unsigned Prefix = Pixels[0] & Mask;
    for (int Y = 0; Y < Box.Height; ++Y) {
        const std::uint8_t *Row = Pixels + static_cast<std::size_t>(Y) * Stride;
        int X = Y == 0 ? 1 : 0;
        while (X < Box.Width) {
            const unsigned Pixel = Row[X] & Mask;
            std::uint16_t &Longer = Table[(static_cast<std::size_t>(Prefix) << Shift) | Pixel];
            ++X;
            if (Longer != 0) {
                Prefix = Longer;
                continue;
            }
            Writer.Put(Prefix, CodeSize);
            Longer = static_cast<std::uint16_t>(Free);
            std::fill_n(Table + (static_cast<std::size_t>(Free) << Shift), Clear, 0);
            std::uint16_t *const RunsOf = &Runs[Pixel * CodeLimit];
            if (Prefix == RunsOf[LongestRun[Pixel]]) {
                RunsOf[++LongestRun[Pixel]] = static_cast<std::uint16_t>(Free);
            }
            // The next code written may be this new one: once it no longer fits, codes are
            // written a bit wider, as the decoder, which makes this string only on reading
            // the next code, then reads them.
            if (Free == 1U << CodeSize) {
                ++CodeSize;
            }
            ++Free;
            if (Free == CodeLimit) {
                Writer.Put(Clear, CodeSize);
                Restart();
                CodeSize = MinCodeSize + 1;
                Free = First;
            }
            // A string starts at this pixel. Where the same pixel follows, the strings it
            // would be followed through are the runs of it: the longest run in the table
            // that the row holds is taken at once, with no look-up a pixel.
            Prefix = Pixel;
            const int Most = std::min(LongestRun[Pixel] - 1, Box.Width - X);
            if (Most > 0 && Row[X] == Row[X - 1]) {
                const int Same = SameAhead(Row + X, Most, Row[X - 1]);
                Prefix = RunsOf[1 + Same];
                X += Same;
            }
        }
    }
    Writer.Put(Prefix, CodeSize);
    // Reading that last code the decoder makes one more string, and may widen the end code.
    if (Free == 1U << CodeSize) {
        ++CodeSize;
    }
    Writer.Put(End, CodeSize);
    Writer.Finish();
}

} // namespace gif
