#include "platform/gif.h"

#include "platform/low_bits.h"

#include <algorithm>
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

// Reads eight bytes as a word whose lowest byte is the first of them, on any machine.
std::uint64_t LoadWord(const std::uint8_t *From) {
    std::uint64_t Word = 0;
    std::memcpy(&Word, From, sizeof Word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    Word = __builtin_bswap64(Word);
#endif
    return Word;
}

constexpr std::uint64_t EveryByte = 0x0101010101010101U;
// How many of the Most bytes from From on (at least one) are the first, eight at a time: the
// first that differs is found in a word, not byte by byte.
int RunAt(const std::uint8_t *From, int Most) {
    const std::uint64_t Eight = EveryByte * From[0];
    int Same = 0;
    // A picture is mostly long runs of black: 32 bytes are passed over at a time, with one
    // test, until a word of them differs.
    while (Most - Same >= 32) {
        const std::uint64_t Differ =
            (LoadWord(From + Same) ^ Eight) | (LoadWord(From + Same + 8) ^ Eight) |
            (LoadWord(From + Same + 16) ^ Eight) | (LoadWord(From + Same + 24) ^ Eight);
        if (Differ != 0) {
            break;
        }
        Same += 32;
    }
    while (Most - Same >= 8) {
        if (const std::uint64_t Differ = LoadWord(From + Same) ^ Eight; Differ != 0) {
            return Same + __builtin_ctzll(Differ) / 8;
        }
        Same += 8;
    }
    const int Left = Most - Same;
    if (Left == 0) {
        return Most;
    }
    if (Most < 8) {
        while (Same < Most && From[Same] == From[0]) {
            ++Same;
        }
        return Same;
    }
    // The last Left bytes, read as the end of the last eight, none past them: the bytes past
    // the last are made to differ.
    const std::uint64_t Past = ~std::uint64_t{0} << (8 * Left);
    const std::uint64_t Word = (LoadWord(From + Most - 8) >> (8 * (8 - Left))) | (Past & ~Eight);
    return Same + __builtin_ctzll(Word ^ Eight) / 8;
}

// Packs codes into bytes from the low end (lowbits::Writer), into a buffer of its own that keeps
// its room; the bytes are cut into sub-blocks once the image ends, each a
// byte that counts at most 255 bytes and those bytes.
class CodeWriter {
  public:
    explicit CodeWriter(Bytes &Room)
        : Room_(Room), Bits_(Room.data()), End_(Room.data() + Room.size()) {}

    // Room for Count more bytes at least, taken before codes are put: a code fills at most two
    // bytes, and Put writes four at a time.
    void Reserve(std::size_t Count) {
        if (static_cast<std::size_t>(End_ - Bits_.At()) < Count + sizeof(std::uint32_t)) {
            Grow(Count + sizeof(std::uint32_t));
        }
    }

    void Put(unsigned Code, int Size) {
        Bits_.Put(Code, Size);
    }

    // The last bits, padded with zeros to a whole byte, all the bytes in sub-blocks, and the
    // empty one that ends the image's data.
    void Finish(Bytes &Out) {
        Bits_.Finish();
        const std::uint8_t *From = Room_.data();
        const auto Count = static_cast<std::size_t>(Bits_.At() - From);
        const std::size_t Blocks = (Count + MaxBlock - 1) / MaxBlock;
        const std::size_t Start = Out.size();
        Out.resize(Start + Count + Blocks + 1);
        std::uint8_t *To = Out.data() + Start;
        for (std::size_t Done = 0; Done < Count; Done += MaxBlock) {
            const std::size_t Length = std::min(MaxBlock, Count - Done);
            *To++ = static_cast<std::uint8_t>(Length);
            std::memcpy(To, From + Done, Length);
            To += Length;
        }
        *To = 0;
    }

  private:
    static constexpr std::size_t MaxBlock = 255;

    void Grow(std::size_t Count) {
        const auto Used = static_cast<std::size_t>(Bits_.At() - Room_.data());
        Room_.resize(std::max(2 * Room_.size(), Used + Count));
        Bits_.MoveTo(Room_.data() + Used);
        End_ = Room_.data() + Room_.size();
    }

    Bytes &Room_;
    lowbits::Writer Bits_;
    std::uint8_t *End_;
};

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

Encoder::Encoder(int Count) : Depth_(DepthFor(Count)), MinCodeSize_(std::max(2, Depth_)) {}

// The codes of one image: a string of pixels is followed along the table as long as the table
// has it, and written where it ends. The tables are reached through plain pointers and the
// state kept in the object itself, so that it stays in registers from pixel to pixel.
class Encoder::Coding {
  public:
    explicit Coding(Encoder &Tables)
        : Shift_(Tables.MinCodeSize_), Next_(Tables.Next_.data()), Links_(Tables.Links_.data()),
          Heads_(Tables.Heads_.data()), Chains_(Tables.Chains_.data()), Writer_(Tables.Packed_),
          Clear_(1U << Shift_), End_(Clear_ + 1), First_(Clear_ + 2),
          Mask_((1U << Tables.Depth_) - 1), CodeSize_(Shift_ + 1), Free_(First_) {
        Restart();
        Writer_.Reserve(2);
        Writer_.Put(Clear_, CodeSize_);
    }

    // The first pixel, with which the first string starts.
    void Start(std::uint8_t Pixel) {
        Prefix_ = Pixel & Mask_;
        Last_ = Prefix_;
    }

    // The pixels of a row from From on, a run of one value at a time.
    void Row(const std::uint8_t *Pixels, int Width, int From) {
        // Each pixel writes at most one code and one clear code.
        Writer_.Reserve(3 * static_cast<std::size_t>(Width));
        for (int X = From; X < Width;) {
            const int Length = RunAt(Pixels + X, Width - X);
            Run(Pixels[X] & Mask_, Length);
            X += Length;
        }
    }

    // The last string, and the end code.
    void Finish(Bytes &Out) {
        Writer_.Reserve(4);
        Writer_.Put(Prefix_, CodeSize_);
        // Reading that last code the decoder makes one more string, and may widen the end code.
        if (Free_ == 1U << CodeSize_) {
            ++CodeSize_;
        }
        Writer_.Put(End_, CodeSize_);
        Writer_.Finish(Out);
    }

  private:
    // Length pixels of the value Pixel: the first looked up as any other where the string so
    // far ends with another value, the rest followed along the chain of that value, as far as
    // the chain goes, at once.
    void Run(unsigned Pixel, int Length) {
        int Left = Length;
        if (Pixel != Last_) {
            --Left;
            const unsigned Longer = Next_[(static_cast<std::size_t>(Prefix_) << Shift_) | Pixel];
            if (Longer != 0) {
                Prefix_ = Longer;
            } else {
                Miss(Pixel, false);
                Prefix_ = Pixel;
            }
            Last_ = Pixel;
        }
        while (Left > 0) {
            const Link At = Links_[Prefix_];
            const Chain &Along = Heads_[At.Head];
            const int Step = std::min(Left, Along.Length - 1 - At.Depth);
            Prefix_ = Chains_[static_cast<std::size_t>(Along.Start) + At.Depth + Step];
            Left -= Step;
            // Past the chain's end: the string so far is the last of its chain.
            if (Left > 0) {
                Miss(Pixel, true);
                Prefix_ = Pixel;
                --Left;
            }
        }
    }

    // The string Prefix is followed by Pixel, which is not in the table: Prefix is written, and
    // the new string's code made; the next string starts at Pixel.
    void Miss(unsigned Pixel, bool SameValue) {
        Writer_.Put(Prefix_, CodeSize_);
        Make(Pixel, SameValue);
        // The next code written may be this new one: once it no longer fits, codes are
        // written a bit wider, as the decoder, which makes this string only on reading the
        // next code, then reads them.
        if (Free_ == 1U << CodeSize_) {
            ++CodeSize_;
        }
        ++Free_;
        if (Free_ == CodeLimit) {
            Writer_.Put(Clear_, CodeSize_);
            Restart();
            CodeSize_ = Shift_ + 1;
            Free_ = First_;
        }
    }

    // Makes the code Free for the string Prefix followed by Pixel: the first of a chain of its
    // own, or, where Prefix ends with Pixel (SameValue), the next in Prefix's chain, of which
    // Prefix is then the last.
    void Make(unsigned Pixel, bool SameValue) {
        Next_[(static_cast<std::size_t>(Prefix_) << Shift_) | Pixel] =
            static_cast<std::uint16_t>(Free_);
        EmptyRow(Free_);
        if (!SameValue) {
            StartChain(Free_);
            return;
        }
        const Link Before = Links_[Prefix_];
        Chain &Along = Heads_[Before.Head];
        if (Along.Length == Along.Capacity) {
            std::copy_n(Chains_ + Along.Start, Along.Length, Chains_ + ChainsUsed_);
            Along.Start = static_cast<std::uint16_t>(ChainsUsed_);
            Along.Capacity = static_cast<std::uint16_t>(Along.Capacity * 2);
            ChainsUsed_ += Along.Capacity;
        }
        Links_[Free_] = {Before.Head, Along.Length};
        Chains_[static_cast<std::size_t>(Along.Start) + Along.Length] =
            static_cast<std::uint16_t>(Free_);
        ++Along.Length;
    }

    // No string follows Code's yet. A row of 16, the recorder's, is emptied with a store of a
    // size known here rather than a call.
    void EmptyRow(unsigned Code) {
        std::uint16_t *Row = Next_ + (static_cast<std::size_t>(Code) << Shift_);
        if (Shift_ == 4) {
            std::memset(Row, 0, 16 * sizeof *Row);
        } else {
            std::fill_n(Row, std::size_t{1} << Shift_, 0);
        }
    }

    // The table starts again with only the one-pixel strings. Only their rows are emptied:
    // every other row is emptied as its string is made, so what an earlier frame left is never
    // read.
    void Restart() {
        std::fill_n(Next_, static_cast<std::size_t>(Clear_) << Shift_, 0);
        ChainsUsed_ = 0;
        for (unsigned Value = 0; Value < Clear_; ++Value) {
            StartChain(Value);
        }
    }

    // Starts the chain whose first string is Code's.
    void StartChain(unsigned Code) {
        Links_[Code] = {static_cast<std::uint16_t>(Code), 0};
        Heads_[Code] = {static_cast<std::uint16_t>(ChainsUsed_), 1, 2};
        Chains_[ChainsUsed_] = static_cast<std::uint16_t>(Code);
        ChainsUsed_ += 2;
    }

    const int Shift_;
    std::uint16_t *const Next_;
    Link *const Links_;
    Chain *const Heads_;
    std::uint16_t *const Chains_;
    CodeWriter Writer_;
    // The codes below Clear are the one-pixel strings; the first string made is First.
    const unsigned Clear_;
    const unsigned End_;
    const unsigned First_;
    const unsigned Mask_;
    int CodeSize_;
    unsigned Free_;
    unsigned ChainsUsed_ = 0;
    // The string so far, and the value it ends with.
    unsigned Prefix_ = 0;
    unsigned Last_ = 0;
};

void Encoder::MakeTables() {
    if (!Next_.empty()) {
        return;
    }
    Next_.assign(static_cast<std::size_t>(CodeLimit) << MinCodeSize_, 0);
    Links_.assign(CodeLimit, {});
    Heads_.assign(CodeLimit, {});
    // A chain of N codes has had room for 2, 4, ... up to fewer than 2N, so fewer than 4N in all.
    Chains_.assign(4 * CodeLimit, 0);
}

void Encoder::PutImage(Bytes &Out, const Rectangle &Box, const std::uint8_t *Pixels,
                       std::size_t Stride) {
    Out.push_back(ImageSeparator);
    PutWord(Out, Box.Left);
    PutWord(Out, Box.Top);
    PutWord(Out, Box.Width);
    PutWord(Out, Box.Height);
    Out.push_back(0);
    Out.push_back(static_cast<std::uint8_t>(MinCodeSize_));
    MakeTables();
    Coding Codes(*this);
    Codes.Start(Pixels[0]);
    for (int Y = 0; Y < Box.Height; ++Y) {
        Codes.Row(Pixels + static_cast<std::size_t>(Y) * Stride, Box.Width, Y == 0 ? 1 : 0);
    }
    Codes.Finish(Out);
}

} // namespace gif
