// A deflate coder (RFC 1951) for the scanlines of a picture whose rows are each most like the
// row above, as the wire frames a terminal is sent are: mostly black, a few lit pixels a row,
// each row the one above shifted a pixel or so, and at a scale every row repeated. A general
// coder spends its time searching for matches that this structure gives: here a scanline the
// scale repeats is a copy of the one above without a byte compared, and every other byte is
// matched only against the scanline above it, at the same place, and against the byte before it
// (a run), greedily. (The places a byte or two either side of it were tried as well: edges move
// by less than a byte of pixels, and the program's pictures came out larger for them.) The symbols
// go out in one block of Huffman codes made for them, or of the fixed codes where those take fewer
// bits.
//
//     palettepng::RowDeflater Coder;    // keeps its buffers from one picture to the next
//     Coder.Deflate(Scanlines, Line, Height, Scale, Phase, Out, Used);
#pragma once

#include "low_bits.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace palettepng {

namespace rowdeflate {

constexpr int LiteralLengthSymbols = 286; // 256 literals, the end of the block, 29 lengths
constexpr int DistanceSymbols = 30;
constexpr int CodeLengthSymbols = 19;
constexpr int EndOfBlock = 256;
constexpr int MinMatch = 3;
constexpr int MaxMatch = 258;
constexpr std::size_t Window = 32768;
// The longest literal/length and distance code, and the longest code of a code length.
constexpr int MostBits = 15;
constexpr int MostCodeLengthBits = 7;

// The first length and the extra bits of each length code (257 to 285), and the same for the
// distance codes.
constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                        4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths' own code lengths are written.
constexpr std::array<std::uint8_t, 19> CodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// The length code (0 for 257 ... 28 for 285) of each match length.
constexpr std::array<std::uint8_t, MaxMatch + 1> MakeLengthCodes() {
    std::array<std::uint8_t, MaxMatch + 1> Codes{};
    for (int Code = 0; Code < 29; ++Code) {
        const int End =
            Code + 1 < 29 ? LengthBase[static_cast<std::size_t>(Code) + 1] : MaxMatch + 1;
        for (int Length = LengthBase[static_cast<std::size_t>(Code)]; Length < End; ++Length) {
            Codes[static_cast<std::size_t>(Length)] = static_cast<std::uint8_t>(Code);
        }
    }
    // 258 has a code of its own, not the last of 227's.
    Codes[MaxMatch] = 28;
    return Codes;
}
constexpr std::array<std::uint8_t, MaxMatch + 1> LengthCodes = MakeLengthCodes();

// The distance code of a distance, 1 to 32768: two codes for each power of two past 4.
inline int DistanceCode(unsigned Distance) {
    const unsigned Less = Distance - 1;
    if (Less < 4) {
        return static_cast<int>(Less);
    }
    // The highest bit set in Less.
#if defined(__GNUC__)
    const int Top = 31 - __builtin_clz(Less);
#else
    int Top = 0;
    while ((Less >> (Top + 1)) != 0) {
        ++Top;
    }
#endif
    return 2 * Top + static_cast<int>((Less >> (Top - 1)) & 1U);
}

// How many of the first Most bytes at A and B are the same, eight at a time.
inline std::size_t SameBytes(const std::uint8_t *A, const std::uint8_t *B, std::size_t Most) {
    std::size_t N = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; N + 8 <= Most; N += 8) {
        std::uint64_t X = 0;
        std::uint64_t Y = 0;
        std::memcpy(&X, A + N, 8);
        std::memcpy(&Y, B + N, 8);
        if (X != Y) {
            return N + static_cast<std::size_t>(__builtin_ctzll(X ^ Y)) / 8;
        }
    }
#endif
    while (N < Most && A[N] == B[N]) {
        ++N;
    }
    return N;
}

// Code lengths of at most Limit bits for the Count symbols with these frequencies, each used
// symbol given one, the others 0: a Huffman code, its deepest leaves lifted to Limit while the
// lengths still make a whole code. At least two symbols get a length, as every inflater takes,
// so that a code with one symbol used is a whole one too.
template <int Count>
void CodeLengths(const std::uint32_t *Frequency, int Limit, std::uint8_t *Lengths) {
    std::array<int, Count> Symbols{};
    std::array<std::uint32_t, Count> Weight{};
    int Used = 0;
    for (int S = 0; S < Count; ++S) {
        Lengths[S] = 0;
        if (Frequency[S] != 0) {
            Symbols[static_cast<std::size_t>(Used++)] = S;
        }
    }
    if (Used < 2) {
        // The one symbol used and another beside it, one bit each.
        const int One = Used == 1 ? Symbols[0] : 0;
        Lengths[One] = 1;
        Lengths[One == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(Symbols.begin(), Symbols.begin() + Used, [Frequency](int A, int B) {
        return Frequency[A] != Frequency[B] ? Frequency[A] < Frequency[B] : A < B;
    });
    for (int I = 0; I < Used; ++I) {
        Weight[static_cast<std::size_t>(I)] = Frequency[Symbols[static_cast<std::size_t>(I)]];
    }
    // The depth of each leaf of a Huffman tree, worked out in place over the weights in
    // ascending order (Moffat and Katajainen): the first pass pairs the two lightest of the
    // leaves and the trees made so far, each tree leaving the index of its parent; the second
    // turns those into the depths of the trees; the third gives each leaf its depth, the
    // lightest the deepest.
    std::uint32_t *W = Weight.data();
    W[0] += W[1];
    int Root = 0;
    int Leaf = 2;
    for (int Next = 1; Next < Used - 1; ++Next) {
        if (Leaf >= Used || W[Root] < W[Leaf]) {
            W[Next] = W[Root];
            W[Root++] = static_cast<std::uint32_t>(Next);
        } else {
            W[Next] = W[Leaf++];
        }
        if (Leaf >= Used || (Root < Next && W[Root] < W[Leaf])) {
            W[Next] += W[Root];
            W[Root++] = static_cast<std::uint32_t>(Next);
        } else {
            W[Next] += W[Leaf++];
        }
    }
    W[Used - 2] = 0;
    for (int Next = Used - 3; Next >= 0; --Next) {
        W[Next] = W[W[Next]] + 1;
    }
    int Free = 1;
    int Inner = 0;
    std::uint32_t Depth = 0;
    Root = Used - 2;
    int Next = Used - 1;
    while (Free > 0) {
        while (Root >= 0 && W[Root] == Depth) {
            ++Inner;
            --Root;
        }
        while (Free > Inner) {
            W[Next--] = Depth;
            --Free;
        }
        Free = 2 * Inner;
        ++Depth;
        Inner = 0;
    }
    // The leaves at each depth; past the limit, two deepest siblings become one leaf a level
    // up and a shallower leaf a node with two leaves under it, which keeps the code whole.
    std::array<int, Count + 1> AtDepth{};
    const auto Deepest = static_cast<int>(W[0]);
    for (int I = 0; I < Used; ++I) {
        ++AtDepth[W[I]];
    }
    for (int D = Deepest; D > Limit; --D) {
        while (AtDepth[static_cast<std::size_t>(D)] > 0) {
            int Shallower = D - 2;
            while (AtDepth[static_cast<std::size_t>(Shallower)] == 0) {
                --Shallower;
            }
            AtDepth[static_cast<std::size_t>(D)] -= 2;
            AtDepth[static_cast<std::size_t>(D) - 1] += 1;
            AtDepth[static_cast<std::size_t>(Shallower) + 1] += 2;
            AtDepth[static_cast<std::size_t>(Shallower)] -= 1;
        }
    }
    // The lightest symbols take the longest codes.
    int I = 0;
    for (int D = std::min(Deepest, Limit); D >= 1; --D) {
        for (int K = 0; K < AtDepth[static_cast<std::size_t>(D)]; ++K) {
            Lengths[Symbols[static_cast<std::size_t>(I++)]] = static_cast<std::uint8_t>(D);
        }
    }
}

// The canonical codes of the lengths, each with its bits reversed, as deflate writes a code
// from its first bit into the low bits of a byte.
inline void CanonicalCodes(const std::uint8_t *Lengths, int Count, std::uint16_t *Codes) {
    std::array<int, MostBits + 2> AtLength{};
    for (int S = 0; S < Count; ++S) {
        ++AtLength[Lengths[S]];
    }
    AtLength[0] = 0;
    std::array<unsigned, MostBits + 2> NextCode{};
    unsigned Code = 0;
    for (int L = 1; L <= MostBits; ++L) {
        Code = (Code + static_cast<unsigned>(AtLength[static_cast<std::size_t>(L) - 1])) << 1;
        NextCode[static_cast<std::size_t>(L)] = Code;
    }
    for (int S = 0; S < Count; ++S) {
        const int L = Lengths[S];
        if (L == 0) {
            Codes[S] = 0;
            continue;
        }
        unsigned Forward = NextCode[static_cast<std::size_t>(L)]++;
        unsigned Reversed = 0;
        for (int B = 0; B < L; ++B, Forward >>= 1) {
            Reversed = Reversed << 1 | (Forward & 1U);
        }
        Codes[S] = static_cast<std::uint16_t>(Reversed);
    }
}

} // namespace rowdeflate

class RowDeflater {
  public:
    // A match that goes on from the one before for this many bytes is taken as it is.
    static constexpr std::size_t Plenty = 8;

    // Deflates Height scanlines of Line bytes into Out from Used on, which it moves past the
    // stream, growing Out to hold it. Scanline Y of the picture is scanline (Y + Phase) / Scale
    // of those at Scanlines, which lie one after the other, so that each after the first stands
    // for Scale scanlines of the picture, the first for Scale - Phase, the last for what is left.
    // Scale >= 1, 0 <= Phase < Scale, Line >= 1, Height >= 1.
    void Deflate(const std::uint8_t *Scanlines, std::size_t Line, int Height, int Scale, int Phase,
                 std::vector<std::uint8_t> &Out, std::size_t &Used) {
        Parse(Scanlines, Line, Height, Scale, Phase);
        Write(Out, Used);
    }

  private:
    // A symbol: a literal byte, or a match's length and distance with the top bit set.
    static constexpr std::uint32_t MatchBit = 1U << 31;

    void Parse(const std::uint8_t *Scanlines, std::size_t Line, int Height, int Scale, int Phase) {
        Symbols_.clear();
        LiteralCounts_.fill(0);
        DistanceCounts_.fill(0);
        PendingLength_ = 0;
        PendingDistance_ = 0;
        // The scanline above lies within the window.
        const bool Above = Line <= rowdeflate::Window;
        const std::uint8_t *Scanline = Scanlines;
        for (int Y = 0, Stored = 0; Y < Height; ++Stored, Scanline += Line) {
            const int Times = std::min(Height - Y, Stored == 0 ? Scale - Phase : Scale);
            ParseScanline(Scanline, Line, Stored > 0 && Above,
                          Stored > 0 ? static_cast<int>(Scanline[-1]) : -1);
            for (int R = 1; R < Times; ++R) {
                if (Above && (Line >= rowdeflate::MinMatch ||
                              (PendingLength_ > 0 && PendingDistance_ == Line))) {
                    Copy(Line, static_cast<unsigned>(Line));
                } else {
                    ParseScanline(Scanline, Line, false, Scanline[Line - 1]);
                }
            }
            Y += Times;
        }
        FlushPending();
        ++LiteralCounts_[rowdeflate::EndOfBlock];
    }

    // The symbols of one scanline that is not a copy of the one above. With Above, the scanline
    // before it in the picture is the one before it in memory; Before is the byte before it in
    // the picture, -1 at the start.
    void ParseScanline(const std::uint8_t *Scanline, std::size_t Line, bool Above, int Before) {
        std::size_t J = 0;
        while (J < Line) {
            const std::size_t Most = Line - J;
            const std::uint8_t *At = Scanline + J;
            std::size_t Best = 0;
            unsigned BestDistance = 0;
            // A candidate is measured only if it could be longer than the best so far (its byte
            // where the best so far ends is the same, the first byte for none).
            auto Try = [&](unsigned Distance, const std::uint8_t *From) {
                if (Best >= Most || From[Best] != At[Best]) {
                    return;
                }
                const std::size_t Same = rowdeflate::SameBytes(At, From, Most);
                if (Same > Best) {
                    Best = Same;
                    BestDistance = Distance;
                }
            };
            auto TryAbove = [&] {
                if (Above) {
                    Try(static_cast<unsigned>(Line), At - Line);
                }
            };
            // A run of the byte before.
            auto TryRun = [&] {
                if (J > 0) {
                    Try(1, At - 1);
                } else if (Before == At[0] && Best < Most) {
                    const std::size_t Same = 1 + rowdeflate::SameBytes(At + 1, At, Most - 1);
                    if (Same > Best) {
                        Best = Same;
                        BestDistance = 1;
                    }
                }
            };
            // The distance of the match before goes first, as one that goes on costs no symbol,
            // else the run, whose distance takes no extra bits. A match of Plenty bytes is taken
            // as it is: a longer one would save a few bits, and be sought over the whole of it
            // again.
            if (PendingLength_ > 0 && PendingDistance_ == Line) {
                TryAbove();
                if (Best < Plenty) {
                    TryRun();
                }
            } else {
                TryRun();
                if (Best < Plenty) {
                    TryAbove();
                }
            }
            if (Best >= rowdeflate::MinMatch) {
                Copy(Best, BestDistance);
                J += Best;
            } else {
                Literal(*At);
                ++J;
            }
        }
    }

    void Literal(std::uint8_t Byte) {
        FlushPending();
        Symbols_.push_back(Byte);
        ++LiteralCounts_[Byte];
    }

    // A match that goes on from the one before at the same distance joins it.
    void Copy(std::size_t Length, std::size_t Distance) {
        if (PendingLength_ > 0 && PendingDistance_ != Distance) {
            FlushPending();
        }
        PendingLength_ += Length;
        PendingDistance_ = Distance;
    }

    // The match held as matches of at most 258 bytes, the last two sharing what is left so
    // that none is shorter than 3.
    void FlushPending() {
        std::size_t Left = PendingLength_;
        const auto Distance = static_cast<unsigned>(PendingDistance_);
        PendingLength_ = 0;
        while (Left > 0) {
            std::size_t Length = std::min<std::size_t>(Left, rowdeflate::MaxMatch);
            if (Left > rowdeflate::MaxMatch && Left - rowdeflate::MaxMatch < rowdeflate::MinMatch) {
                Length = Left - rowdeflate::MinMatch;
            }
            Match(static_cast<unsigned>(Length), Distance);
            Left -= Length;
        }
    }

    void Match(unsigned Length, unsigned Distance) {
        Symbols_.push_back(MatchBit | Length << 16 | Distance);
        ++LiteralCounts_[257U + rowdeflate::LengthCodes[Length]];
        ++DistanceCounts_[static_cast<std::size_t>(rowdeflate::DistanceCode(Distance))];
    }

    // The code lengths, and the symbols of the code lengths that say them (0 to 15, 16 to 18
    // with their extra bits in the high byte).
    struct Header {
        int LiteralCount = 257;
        int DistanceCount = 1;
        int CodeLengthCount = 4;
        std::array<std::uint8_t, rowdeflate::LiteralLengthSymbols + rowdeflate::DistanceSymbols>
            Lengths{};
        std::array<std::uint16_t, rowdeflate::LiteralLengthSymbols + rowdeflate::DistanceSymbols>
            Runs{};
        int RunCount = 0;
        std::array<std::uint8_t, rowdeflate::CodeLengthSymbols> CodeLengthLengths{};
        std::array<std::uint16_t, rowdeflate::CodeLengthSymbols> CodeLengthCodes{};
        std::uint64_t Bits = 0;
    };

    // The dynamic block's header for the code lengths in H.Lengths, and its size in bits.
    static void MakeHeader(Header &H) {
        const int Total = H.LiteralCount + H.DistanceCount;
        std::array<std::uint32_t, rowdeflate::CodeLengthSymbols> Frequency{};
        auto Run = [&H, &Frequency](int Symbol, int Extra) {
            H.Runs[static_cast<std::size_t>(H.RunCount++)] =
                static_cast<std::uint16_t>(Symbol | Extra << 8);
            ++Frequency[static_cast<std::size_t>(Symbol)];
        };
        for (int I = 0; I < Total;) {
            const std::uint8_t Value = H.Lengths[static_cast<std::size_t>(I)];
            int Same = 1;
            while (I + Same < Total &&
                   H.Lengths[static_cast<std::size_t>(I) + static_cast<std::size_t>(Same)] ==
                       Value) {
                ++Same;
            }
            I += Same;
            if (Value == 0) {
                for (; Same >= 11; Same -= std::min(Same, 138)) {
                    Run(18, std::min(Same, 138) - 11);
                }
                if (Same >= 3) {
                    Run(17, Same - 3);
                    Same = 0;
                }
            } else {
                Run(Value, 0);
                for (--Same; Same >= 3; Same -= std::min(Same, 6)) {
                    Run(16, std::min(Same, 6) - 3);
                }
            }
            for (; Same > 0; --Same) {
                Run(Value, 0);
            }
        }
        rowdeflate::CodeLengths<rowdeflate::CodeLengthSymbols>(
            Frequency.data(), rowdeflate::MostCodeLengthBits, H.CodeLengthLengths.data());
        rowdeflate::CanonicalCodes(H.CodeLengthLengths.data(), rowdeflate::CodeLengthSymbols,
                                   H.CodeLengthCodes.data());
        H.CodeLengthCount = rowdeflate::CodeLengthSymbols;
        while (H.CodeLengthCount > 4 &&
               H.CodeLengthLengths[rowdeflate::CodeLengthOrder
                                       [static_cast<std::size_t>(H.CodeLengthCount) - 1]] == 0) {
            --H.CodeLengthCount;
        }
        H.Bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(H.CodeLengthCount);
        for (int S = 0; S < rowdeflate::CodeLengthSymbols; ++S) {
            const int Extra = S == 16 ? 2 : S == 17 ? 3 : S == 18 ? 7 : 0;
            H.Bits += static_cast<std::uint64_t>(Frequency[static_cast<std::size_t>(S)]) *
                      static_cast<std::uint64_t>(H.CodeLengthLengths[static_cast<std::size_t>(S)] +
                                                 Extra);
        }
    }

    // The bits the symbols take with these code lengths, extra bits included.
    std::uint64_t SymbolBits(const std::uint8_t *LiteralLengths,
                             const std::uint8_t *DistanceLengths) const {
        std::uint64_t Bits = 0;
        for (int S = 0; S < rowdeflate::LiteralLengthSymbols; ++S) {
            const int Extra =
                S > 256 ? rowdeflate::LengthExtra[static_cast<std::size_t>(S) - 257] : 0;
            Bits += static_cast<std::uint64_t>(LiteralCounts_[static_cast<std::size_t>(S)]) *
                    static_cast<std::uint64_t>(LiteralLengths[S] + Extra);
        }
        for (int S = 0; S < rowdeflate::DistanceSymbols; ++S) {
            Bits +=
                static_cast<std::uint64_t>(DistanceCounts_[static_cast<std::size_t>(S)]) *
                static_cast<std::uint64_t>(DistanceLengths[S] +
                                           rowdeflate::DistanceExtra[static_cast<std::size_t>(S)]);
        }
        return Bits;
    }

    // One last block, of the codes made for the symbols or of the fixed codes, whichever is
    // the shorter.
    void Write(std::vector<std::uint8_t> &Out, std::size_t &Used) {
        Header H;
        std::array<std::uint8_t, rowdeflate::LiteralLengthSymbols> LiteralLengthsMade{};
        std::uint8_t *LiteralLengths = LiteralLengthsMade.data();
        rowdeflate::CodeLengths<rowdeflate::LiteralLengthSymbols>(
            LiteralCounts_.data(), rowdeflate::MostBits, LiteralLengths);
        std::array<std::uint8_t, rowdeflate::DistanceSymbols> DistanceLengths{};
        rowdeflate::CodeLengths<rowdeflate::DistanceSymbols>(
            DistanceCounts_.data(), rowdeflate::MostBits, DistanceLengths.data());
        H.LiteralCount = rowdeflate::LiteralLengthSymbols;
        while (H.LiteralCount > 257 && LiteralLengths[H.LiteralCount - 1] == 0) {
            --H.LiteralCount;
        }
        H.DistanceCount = rowdeflate::DistanceSymbols;
        while (H.DistanceCount > 1 &&
               DistanceLengths[static_cast<std::size_t>(H.DistanceCount) - 1] == 0) {
            --H.DistanceCount;
        }
        // The distance lengths follow the literal/length lengths written.
        std::copy_n(LiteralLengths, H.LiteralCount, H.Lengths.begin());
        std::copy_n(DistanceLengths.begin(), H.DistanceCount, H.Lengths.begin() + H.LiteralCount);
        MakeHeader(H);
        const std::uint64_t Dynamic =
            3 + H.Bits + SymbolBits(LiteralLengths, DistanceLengths.data());

        std::array<std::uint8_t, 288> FixedLiteral{};
        std::fill_n(FixedLiteral.begin(), 144, std::uint8_t{8});
        std::fill_n(FixedLiteral.begin() + 144, 112, std::uint8_t{9});
        std::fill_n(FixedLiteral.begin() + 256, 24, std::uint8_t{7});
        std::fill_n(FixedLiteral.begin() + 280, 8, std::uint8_t{8});
        std::array<std::uint8_t, rowdeflate::DistanceSymbols> FixedDistance{};
        FixedDistance.fill(5);
        const std::uint64_t Fixed = 3 + SymbolBits(FixedLiteral.data(), FixedDistance.data());

        const bool UseFixed = Fixed <= Dynamic;
        const std::size_t Bytes = static_cast<std::size_t>(((UseFixed ? Fixed : Dynamic) + 7) / 8);
        // Room for a whole four bytes more than the bits fill.
        Out.resize(std::max(Out.size(), Used + Bytes + 4));
        lowbits::Writer Bits(Out.data() + Used);
        std::array<std::uint16_t, 288> LiteralCodes{};
        std::array<std::uint16_t, rowdeflate::DistanceSymbols> DistanceCodes{};
        const std::uint8_t *UsedLiteral = UseFixed ? FixedLiteral.data() : LiteralLengths;
        const std::uint8_t *UsedDistance = UseFixed ? FixedDistance.data() : DistanceLengths.data();
        rowdeflate::CanonicalCodes(UsedLiteral, UseFixed ? 288 : rowdeflate::LiteralLengthSymbols,
                                   LiteralCodes.data());
        rowdeflate::CanonicalCodes(UsedDistance, rowdeflate::DistanceSymbols, DistanceCodes.data());
        // The last block, its type: 1 fixed, 2 dynamic.
        Bits.Put(UseFixed ? 0x3U : 0x5U, 3);
        if (!UseFixed) {
            Bits.Put(static_cast<std::uint32_t>(H.LiteralCount - 257), 5);
            Bits.Put(static_cast<std::uint32_t>(H.DistanceCount - 1), 5);
            Bits.Put(static_cast<std::uint32_t>(H.CodeLengthCount - 4), 4);
            for (int I = 0; I < H.CodeLengthCount; ++I) {
                Bits.Put(
                    H.CodeLengthLengths[rowdeflate::CodeLengthOrder[static_cast<std::size_t>(I)]],
                    3);
            }
            for (int I = 0; I < H.RunCount; ++I) {
                const unsigned Symbol = H.Runs[static_cast<std::size_t>(I)] & 0xFFU;
                const unsigned Extra = H.Runs[static_cast<std::size_t>(I)] >> 8;
                Bits.Put(H.CodeLengthCodes[Symbol], H.CodeLengthLengths[Symbol]);
                if (Symbol >= 16) {
                    Bits.Put(Extra, Symbol == 16 ? 2 : Symbol == 17 ? 3 : 7);
                }
            }
        }
        for (const std::uint32_t Symbol : Symbols_) {
            if ((Symbol & MatchBit) == 0) {
                Bits.Put(LiteralCodes[Symbol], UsedLiteral[Symbol]);
                continue;
            }
            const unsigned Length = (Symbol >> 16) & 0x1FFU;
            const unsigned Distance = Symbol & 0xFFFFU;
            const unsigned LengthCode = rowdeflate::LengthCodes[Length];
            const unsigned LengthSymbol = 257 + LengthCode;
            Bits.Put(LiteralCodes[LengthSymbol] | (Length - rowdeflate::LengthBase[LengthCode])
                                                      << UsedLiteral[LengthSymbol],
                     UsedLiteral[LengthSymbol] + rowdeflate::LengthExtra[LengthCode]);
            const auto DistanceCode = static_cast<unsigned>(rowdeflate::DistanceCode(Distance));
            Bits.Put(DistanceCodes[DistanceCode] |
                         (Distance - rowdeflate::DistanceBase[DistanceCode])
                             << UsedDistance[DistanceCode],
                     UsedDistance[DistanceCode] + rowdeflate::DistanceExtra[DistanceCode]);
        }
        Bits.Put(LiteralCodes[rowdeflate::EndOfBlock], UsedLiteral[rowdeflate::EndOfBlock]);
        Bits.Finish();
        Used += Bytes;
    }

    std::vector<std::uint32_t> Symbols_;
    std::array<std::uint32_t, rowdeflate::LiteralLengthSymbols> LiteralCounts_{};
    std::array<std::uint32_t, rowdeflate::DistanceSymbols> DistanceCounts_{};
    // The match that the next may go on from.
    std::size_t PendingLength_ = 0;
    std::size_t PendingDistance_ = 0;
};

} // namespace palettepng
