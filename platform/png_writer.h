// Palette PNGs written into memory, for the drivers that store or send pictures: the image
// adapter's frames, the changed rectangle sent to a terminal. Only what such a picture needs:
// 1, 2, 4 or 8 bits a pixel, its palette, no filtering (but Up for a row stored once for
// several, Picture::RowScale, or the same as the one above when asked), no interlace, no other
// chunk. A picture scaled up may be given as its own pixels, each stored once for the pixels
// and rows it stands for, and its palette indices numbered through a map on the way
// (Picture::ColumnScale, Picture::Map). The pixels are deflated by zlib, or by the row coder beside
// it (row_deflate.h) for pictures whose rows are each most like the one above. A driver that
// includes this header links zlib itself (find_package(ZLIB), ZLIB::ZLIB), whose CRC-32 checks the
// chunks either way, and names zlib1g-dev in its packages.txt.
//
//     palettepng::Writer Writer;              // holds zlib's state from one picture to the next
//     std::vector<std::uint8_t> Png;          // reused: a picture allocates nothing new
//     const palettepng::Picture Frame{Pixels, 640, 480, 640, Palette, 16, 4};
//     if (!Writer.Write(Frame, Png, Why)) { ... }
#pragma once

#include "platform/row_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace palettepng {

// Palette indices to write: Width x Height of them from Pixels, row by row from the top-left,
// each row Stride indices after the one before, so that a rectangle of a larger picture is
// written where it lies. Every index is below Colours.
struct Picture {
    const std::uint8_t *Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0;
    // Colours entries of red, green, blue: 1 to 2^Depth of them.
    const std::uint8_t (*Palette)[3] = nullptr;
    int Colours = 0;
    // Bits a pixel: 1, 2, 4 or 8.
    int Depth = 8;
    // Rows stored once for RowScale rows of the picture, as a picture scaled up repeats them:
    // row Y is stored row (Y + RowPhase) / RowScale. A row that repeats the one above goes out
    // filtered Up, all zeros, which deflate matches at once.
    int RowScale = 1;
    int RowPhase = 0;
    // The same across: pixel X of a row is stored pixel (X + ColumnPhase) / ColumnScale, so
    // that a row of a picture scaled up is stored as the picture's own pixels.
    int ColumnScale = 1;
    int ColumnPhase = 0;
    // When given, 16 numbers: each stored pixel is a palette index below 16 (its bits above
    // that left out), written as Map[index], so that the pixels of a picture go out in a
    // palette of the few colours it shows.
    const std::uint8_t *Map = nullptr;
};

namespace detail {

// Count bytes, each of two neighbours of In, masked: the first shifted left by Shift, the
// second beside it. Written into a local block first, so that the compiler needs no check
// that the output overlaps the input.
template <int Shift, unsigned Mask, int Count>
inline void JoinPairs(const std::uint8_t *In, std::uint8_t *Out) {
    std::uint8_t Joined[Count];
    for (int I = 0; I < Count; ++I) {
        const unsigned Byte = (In[2 * I] & Mask) << Shift | (In[2 * I + 1] & Mask);
        Joined[I] = static_cast<std::uint8_t>(Byte);
    }
    std::memcpy(Out, Joined, sizeof Joined);
}

// Packs a row of indices into bytes of Depth bits a pixel, the leftmost pixel in the high
// bits and the unused bits of the last byte zero. The row goes in blocks of a fixed size, which
// the compiler turns into vector instructions (GCC every depth, clang 4 and 8 bits); a loop
// whose length is known only at run time is not vectorised at -O2. The end of the row goes
// through a zero-padded block.
template <int Depth> struct Packer {
    static constexpr int PerByte = 8 / Depth;
    static constexpr int BlockBytes = 16;
    static constexpr int BlockPixels = BlockBytes * PerByte;
    static constexpr unsigned Mask = (1U << Depth) - 1;

    // Neighbours joined in pairs, and the pairs in pairs, until a byte holds PerByte pixels.
    static void Block(const std::uint8_t *In, std::uint8_t *Out) {
        if constexpr (Depth == 8) {
            std::memcpy(Out, In, BlockBytes);
        } else if constexpr (Depth == 4) {
            JoinPairs<4, Mask, BlockBytes>(In, Out);
        } else if constexpr (Depth == 2) {
            std::uint8_t Nibbles[2 * BlockBytes];
            JoinPairs<2, Mask, 2 * BlockBytes>(In, Nibbles);
            JoinPairs<4, 0xFF, BlockBytes>(Nibbles, Out);
        } else {
            std::uint8_t Twos[4 * BlockBytes];
            std::uint8_t Nibbles[2 * BlockBytes];
            JoinPairs<1, Mask, 4 * BlockBytes>(In, Twos);
            JoinPairs<2, 0xFF, 2 * BlockBytes>(Twos, Nibbles);
            JoinPairs<4, 0xFF, BlockBytes>(Nibbles, Out);
        }
    }

    // Whether a block's pixels are all 0, as most of a terminal's picture is (black).
    static bool Zeros(const std::uint8_t *In) {
        std::uint64_t Any = 0;
        for (int I = 0; I < BlockPixels; I += 8) {
            std::uint64_t Eight = 0;
            std::memcpy(&Eight, In + I, 8);
            Any |= Eight;
        }
        return Any == 0;
    }

    static void Row(const std::uint8_t *In, int Width, std::uint8_t *Out) {
        int X = 0;
        for (; Width - X >= BlockPixels; X += BlockPixels) {
            if (Zeros(In + X)) {
                std::memset(Out + X / PerByte, 0, BlockBytes);
            } else {
                Block(In + X, Out + X / PerByte);
            }
        }
        if (X < Width) {
            std::uint8_t Last[BlockPixels] = {};
            std::uint8_t Packed[BlockBytes];
            std::memcpy(Last, In + X, static_cast<std::size_t>(Width - X));
            Block(Last, Packed);
            std::memcpy(Out + X / PerByte, Packed,
                        static_cast<std::size_t>((Width - X + PerByte - 1) / PerByte));
        }
    }
};

// Bytes From to To (past the last) of a row.
struct Span {
    std::size_t From = 0;
    std::size_t To = 0;
};

// The stored pixels a row of the picture is made of.
inline std::int64_t StoredColumns(const Picture &Image) {
    return (static_cast<std::int64_t>(Image.Width) - 1 + Image.ColumnPhase) / Image.ColumnScale + 1;
}

// Packs the stored rows of a picture into rows of Depth bits a pixel as Packer does, each
// stored pixel mapped (Picture::Map) and widened to ColumnScale pixels on the way, so that a
// picture scaled up is read at its own size. A stored pixel of whole bytes (at 2 bits and scale
// 4, one) is written as the bytes of its pattern, looked up; pixels that share a byte are put
// together from theirs; any other widening goes through a row of numbers widened first. Black,
// index 0, is most of a terminal's picture: eight stored pixels of it at a time are zeros.
class RowPacker {
  public:
    // A row may write this many bytes past its end, which the row after it overwrites.
    static constexpr std::size_t Slack = 16;

    // Wide holds the row widened first, where that is the way, and is kept by the caller.
    RowPacker(const Picture &Image, std::vector<std::uint8_t> &Wide) : Image_(Image), Wide_(Wide) {
        const int Bits =
            Image.ColumnScale <= 64 / Image.Depth ? Image.ColumnScale * Image.Depth : 0;
        if (Image.ColumnScale == 1 && Image.Map == nullptr) {
            Kind_ = Kind::Plain;
            return;
        }
        Kind_ = Image.ColumnPhase != 0 || Bits == 0 ? Kind::Widened
                : Bits % 8 == 0                     ? Kind::Bytes
                : 8 % Bits == 0                     ? Kind::Shared
                                                    : Kind::Widened;
        PatternBits_ = Bits;
        const unsigned Mask = (1U << Image.Depth) - 1;
        // The pattern of each number a stored pixel can be written as, then of each stored byte.
        std::uint64_t ByNumber[256] = {};
        for (unsigned Number = 0; Number <= Mask && Kind_ != Kind::Widened; ++Number) {
            std::uint64_t Pattern = 0;
            for (int K = 0; K < Image.ColumnScale; ++K) {
                Pattern = Pattern << Image.Depth | Number;
            }
            if (Kind_ == Kind::Bytes) {
                // The pattern's bytes in the order they are written, the first the highest.
                std::uint8_t Bytes[8] = {};
                for (int I = 0; I < Bits / 8; ++I) {
                    Bytes[I] = static_cast<std::uint8_t>(Pattern >> (Bits - 8 * (I + 1)));
                }
                std::memcpy(&ByNumber[Number], Bytes, 8);
            } else {
                ByNumber[Number] = Pattern;
            }
        }
        for (unsigned V = 0; V < 256; ++V) {
            const unsigned Number = (Image.Map != nullptr ? Image.Map[V & 15U] : V) & Mask;
            Numbers_[V] = static_cast<std::uint8_t>(Number);
            Patterns_[V] = ByNumber[Number];
        }
        BlackBits_ = Image.Map != nullptr ? 0x0F0F0F0F0F0F0F0FULL : ~std::uint64_t{0};
        SkipBlack_ = Numbers_[0] == 0;
    }

    // The stored row from Stored on, packed into Out.
    void Row(const std::uint8_t *Stored, std::uint8_t *Out) {
        const int Width = Image_.Width;
        Lit_ = 0;
        switch (Kind_) {
        case Kind::Plain:
            return Plain(Stored, Out);
        case Kind::Bytes:
            WholeBytes(Stored, Out);
            break;
        case Kind::Shared:
            if (PatternBits_ == 1) {
                SharedBytes<1>(Stored, Out);
            } else if (PatternBits_ == 2) {
                SharedBytes<2>(Stored, Out);
            } else {
                SharedBytes<4>(Stored, Out);
            }
            break;
        case Kind::Widened:
            return Widened(Stored, Out);
        }
        // The bits of the last byte past the row are zero.
        const auto RowBits =
            static_cast<std::uint64_t>(Width) * static_cast<unsigned>(Image_.Depth);
        if (const unsigned Left = RowBits % 8; Left != 0) {
            Out[RowBits / 8] &= static_cast<std::uint8_t>(0xFFU << (8 - Left));
        }
    }

    // The bytes of the last row that may not be zero, in order, when they were kept; null
    // when any byte may be.
    const Span *Lit(int &Count) const {
        Count = Lit_;
        return Lit_ <= MostSpans ? Spans_ : nullptr;
    }

  private:
    enum class Kind { Plain, Bytes, Shared, Widened };
    static constexpr int MostSpans = 64;

    // Bytes From to To of the row written from stored pixels not all black, joined to the
    // span before where they follow it; past MostSpans, none is kept.
    void Written(std::size_t From, std::size_t To) {
        if (Lit_ > 0 && Lit_ <= MostSpans && Spans_[Lit_ - 1].To == From) {
            Spans_[Lit_ - 1].To = To;
            return;
        }
        if (Lit_ < MostSpans) {
            Spans_[Lit_] = {From, To};
        }
        ++Lit_;
    }

    // Whether the eight stored pixels from At on are black.
    bool Black(const std::uint8_t *At) const {
        std::uint64_t Eight = 0;
        std::memcpy(&Eight, At, 8);
        return (Eight & BlackBits_) == 0;
    }

    // How many of the stored pixels from X on, up to Count, go in whole black eights: 32 at a
    // time first.
    int BlackFrom(const std::uint8_t *Stored, int X, int Count) const {
        if (!SkipBlack_) {
            return 0;
        }
        int Blacks = X;
        for (; Blacks + 32 <= Count; Blacks += 32) {
            std::uint64_t Words[4] = {};
            std::memcpy(Words, Stored + Blacks, sizeof Words);
            if (((Words[0] | Words[1] | Words[2] | Words[3]) & BlackBits_) != 0) {
                break;
            }
        }
        while (Blacks + 8 <= Count && Black(Stored + Blacks)) {
            Blacks += 8;
        }
        return Blacks - X;
    }

    int Count() const {
        return static_cast<int>(StoredColumns(Image_));
    }

    // Each stored pixel its pattern's bytes, written eight at a time and the next pixel's over
    // those past its own.
    void WholeBytes(const std::uint8_t *Stored, std::uint8_t *Out) {
        const int Per = PatternBits_ / 8;
        const int Count = this->Count();
        const std::size_t Bytes = RowBytes();
        for (int X = 0; X < Count;) {
            if (const int Blacks = BlackFrom(Stored, X, Count); Blacks > 0) {
                std::memset(Out + static_cast<std::ptrdiff_t>(X) * Per, 0,
                            static_cast<std::size_t>(Blacks) * static_cast<std::size_t>(Per));
                X += Blacks;
                continue;
            }
            const int End = std::min(Count, X + 8);
            Written(static_cast<std::size_t>(X) * static_cast<std::size_t>(Per),
                    std::min(Bytes, static_cast<std::size_t>(End) * static_cast<std::size_t>(Per)));
            for (; X < End; ++X) {
                std::memcpy(Out + static_cast<std::ptrdiff_t>(X) * Per, &Patterns_[Stored[X]], 8);
            }
        }
    }

    std::size_t RowBytes() const {
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(Image_.Width) * static_cast<unsigned>(Image_.Depth) + 7) /
            8);
    }

    // 8 / Bits stored pixels a byte, the first in the high bits.
    template <int Bits> void SharedBytes(const std::uint8_t *Stored, std::uint8_t *Out) {
        constexpr int PerByte = 8 / Bits;
        const int Count = this->Count();
        const int Whole = Count / PerByte;
        for (int I = 0; I < Whole;) {
            // Eight black stored pixels are Bits bytes.
            if (const int Blacks = BlackFrom(Stored, I * PerByte, Whole * PerByte); Blacks > 0) {
                std::memset(Out + I, 0, static_cast<std::size_t>(Blacks / PerByte));
                I += Blacks / PerByte;
                continue;
            }
            const int End = std::min(Whole, I + Bits);
            Written(static_cast<std::size_t>(I), static_cast<std::size_t>(End));
            for (; I < End; ++I) {
                const std::uint8_t *From = Stored + static_cast<std::ptrdiff_t>(I) * PerByte;
                unsigned Byte = 0;
                for (int K = 0; K < PerByte; ++K) {
                    Byte = Byte << Bits | static_cast<unsigned>(Patterns_[From[K]]);
                }
                Out[I] = static_cast<std::uint8_t>(Byte);
            }
        }
        if (const int Left = Count - Whole * PerByte; Left > 0) {
            unsigned Byte = 0;
            for (int K = 0; K < Left; ++K) {
                Byte = Byte << Bits | static_cast<unsigned>(Patterns_[Stored[Whole * PerByte + K]]);
            }
            Out[Whole] = static_cast<std::uint8_t>(Byte << (Bits * (PerByte - Left)));
            Written(static_cast<std::size_t>(Whole), static_cast<std::size_t>(Whole) + 1);
        }
    }

    // The row widened into numbers first, then packed.
    void Widened(const std::uint8_t *Stored, std::uint8_t *Out) {
        const int Width = Image_.Width;
        const int Scale = Image_.ColumnScale;
        Wide_.resize(static_cast<std::size_t>(Width));
        std::uint8_t *To = Wide_.data();
        for (int X = 0, S = 0; X < Width; ++S) {
            const int Run = std::min(Width - X, S == 0 ? Scale - Image_.ColumnPhase : Scale);
            std::memset(To + X, Numbers_[Stored[S]], static_cast<std::size_t>(Run));
            X += Run;
        }
        Plain(To, Out);
    }

    // Width numbers from In on, packed as they are; any byte may not be zero.
    void Plain(const std::uint8_t *In, std::uint8_t *Out) {
        Lit_ = MostSpans + 1;
        (Image_.Depth == 1   ? Packer<1>::Row
         : Image_.Depth == 2 ? Packer<2>::Row
         : Image_.Depth == 4 ? Packer<4>::Row
                             : Packer<8>::Row)(In, Image_.Width, Out);
    }

    const Picture &Image_;
    std::vector<std::uint8_t> &Wide_;
    Kind Kind_ = Kind::Plain;
    int PatternBits_ = 0;
    std::uint64_t BlackBits_ = 0;
    bool SkipBlack_ = false;
    // The spans of the last row, Lit_ of them (more than MostSpans: too many to keep).
    Span Spans_[MostSpans];
    int Lit_ = 0;
    // The number each stored byte is written as, and its pattern widened.
    std::uint8_t Numbers_[256] = {};
    std::uint64_t Patterns_[256] = {};
};

inline void PutUint32(std::uint8_t *At, std::uint32_t Value) {
    At[0] = static_cast<std::uint8_t>(Value >> 24);
    At[1] = static_cast<std::uint8_t>(Value >> 16);
    At[2] = static_cast<std::uint8_t>(Value >> 8);
    At[3] = static_cast<std::uint8_t>(Value);
}

// A chunk's length and type, the type's four letters as they are written.
inline void PutChunkHead(std::uint8_t *At, std::uint32_t Length, const char (&Type)[5]) {
    PutUint32(At, Length);
    for (int I = 0; I < 4; ++I) {
        At[4 + I] = static_cast<std::uint8_t>(Type[I]);
    }
}

// A chunk's CRC covers its type and its data, which lie together from TypeAt.
inline void PutCrc(std::uint8_t *TypeAt, std::uint32_t DataLength) {
    const uLong Crc = crc32(crc32(0L, Z_NULL, 0), TypeAt, static_cast<uInt>(DataLength + 4));
    PutUint32(TypeAt + 4 + DataLength, static_cast<std::uint32_t>(Crc));
}

// The Adler-32 of a run of bytes, as they add to a check that comes before them: their sum, and
// the sum of each weighted by the bytes from it to the end of the run, itself counted, both
// modulo 65521. A run of zeros adds nothing to either, so the mostly black scanlines of a
// terminal's pictures cost a test of eight bytes at a time, and a scanline repeated adds its
// sums again without being read.
struct AdlerSums {
    static constexpr std::uint64_t Base = 65521;
    std::uint64_t Bytes = 0;
    std::uint64_t Weighted = 0;
    std::uint64_t Count = 0;

    // Count bytes from Data, at most 2^26 of them (the sums held exact until the end).
    AdlerSums(const std::uint8_t *Data, std::size_t Size) : Count(Size) {
        AddNonZero(Data, 0, Size);
        Bytes %= Base;
        Weighted %= Base;
    }

    // The same when only the bytes of the spans given, counted from At, may not be zero.
    AdlerSums(const std::uint8_t *Data, std::size_t Size, std::size_t At, const Span *Spans,
              int Spanned)
        : Count(Size) {
        for (int S = 0; S < Spanned; ++S) {
            AddNonZero(Data, At + Spans[S].From, At + Spans[S].To);
        }
        Bytes %= Base;
        Weighted %= Base;
    }

    // The check after these bytes, Times of them one after the other, from the check before
    // them: each adds Bytes to the low sum, and to the high sum Weighted and Count times the
    // low sum before it.
    std::uint32_t After(std::uint32_t Check, std::uint64_t Times = 1) const {
        const std::uint64_t Low = Check & 0xFFFFU;
        const std::uint64_t High = Check >> 16;
        const std::uint64_t T = Times % Base;
        const std::uint64_t Pairs = (Times * (Times - 1) / 2) % Base;
        const std::uint64_t Lows = (T * Low + Pairs * Bytes) % Base;
        const std::uint64_t NewHigh = (High + T * Weighted + Count % Base * Lows) % Base;
        return static_cast<std::uint32_t>(NewHigh << 16 | (Low + T * Bytes) % Base);
    }

  private:
    void AddNonZero(const std::uint8_t *Data, std::size_t From, std::size_t To) {
        std::size_t I = From;
        for (; I + 8 <= To; I += 8) {
            std::uint64_t Eight = 0;
            std::memcpy(&Eight, Data + I, 8);
            if (Eight != 0) {
                Add(Data, I, I + 8);
            }
        }
        Add(Data, I, To);
    }

    void Add(const std::uint8_t *Data, std::size_t From, std::size_t To) {
        for (std::size_t I = From; I < To; ++I) {
            Bytes += Data[I];
            Weighted += static_cast<std::uint64_t>(Data[I]) * (Count - I);
        }
    }
};

} // namespace detail

// zlib's matching for a level, tuned (deflateTune): a match this long is searched less, one
// this long is not followed by a lazier one, one this long ends the search, and at most Chain
// candidates are tried. Chain 0: the level's own.
struct Tuning {
    int Good = 0;
    int Lazy = 0;
    int Nice = 0;
    int Chain = 0;
};

// What deflates the scanlines: zlib at the writer's level, or RowDeflater, which matches each
// row only against the one above and the runs in it, every row unfiltered.
enum class Coder { Zlib, Rows };

class Writer {
  public:
    // zlib's compression level and strategy. The default, runs of one byte only, gave the
    // program's frames in 0.64 of the bytes of level 1's string matching, every frame smaller,
    // in less time. Level 6's deeper matching takes about three times as long for 0.95 of the
    // bytes, but finds the repeated rows of a picture scaled up: 0.59 of them at scale 4.
    explicit Writer(int CompressionLevel = Z_BEST_SPEED, int CompressionStrategy = Z_RLE)
        : Level_(CompressionLevel), Strategy_(CompressionStrategy) {}
    // With UpWhereRepeated, also a row stored on its own that is the same as the one above goes
    // out filtered Up, for a comparison a row. MemoryLevel is zlib's memLevel (1 to 9): its
    // hash table, cleared for every picture, is 2^(MemoryLevel + 8) bytes.
    Writer(int CompressionLevel, int CompressionStrategy, bool UpWhereRepeated, int MemoryLevel)
        : Level_(CompressionLevel), Strategy_(CompressionStrategy), Memory_(MemoryLevel),
          UpRepeats_(UpWhereRepeated) {}
    // Every row unfiltered, deflated by the coder given: with Coder::Rows, a picture of more
    // scanline bytes than RowsMostBytes goes to zlib, at level 3, as every picture does with
    // Coder::Zlib.
    explicit Writer(Coder Which)
        : Level_(3), Strategy_(Z_DEFAULT_STRATEGY), NoFilter_(true), Coder_(Which) {}
    // The level and its tuning for the next pictures; the strategy stays. With NoFilter, every
    // row goes out unfiltered, a row a scale repeats too: deep matching finds the row above
    // as a copy in fewer bytes than its zeros filtered Up.
    void SetLevel(int CompressionLevel, const Tuning &Tuned = {}, bool NoFilter = false) {
        Level_ = CompressionLevel;
        Tuned_ = Tuned;
        NoFilter_ = NoFilter;
    }
    ~Writer() {
        if (Started_) {
            deflateEnd(&Stream_);
        }
    }
    // zlib's state points back at the stream it belongs to, so a writer stays where it is made.
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // The picture as a PNG in Png, which loses what it held but keeps its storage. False, with
    // a one-line reason in Why and Png undefined, when a PNG cannot hold the picture or memory
    // runs out.
    bool Write(const Picture &Image, std::vector<std::uint8_t> &Png, std::string &Why) {
        if (!Fits(Image, Why)) {
            return false;
        }
        if (Coder_ == Coder::Rows && ScanlineBytes(Image) <= RowsMostBytes) {
            try {
                return Encode(Image, Png, Why, true);
            } catch (const std::bad_alloc &) {
                Why = "out of memory";
                return false;
            }
        }
        // A raw stream: the zlib header and the check of the data are written here, the check
        // of a row a scale repeats worked out from the row's own, not byte by byte again.
        int Status = Started_ ? deflateReset(&Stream_)
                              : deflateInit2(&Stream_, Level_, Z_DEFLATED, -15, Memory_, Strategy_);
        // A reset keeps the level the stream had; a new one is set without pictures to flush.
        if (Status == Z_OK && Started_ && Level_ != StreamLevel_) {
            Status = deflateParams(&Stream_, Level_, Strategy_);
        }
        StreamLevel_ = Level_;
        if (Status == Z_OK && Tuned_.Chain > 0) {
            Status = deflateTune(&Stream_, Tuned_.Good, Tuned_.Lazy, Tuned_.Nice, Tuned_.Chain);
        }
        if (Status != Z_OK) {
            Why = std::string("deflate cannot start: ") + zError(Status);
            return false;
        }
        Started_ = true;
        // Thrown from inside a driver's call it would cross the kernel's C table.
        try {
            return Encode(Image, Png, Why, false);
        } catch (const std::bad_alloc &) {
            Why = "out of memory";
            return false;
        }
    }

  private:
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature, IHDR, PLTE without its entries, and the IDAT's length and type.
    static constexpr std::size_t HeadBytes = 8 + (12 + 13) + 12 + 8;
    // The scanlines are packed and deflated a strip of about this many bytes at a time, which
    // stays in the cache between the two; zlib's output does not depend on the pieces.
    static constexpr std::size_t StripBytes = 32768;
    // Deflate adds well under 1 % to data it cannot shrink, and the IDAT chunk holds
    // 2^31 - 1 bytes at most.
    static constexpr std::uint64_t MostScanlineBytes = (1ULL << 31) - (1ULL << 24);
    // The row coder takes the picture's stored rows packed at once, and a symbol of four bytes
    // for each match or literal, in one block whose fixed codes take at most 9 bits a byte:
    // past this, zlib takes the picture a strip at a time.
    static constexpr std::uint64_t RowsMostBytes = 1ULL << 26;

    static std::uint64_t RowBytes(const Picture &Image) {
        return (static_cast<std::uint64_t>(Image.Width) * static_cast<unsigned>(Image.Depth) + 7) /
               8;
    }

    static std::uint64_t ScanlineBytes(const Picture &Image) {
        return (RowBytes(Image) + 1) * static_cast<std::uint64_t>(Image.Height);
    }

    static bool Fits(const Picture &Image, std::string &Why) {
        if (Image.Depth != 1 && Image.Depth != 2 && Image.Depth != 4 && Image.Depth != 8) {
            Why = "a palette PNG has 1, 2, 4 or 8 bits a pixel, not " + std::to_string(Image.Depth);
        } else if (Image.Colours < 1 || Image.Colours > (1 << Image.Depth)) {
            Why = "a palette of " + std::to_string(Image.Colours) + " colours does not fit " +
                  std::to_string(Image.Depth) + " bits a pixel";
        } else if (Image.Width < 1 || Image.Height < 1) {
            Why = "a PNG holds at least one pixel, not " + std::to_string(Image.Width) + "x" +
                  std::to_string(Image.Height);
        } else if (Image.RowScale < 1 || Image.RowPhase < 0 || Image.RowPhase >= Image.RowScale) {
            Why = "rows stored once for " + std::to_string(Image.RowScale) + " from " +
                  std::to_string(Image.RowPhase) + " do not describe a picture";
        } else if (Image.ColumnScale < 1 || Image.ColumnPhase < 0 ||
                   Image.ColumnPhase >= Image.ColumnScale) {
            Why = "pixels stored once for " + std::to_string(Image.ColumnScale) + " from " +
                  std::to_string(Image.ColumnPhase) + " do not describe a picture";
        } else if (Image.Stride < detail::StoredColumns(Image)) {
            Why = "rows " + std::to_string(Image.Stride) + " pixels apart overlap rows " +
                  std::to_string(detail::StoredColumns(Image)) + " wide";
        } else if (ScanlineBytes(Image) > MostScanlineBytes) {
            Why = "a picture of " + std::to_string(Image.Width) + "x" +
                  std::to_string(Image.Height) + " pixels is too large for one PNG data chunk";
        } else {
            return true;
        }
        return false;
    }

    // The PNG is its head (signature, IHDR, PLTE and the IDAT's length and type), the
    // scanlines packed and deflated into the IDAT (by zlib a strip at a time, by the row coder
    // all at once), and its tail.
    bool Encode(const Picture &Image, std::vector<std::uint8_t> &Png, std::string &Why,
                bool ByRows) {
        const std::size_t IdatAt = PutHead(Image, Png);
        std::size_t Used = IdatAt + 8;
        PutZlibHead(Png, Used);

        // Each scanline is its filter type and the packed row.
        const std::size_t Line = static_cast<std::size_t>(RowBytes(Image)) + 1;
        if (ByRows) {
            PackStored(Image, Line);
            Rows_.Deflate(Scanlines_.data(), Line, Image.Height, Image.RowScale, Image.RowPhase,
                          Png, Used);
            PutTail(Png, IdatAt, Used);
            return true;
        }
        const int StripRows = static_cast<int>(std::max<std::size_t>(1, StripBytes / Line));
        const std::size_t Rows = static_cast<std::size_t>(std::min(StripRows, Image.Height));
        if (Scanlines_.size() < Rows * Line + detail::RowPacker::Slack) {
            Scanlines_.resize(Rows * Line + detail::RowPacker::Slack);
        }
        for (int Y = 0; Y < Image.Height; Y += StripRows) {
            const int Count = std::min(StripRows, Image.Height - Y);
            PackStrip(Image, Y, Count, Line);
            if (!DeflateStrip(static_cast<std::size_t>(Count) * Line, Y + Count == Image.Height,
                              Png, Used, Why)) {
                return false;
            }
        }
        PutTail(Png, IdatAt, Used);
        return true;
    }

    // Writes the head into Png, made room enough for what the last picture took and some more,
    // so that a run of pictures alike neither grows the buffer nor clears more of it than it
    // fills. Returns where the IDAT chunk starts, its length still to be written.
    std::size_t PutHead(const Picture &Image, std::vector<std::uint8_t> &Png) const {
        const std::size_t PaletteBytes = 3 * static_cast<std::size_t>(Image.Colours);
        Png.clear();
        Png.resize(HeadBytes + PaletteBytes + LastBytes_ + LastBytes_ / 4 + 1024);
        std::uint8_t *At = Png.data();
        std::memcpy(At, Signature, sizeof Signature);
        At += sizeof Signature;

        detail::PutChunkHead(At, 13, "IHDR");
        detail::PutUint32(At + 8, static_cast<std::uint32_t>(Image.Width));
        detail::PutUint32(At + 12, static_cast<std::uint32_t>(Image.Height));
        // Bit depth, colour type 3 (palette), compression, filter method, no interlace.
        const std::uint8_t Kind[5] = {static_cast<std::uint8_t>(Image.Depth), 3, 0, 0, 0};
        std::memcpy(At + 16, Kind, sizeof Kind);
        detail::PutCrc(At + 4, 13);
        At += 12 + 13;

        detail::PutChunkHead(At, static_cast<std::uint32_t>(PaletteBytes), "PLTE");
        std::memcpy(At + 8, Image.Palette, PaletteBytes);
        detail::PutCrc(At + 4, static_cast<std::uint32_t>(PaletteBytes));
        At += 12 + PaletteBytes;

        // The IDAT's length is known once its data is written.
        detail::PutChunkHead(At, 0, "IDAT");
        return static_cast<std::size_t>(At - Png.data());
    }

    // The zlib header as zlib writes it, a window of 32 KB and the level's class, at Used,
    // which it moves past it; the check of the data starts again.
    void PutZlibHead(std::vector<std::uint8_t> &Png, std::size_t &Used) {
        const unsigned LevelClass = Strategy_ >= Z_HUFFMAN_ONLY || Level_ < 2 ? 0
                                    : Level_ < 6                              ? 1
                                    : Level_ == 6                             ? 2
                                                                              : 3;
        unsigned Header = (Z_DEFLATED + (7 << 4)) << 8 | LevelClass << 6;
        Header += 31 - Header % 31;
        Png[Used] = static_cast<std::uint8_t>(Header >> 8);
        Png[Used + 1] = static_cast<std::uint8_t>(Header);
        Used += 2;
        Check_ = adler32(0L, Z_NULL, 0);
        HaveLineCheck_ = false;
        Before_ = Last::Nothing;
    }

    // Packs the Count scanlines from row Y, each Line bytes, into Scanlines_: filter type 0
    // (none) and the packed row, or 2 (Up) and zeros for a row the same as the one above
    // (unless NoFilter_), and adds them to the check. A scanline the same as the one before is
    // a copy, whose check is combined from its own.
    void PackStrip(const Picture &Image, int Y, int Count, std::size_t Line) {
        detail::RowPacker Pack(Image, Wide_);
        const auto StoredBytes = static_cast<std::size_t>(detail::StoredColumns(Image));
        // The first scanline of the strip not in the check yet.
        int Pending = 0;
        for (int R = 0; R < Count; ++R) {
            std::uint8_t *Scanline = Scanlines_.data() + static_cast<std::size_t>(R) * Line;
            const int Stored = (Y + R + Image.RowPhase) / Image.RowScale;
            const std::uint8_t *Row =
                Image.Pixels + static_cast<std::ptrdiff_t>(Stored) * Image.Stride;
            const bool Repeat =
                Y + R > 0 && Stored == (Y + R - 1 + Image.RowPhase) / Image.RowScale;
            bool Again = false;
            if (!NoFilter_ &&
                (Repeat || (UpRepeats_ && Y + R > 0 &&
                            std::memcmp(Row, Row - Image.Stride, StoredBytes) == 0))) {
                Scanline[0] = 2;
                std::memset(Scanline + 1, 0, Line - 1);
                Again = Before_ == Last::Zeros;
                Before_ = Last::Zeros;
            } else if (NoFilter_ && Repeat && R > 0) {
                std::memcpy(Scanline, Scanline - Line, Line);
                Again = Before_ == Last::Row;
            } else {
                Scanline[0] = 0;
                Pack.Row(Row, Scanline + 1);
                Again = NoFilter_ && Repeat && Before_ == Last::Row;
                Before_ = Last::Row;
            }
            if (!Again) {
                HaveLineCheck_ = false;
                continue;
            }
            Check_ = adler32(Check_, Scanlines_.data() + static_cast<std::size_t>(Pending) * Line,
                             static_cast<uInt>(static_cast<std::size_t>(R - Pending) * Line));
            if (!HaveLineCheck_) {
                LineCheck_ = adler32(1L, Scanline, static_cast<uInt>(Line));
                HaveLineCheck_ = true;
            }
            Check_ = adler32_combine(Check_, LineCheck_, static_cast<z_off_t>(Line));
            Pending = R + 1;
        }
        Check_ = adler32(Check_, Scanlines_.data() + static_cast<std::size_t>(Pending) * Line,
                         static_cast<uInt>(static_cast<std::size_t>(Count - Pending) * Line));
    }

    // Packs each stored row once into Scanlines_, unfiltered, one after the other, and puts the
    // check of the picture's scanlines in Check_: that of a stored row that stands for several
    // rows is worked out once and added for each.
    void PackStored(const Picture &Image, std::size_t Line) {
        const int Stored = (Image.Height - 1 + Image.RowPhase) / Image.RowScale + 1;
        const std::size_t Bytes =
            static_cast<std::size_t>(Stored) * Line + detail::RowPacker::Slack;
        if (Scanlines_.size() < Bytes) {
            Scanlines_.resize(Bytes);
        }
        detail::RowPacker Pack(Image, Wide_);
        for (int S = 0, Y = 0; S < Stored; ++S) {
            std::uint8_t *Scanline = Scanlines_.data() + static_cast<std::size_t>(S) * Line;
            Scanline[0] = 0;
            Pack.Row(Image.Pixels + static_cast<std::ptrdiff_t>(S) * Image.Stride, Scanline + 1);
            const int Times = std::min(Image.Height - Y,
                                       S == 0 ? Image.RowScale - Image.RowPhase : Image.RowScale);
            Y += Times;
            // The spans lie after the filter byte.
            int Spanned = 0;
            const detail::Span *Lit = Pack.Lit(Spanned);
            const detail::Span Whole{0, Line - 1};
            const detail::AdlerSums Sums(Scanline, Line, 1, Lit != nullptr ? Lit : &Whole,
                                         Lit != nullptr ? Spanned : 1);
            Check_ = Sums.After(static_cast<std::uint32_t>(Check_), static_cast<unsigned>(Times));
        }
    }

    // Deflates the first Bytes of Scanlines_ into Png from Used on, which it moves past them,
    // growing Png as it fills; the last strip finishes the stream. False, with why, when
    // deflate fails.
    bool DeflateStrip(std::size_t Bytes, bool Last, std::vector<std::uint8_t> &Png,
                      std::size_t &Used, std::string &Why) {
        Stream_.next_in = Scanlines_.data();
        Stream_.avail_in = static_cast<uInt>(Bytes);
        const int Flush = Last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            if (Used == Png.size()) {
                Png.resize(2 * Png.size());
            }
            const std::size_t Room = std::min<std::size_t>(Png.size() - Used, UINT_MAX);
            Stream_.next_out = Png.data() + Used;
            Stream_.avail_out = static_cast<uInt>(Room);
            const int Status = deflate(&Stream_, Flush);
            Used += Room - Stream_.avail_out;
            // Room left over means the strip is all taken; Z_BUF_ERROR without Z_FINISH,
            // that nothing was left to do.
            if (Status == Z_STREAM_END ||
                (Flush == Z_NO_FLUSH &&
                 (Status == Z_BUF_ERROR || (Status == Z_OK && Stream_.avail_out != 0)))) {
                return true;
            }
            if (Status != Z_OK) {
                Why = std::string("deflate failed: ") + zError(Status);
                return false;
            }
        }
    }

    // The check of the data, the IDAT's length and CRC now that its data ends there, and the
    // IEND chunk after it.
    void PutTail(std::vector<std::uint8_t> &Png, std::size_t IdatAt, std::size_t Used) {
        Png.resize(Used + 4 + 4 + 12);
        detail::PutUint32(Png.data() + Used, static_cast<std::uint32_t>(Check_));
        Used += 4;
        const std::size_t IdatBytes = Used - (IdatAt + 8);
        LastBytes_ = IdatBytes;
        detail::PutUint32(Png.data() + IdatAt, static_cast<std::uint32_t>(IdatBytes));
        detail::PutCrc(Png.data() + IdatAt + 4, static_cast<std::uint32_t>(IdatBytes));
        std::uint8_t *End = Png.data() + Used + 4;
        detail::PutChunkHead(End, 0, "IEND");
        detail::PutCrc(End + 4, 0);
    }

    int Level_;
    int StreamLevel_ = 0; // the level the stream was set to
    Tuning Tuned_;
    int Strategy_;
    int Memory_ = 8;
    bool UpRepeats_ = false;
    bool NoFilter_ = false;
    // The check of the data so far, that of the last scanline on its own once a scanline the
    // same as the one before needed it, and what the last scanline was.
    uLong Check_ = 0;
    uLong LineCheck_ = 0;
    bool HaveLineCheck_ = false;
    enum class Last { Nothing, Zeros, Row } Before_ = Last::Nothing;
    bool Started_ = false;
    Coder Coder_ = Coder::Zlib;
    RowDeflater Rows_;
    z_stream Stream_{};
    // One strip of scanlines, and a row widened before it is packed, kept from one picture
    // to the next.
    std::vector<std::uint8_t> Scanlines_;
    std::vector<std::uint8_t> Wide_;
    // The deflated size of the last picture.
    std::size_t LastBytes_ = 0;
};

} // namespace palettepng
