#include "sixel_encoder.h"

#include "escape_codes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace terminal {

namespace {

constexpr int MostColours = 16;
// Fewer blank columns than this between two sixels of a colour cost less drawn as blanks than
// as a new stretch.
constexpr int LongestGap = 10;
// A sixel with no row set; the others are this plus their six bits.
constexpr char Blank = '?';

} // namespace

int ByteFromPercent(int Percent) {
    return (Percent * 255 + 50) / 100;
}

int PercentFor(std::uint8_t Value) {
    int Best = 0;
    for (int Percent = 1; Percent <= 100; ++Percent) {
        if (std::abs(ByteFromPercent(Percent) - Value) < std::abs(ByteFromPercent(Best) - Value)) {
            Best = Percent;
        }
    }
    return Best;
}

void SixelEncoder::Number(int Value) {
    char Digits[12];
    int N = 0;
    do {
        Digits[N++] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    } while (Value > 0);
    while (N > 0) {
        Out_ += Digits[--N];
    }
}

void SixelEncoder::Flush() {
    if (Times_ > 3) {
        Out_ += '!';
        Number(Times_);
        Out_ += static_cast<char>(Blank + Repeated_);
    } else {
        Out_.append(static_cast<std::size_t>(Times_), static_cast<char>(Blank + Repeated_));
    }
    Repeated_ = -1;
    Times_ = 0;
}

void SixelEncoder::Put(int Sixel, int Times) {
    if (Sixel != Repeated_) {
        if (Times_ > 0) {
            Flush();
        }
        Repeated_ = Sixel;
    }
    Times_ += Times;
}

bool SixelEncoder::EightColumnsOfTwo(const std::uint64_t *Eight, int Rows, int X, std::size_t W,
                                     std::uint8_t All, int *First, int *Last) {
    // The one colour besides 0, from the first row that has it.
    std::uint64_t Colour = 0;
    for (int Row = 0; Row < Rows && Colour == 0; ++Row) {
        Colour = Eight[Row] & 0xFF;
        for (int K = 1; K < 8 && Colour == 0; ++K) {
            Colour = (Eight[Row] >> (8 * K)) & 0xFF;
        }
    }
    if (Colour == 0 || Colour >= MostColours) {
        return false;
    }
    // A byte a column: bit row set where that row is the colour, each row 0 or the colour.
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    std::uint64_t Bits = 0;
    for (int Row = 0; Row < Rows; ++Row) {
        const std::uint64_t V = Eight[Row];
        // Numbers are below 16: a byte is not 0 where one of its low four bits is set.
        const std::uint64_t Set = (V | V >> 1 | V >> 2 | V >> 3) & Ones;
        if (V != Set * Colour) {
            return false;
        }
        Bits |= Set << Row;
    }
    const std::uint64_t Black = (Ones * All) & ~Bits;
    std::memcpy(Masks_.data() + X, &Black, 8);
    std::memcpy(Masks_.data() + static_cast<std::size_t>(Colour) * W + X, &Bits, 8);
    const int C = static_cast<int>(Colour);
    First[C] = std::min(First[C], X);
    Last[C] = X + 7;
    if (Black != 0) {
        First[0] = std::min(First[0], X);
        Last[0] = X + 7;
    }
    return true;
}

void SixelEncoder::Band(const std::uint8_t *Numbers, int Width, int Rows, int Count) {
    const std::size_t W = static_cast<std::size_t>(Width);
    std::fill(Masks_.begin(), Masks_.begin() + static_cast<std::ptrdiff_t>(Count * W), 0);
    // The columns each colour reaches in this band, to look for its stretches only there.
    int First[MostColours];
    int Last[MostColours];
    std::fill(First, First + Count, Width);
    std::fill(Last, Last + Count, -1);
    const std::uint8_t All = static_cast<std::uint8_t>((1 << Rows) - 1);
    TakeMasks(Numbers, Width, Rows, All, First, Last);
    FindStretches(W, Count, First, Last);
    PaintStretches(W, All);
}

void SixelEncoder::TakeMasks(const std::uint8_t *Numbers, int Width, int Rows, std::uint8_t All,
                             int *First, int *Last) {
    const std::size_t W = static_cast<std::size_t>(Width);
    for (int X = 0; X < Width; X += 8) {
        const int Columns = std::min(8, Width - X);
        // Eight columns at once where the whole band there is colour 0, as most of a picture is.
        if (Columns == 8) {
            std::uint64_t Eight[6];
            std::uint64_t Any = 0;
            for (int Row = 0; Row < Rows; ++Row) {
                std::memcpy(&Eight[Row], Numbers + static_cast<std::size_t>(Row) * W + X, 8);
                Any |= Eight[Row];
            }
            if (Any == 0) {
                std::memset(Masks_.data() + X, All, 8);
                First[0] = std::min(First[0], X);
                Last[0] = X + 7;
                continue;
            }
            if (EightColumnsOfTwo(Eight, Rows, X, W, All, First, Last)) {
                continue;
            }
        }
        // A column's rows gathered while they are one colour, each colour's bits stored once.
        unsigned Present = 0;
        for (int Column = X; Column < X + Columns; ++Column) {
            int Colour = Numbers[Column];
            unsigned Bits = 1;
            for (int Row = 1; Row < Rows; ++Row) {
                const int Next = Numbers[static_cast<std::size_t>(Row) * W + Column];
                if (Next != Colour) {
                    Masks_[static_cast<std::size_t>(Colour) * W + Column] |=
                        static_cast<std::uint8_t>(Bits);
                    Present |= 1U << Colour;
                    Colour = Next;
                    Bits = 0;
                }
                Bits |= 1U << Row;
            }
            Masks_[static_cast<std::size_t>(Colour) * W + Column] |=
                static_cast<std::uint8_t>(Bits);
            Present |= 1U << Colour;
        }
        // The reach of each colour to the eight columns: past its last sixel the mask is blank.
        for (; Present != 0; Present &= Present - 1) {
            const int Colour = __builtin_ctz(Present);
            First[Colour] = std::min(First[Colour], X);
            Last[Colour] = X + Columns - 1;
        }
    }
}

void SixelEncoder::FindStretches(std::size_t W, int Count, const int *First, const int *Last) {
    // The stretches, by where they start and the longer first, each after those like it.
    Stretches_.clear();
    for (int Colour = 0; Colour < Count; ++Colour) {
        const std::uint8_t *Mask = Masks_.data() + static_cast<std::size_t>(Colour) * W;
        // Past the colour's last sixel everything is blank, as past the band's end.
        const int End = Last[Colour] + 1;
        for (int From = First[Colour]; From < End; ++From) {
            if (Mask[From] == 0) {
                continue;
            }
            int To = From + 1;
            while (To < End) {
                if (Mask[To] != 0) {
                    ++To;
                    continue;
                }
                int Gap = 1;
                while (To + Gap < End && Mask[To + Gap] == 0) {
                    ++Gap;
                }
                if (Gap >= LongestGap || To + Gap >= End) {
                    break;
                }
                To += Gap;
            }
            const Stretch Made{Colour, From, To};
            const auto At =
                std::find_if(Stretches_.begin(), Stretches_.end(), [&Made](const Stretch &S) {
                    return Made.From < S.From || (Made.From == S.From && Made.To > S.To);
                });
            Stretches_.insert(At, Made);
            From = To - 1;
        }
    }
}

void SixelEncoder::PaintStretches(std::size_t W, std::uint8_t All) {
    // Passes along the band, each taking every stretch that starts past the one before; the
    // first pass paints its stretches whole.
    int At = 0;
    bool Whole = true;
    while (!Stretches_.empty()) {
        if (At > Stretches_.front().From) {
            Out_ += '$';
            At = 0;
        }
        for (auto S = Stretches_.begin(); S != Stretches_.end();) {
            if (S->From < At) {
                ++S;
                continue;
            }
            if (S->Colour != Colour_) {
                Out_ += '#';
                Number(S->Colour);
                Colour_ = S->Colour;
            }
            if (S->From > At) {
                Put(0, S->From - At);
            }
            if (Whole) {
                Put(All, S->To - S->From);
            } else {
                const std::uint8_t *Mask = Masks_.data() + static_cast<std::size_t>(S->Colour) * W;
                for (int Column = S->From; Column < S->To;) {
                    int End = Column + 1;
                    while (End < S->To && Mask[End] == Mask[Column]) {
                        ++End;
                    }
                    Put(Mask[Column], End - Column);
                    Column = End;
                }
            }
            Flush();
            At = S->To;
            S = Stretches_.erase(S);
        }
        Whole = false;
    }
}

std::string SixelEncoder::Encode(const std::uint8_t *Numbers, int Width, int Height,
                                 const std::uint8_t (*Rgb)[3], int Count) {
    std::string Out;
    EncodeInto(Out, Numbers, Width, Height, Rgb, Count);
    return Out;
}

void SixelEncoder::EncodeInto(std::string &Out, const std::uint8_t *Numbers, int Width, int Height,
                              const std::uint8_t (*Rgb)[3], int Count) {
    if (Width <= 0 || Height < MinHeight || Count < 1 || Count > MostColours) {
        return;
    }
    // Written into Out_ by the parts below: its room is lent to it meanwhile.
    Out_.swap(Out);
    Out_ += escapes::SixelStart;
    Out_ += escapes::SixelRasterAttributes;
    Number(Width);
    Out_ += ';';
    Number(Height);
    for (int Colour = 0; Colour < Count; ++Colour) {
        Out_ += '#';
        Number(Colour);
        Out_ += ";2";
        for (int C = 0; C < 3; ++C) {
            std::int8_t &Percent = Percents_[Rgb[Colour][C]];
            if (Percent < 0) {
                Percent = static_cast<std::int8_t>(PercentFor(Rgb[Colour][C]));
            }
            Out_ += ';';
            Number(Percent);
        }
    }
    Masks_.resize(static_cast<std::size_t>(Count) * static_cast<std::size_t>(Width));
    Colour_ = -1;
    for (int Top = 0; Top < Height; Top += 6) {
        if (Top > 0) {
            Out_ += '-';
        }
        Band(Numbers + static_cast<std::size_t>(Top) * static_cast<std::size_t>(Width), Width,
             std::min(6, Height - Top), Count);
    }
    Out_ += escapes::StringTerminator;
    Out_.swap(Out);
}

} // namespace terminal
