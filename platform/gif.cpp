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
    explicit CodeWriter(Bytes &To) : Out_(To) {}

    void Put(unsigned Code, int Size) {
        Pending_ |= Code << PendingBits_;
        PendingBits_ += Size;
        while (PendingBits_ >= 8) {
            PutByte(static_cast<std::uint8_t>(Pending_ & 0xFF));
            Pending_ >>= 8;
            PendingBits_ -= 8;
        }
    }

    // The last bits, padded with zeros to a whole byte, the last sub-block, and the empty one
    // that ends the image's data.
    void Finish() {
        if (PendingBits_ > 0) {
            PutByte(static_cast<std::uint8_t>(Pending_ & 0xFF));
            Pending_ = 0;
            PendingBits_ = 0;
        }
        Flush();
        Out_.push_back(0);
    }

  private:
    void PutByte(std::uint8_t Byte) {
        Block_[Filled_++] = Byte;
        if (Filled_ == Block_.size()) {
            Flush();
        }
    }

    void Flush() {
        if (Filled_ == 0) {
            return;
        }
        Out_.push_back(static_cast<std::uint8_t>(Filled_));
        Out_.insert(Out_.end(), Block_.begin(),
                    Block_.begin() + static_cast<std::ptrdiff_t>(Filled_));
        Filled_ = 0;
    }

    Bytes &Out_;
    // Fewer than 8 bits wait here between codes, so a 12-bit code still fits in 32.
    std::uint32_t Pending_ = 0;
    int PendingBits_ = 0;
    std::array<std::uint8_t, 255> Block_{};
    std::size_t Filled_ = 0;
};

// The place of the first byte that is not 0 in the eight bytes of a word read from memory.
int FirstByteSet(std::uint64_t Word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_clzll(Word) / 8;
#else
    return __builtin_ctzll(Word) / 8;
#endif
}

// How many of the Most bytes from From on (at least one) are the first, eight at a time: the
// first that differs is found in a word, not byte by byte.
int RunAt(const std::uint8_t *From, int Most) {
    const std::uint64_t Eight = 0x0101010101010101U * From[0];
    int Same = 0;
    std::uint64_t Word = 0;
    // A picture is mostly long runs of black: 32 bytes are passed over at a time, with one
    // test, until a word of them differs.
    while (Most - Same >= 32) {
        std::uint64_t Words[4];
        std::memcpy(Words, From + Same, sizeof Words);
        if (((Words[0] ^ Eight) | (Words[1] ^ Eight) | (Words[2] ^ Eight) | (Words[3] ^ Eight)) !=
            0) {
            break;
        }
        Same += 32;
    }
    while (Most - Same >= 8) {
        std::memcpy(&Word, From + Same, sizeof Word);
        if (Word != Eight) {
            return Same + FirstByteSet(Word ^ Eight);
        }
        Same += 8;
    }
    // The bytes past the last are made to differ, as none past it may be read.
    Word = ~Eight;
    std::memcpy(&Word, From + Same, static_cast<std::size_t>(Most - Same));
    return Same + FirstByteSet(Word ^ Eight);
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

Encoder::Encoder(int Count) : Depth_(DepthFor(Count)), MinCodeSize_(std::max(2, Depth_)) {}

void Encoder::Restart(unsigned Clear) {
    // Only the one-pixel strings' rows are emptied: every other row is emptied as its string
    // is made, so what an earlier frame left is never read.
    std::fill_n(Next_.begin(), static_cast<std::size_t>(Clear) << MinCodeSize_, 0);
    ChainsUsed_ = 0;
    for (unsigned Value = 0; Value < Clear; ++Value) {
        StartChain(Value);
    }
}

void Encoder::StartChain(unsigned Code) {
    Links_[Code] = {static_cast<std::uint16_t>(Code), 0};
    Heads_[Code] = {static_cast<std::uint16_t>(ChainsUsed_), 1, 2};
    Chains_[ChainsUsed_] = static_cast<std::uint16_t>(Code);
    ChainsUsed_ += 2;
}

void Encoder::Make(unsigned Prefix, unsigned Pixel, unsigned Free, bool SameValue) {
    Next_[(static_cast<std::size_t>(Prefix) << MinCodeSize_) | Pixel] =
        static_cast<std::uint16_t>(Free);
    std::fill_n(Next_.begin() + (static_cast<std::ptrdiff_t>(Free) << MinCodeSize_),
                1U << MinCodeSize_, 0);
    if (!SameValue) {
        StartChain(Free);
        return;
    }
    const Link Before = Links_[Prefix];
    Chain &Run = Heads_[Before.Head];
    if (Run.Length == Run.Capacity) {
        std::copy_n(Chains_.begin() + Run.Start, Run.Length, Chains_.begin() + ChainsUsed_);
        Run.Start = static_cast<std::uint16_t>(ChainsUsed_);
        Run.Capacity = static_cast<std::uint16_t>(Run.Capacity * 2);
        ChainsUsed_ += Run.Capacity;
    }
    Links_[Free] = {Before.Head, Run.Length};
    Chains_[static_cast<std::size_t>(Run.Start) + Run.Length] = static_cast<std::uint16_t>(Free);
    ++Run.Length;
}

// The codes of one image: a string of pixels is followed along the table as long as the table
// has it, and written where it ends.
class Encoder::Coding {
  public:
    Coding(Encoder &Tables, Bytes &Out)
        : Tables_(Tables), Writer_(Out), Clear_(1U << Tables.MinCodeSize_), End_(Clear_ + 1),
          First_(Clear_ + 2), Mask_((1U << Tables.Depth_) - 1), CodeSize_(Tables.MinCodeSize_ + 1),
          Free_(First_) {
        Tables_.Restart(Clear_);
        Writer_.Put(Clear_, CodeSize_);
    }

    // The first pixel, with which the first string starts.
    void Start(std::uint8_t Pixel) {
        Prefix_ = Pixel & Mask_;
        Last_ = Prefix_;
    }

    // The pixels of a row from From on. A run of one value at a time: its first pixel looked
    // up as any other where the string so far ends with another value, the rest followed along
    // the chain of that value, as far as the chain goes, at once.
    void Row(const std::uint8_t *Pixels, int Width, int From) {
        const int Shift = Tables_.MinCodeSize_;
        for (int X = From; X < Width;) {
            const unsigned Pixel = Pixels[X] & Mask_;
            int Left = RunAt(Pixels + X, Width - X);
            X += Left;
            if (Pixel != Last_) {
                --Left;
                const unsigned Longer =
                    Tables_.Next_[(static_cast<std::size_t>(Prefix_) << Shift) | Pixel];
                if (Longer != 0) {
                    Prefix_ = Longer;
                } else {
                    Miss(Pixel, false);
                    Prefix_ = Pixel;
                }
                Last_ = Pixel;
            }
            while (Left > 0) {
                const Link At = Tables_.Links_[Prefix_];
                const Chain &Run = Tables_.Heads_[At.Head];
                const int Step = std::min(Left, Run.Length - 1 - At.Depth);
                Prefix_ = Tables_.Chains_[static_cast<std::size_t>(Run.Start) + At.Depth + Step];
                Left -= Step;
                // Past the chain's end: the string so far is the last of its chain.
                if (Left > 0) {
                    Miss(Pixel, true);
                    Prefix_ = Pixel;
                    --Left;
                }
            }
        }
    }

    // The last string, and the end code.
    void Finish() {
        Writer_.Put(Prefix_, CodeSize_);
        // Reading that last code the decoder makes one more string, and may widen the end code.
        if (Free_ == 1U << CodeSize_) {
            ++CodeSize_;
        }
        Writer_.Put(End_, CodeSize_);
        Writer_.Finish();
    }

  private:
    // The string Prefix is followed by Pixel, which is not in the table: Prefix is written, and
    // the new string's code made; the next string starts at Pixel.
    void Miss(unsigned Pixel, bool SameValue) {
        Writer_.Put(Prefix_, CodeSize_);
        Tables_.Make(Prefix_, Pixel, Free_, SameValue);
        // The next code written may be this new one: once it no longer fits, codes are
        // written a bit wider, as the decoder, which makes this string only on reading the
        // next code, then reads them.
        if (Free_ == 1U << CodeSize_) {
            ++CodeSize_;
        }
        ++Free_;
        if (Free_ == CodeLimit) {
            Writer_.Put(Clear_, CodeSize_);
            Tables_.Restart(Clear_);
            CodeSize_ = Tables_.MinCodeSize_ + 1;
            Free_ = First_;
        }
    }

    Encoder &Tables_;
    CodeWriter Writer_;
    // The codes below Clear are the one-pixel strings; the first string made is First.
    const unsigned Clear_;
    const unsigned End_;
    const unsigned First_;
    const unsigned Mask_;
    int CodeSize_;
    unsigned Free_;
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
    Coding Codes(*this, Out);
    Codes.Start(Pixels[0]);
    for (int Y = 0; Y < Box.Height; ++Y) {
        Codes.Row(Pixels + static_cast<std::size_t>(Y) * Stride, Box.Width, Y == 0 ? 1 : 0);
    }
    Codes.Finish();
}

} // namespace gif
