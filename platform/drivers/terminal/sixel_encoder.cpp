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
// Room enough for the start of a picture, its registers and its end.
constexpr std::size_t HeaderRoom = 512;

// Sixteen columns of a band's row, or of a colour's masks, at once.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t LaneCount = 16;

constexpr std::uint64_t Ones = 0x0101010101010101ULL;

// A bit for each of eight bytes (each below 0x80) that is not 0, the first byte lowest.
unsigned NotBlank(std::uint64_t Eight) {
    // 0x7F added to a byte below 0x80 sets its top bit unless it was 0, and carries no further.
    const std::uint64_t Set = ((Eight + Ones * 0x7F) & (Ones * 0x80)) >> 7;
    // The product gathers byte i's bit into bit 56 + i, and nothing else into those bits.
    return static_cast<unsigned>((Set * 0x0102040810204080ULL) >> 56);
}

unsigned NotBlank(const Lanes &Sixteen) {
    std::uint64_t Half[2];
    std::memcpy(Half, &Sixteen, sizeof Half);
    return NotBlank(Half[0]) | NotBlank(Half[1]) << 8;
}

// Words of 64 bits, a bit a column.
std::size_t WordsFor(std::size_t Columns) {
    return (Columns + 63) / 64;
}

// What NextBit looks for: a set bit, or a clear one (the word turned over).
constexpr std::uint64_t Set = 0;
constexpr std::uint64_t Clear = ~std::uint64_t{0};

// The first column from from on whose bit is set (or clear), end when none is before end.
// Bits past end in its last word are clear.
int NextBit(const std::uint64_t *Words, int From, int End, std::uint64_t Looked) {
    if (From >= End) {
        return End;
    }
    std::size_t At = static_cast<std::size_t>(From) / 64;
    const std::size_t Last = static_cast<std::size_t>(End - 1) / 64;
    std::uint64_t Word = (Words[At] ^ Looked) & (Clear << (From % 64));
    while (Word == 0) {
        if (++At > Last) {
            return End;
        }
        Word = Words[At] ^ Looked;
    }
    return std::min(End, static_cast<int>(At * 64) + __builtin_ctzll(Word));
}

// The most characters PutNumber writes.
constexpr std::size_t LongestNumber = 10;

// Each writes at to and returns past what it wrote.
char *PutNumber(char *To, int Value) {
    char Digits[LongestNumber];
    int N = 0;
    do {
        Digits[N++] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    } while (Value > 0);
    while (N > 0) {
        *To++ = Digits[--N];
    }
    return To;
}

// A run of one sixel, as one repeat when that is shorter; never longer than the run.
char *PutRun(char *To, int Sixel, int Times) {
    const char Character = static_cast<char>(Blank + Sixel);
    if (Times > 3) {
        *To++ = '!';
        To = PutNumber(To, Times);
        *To++ = Character;
        return To;
    }
    for (int I = 0; I < Times; ++I) {
        *To++ = Character;
    }
    return To;
}

char *PutText(char *To, const char *Text) {
    while (*Text != '\0') {
        *To++ = *Text++;
    }
    return To;
}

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

char *SixelEncoder::Room(std::size_t Most) {
    if (Text_.size() < Length_ + Most) {
        Text_.resize(std::max(Length_ + Most, 2 * Text_.size()));
    }
    return Text_.data() + Length_;
}

void SixelEncoder::Done(const char *End) {
    Length_ = static_cast<std::size_t>(End - Text_.data());
}

void SixelEncoder::Band(const std::uint8_t *const *Rows, const std::uint8_t *RowBits, int Distinct,
                        int Width, int Count, std::uint8_t All) {
    const std::size_t W = static_cast<std::size_t>(Width);
    TakeMasks(Rows, RowBits, Distinct, Width, Count, All);
    FindStretches(W, Count);
    PaintStretches(W, All);
}

void SixelEncoder::TakeMasks(const std::uint8_t *const *Rows, const std::uint8_t *RowBits,
                             int Distinct, int Width, int Count, std::uint8_t All) {
    const std::size_t W = static_cast<std::size_t>(Width);
    const std::size_t Words = WordsFor(W);
    std::uint8_t *const Masks = Masks_.data();
    std::uint64_t *const Reached = Reached_.data();
    Lanes Bits[MinHeight];
    for (int I = 0; I < Distinct; ++I) {
        Bits[I] = Lanes{} + RowBits[I];
    }
    const Lanes Whole = Lanes{} + All;
    for (std::size_t X = 0; X < W; X += LaneCount) {
        const std::size_t Columns = std::min<std::size_t>(LaneCount, W - X);
        const unsigned Kept = Columns == LaneCount ? 0xFFFFU : (1U << Columns) - 1;
        // Every mask byte and reach bit of the columns is written, none left from the band
        // before; past the band's end the rows read as colour 0 and are not kept.
        auto Store = [&](int Colour, const Lanes &Mask, unsigned Reach) {
            std::uint8_t *To = Masks + static_cast<std::size_t>(Colour) * W + X;
            if (Columns == LaneCount) {
                std::memcpy(To, &Mask, LaneCount);
            } else {
                std::memcpy(To, &Mask, Columns);
            }
            std::uint64_t &Word = Reached[static_cast<std::size_t>(Colour) * Words + X / 64];
            const std::uint64_t Set = static_cast<std::uint64_t>(Reach & Kept) << (X % 64);
            Word = X % 64 == 0 ? Set : Word | Set;
        };
        Lanes Row[MinHeight];
        Lanes Any{};
        for (int I = 0; I < Distinct; ++I) {
            if (Columns == LaneCount) {
                std::memcpy(&Row[I], Rows[I] + X, LaneCount);
            } else {
                Row[I] = Lanes{};
                std::memcpy(&Row[I], Rows[I] + X, Columns);
            }
            Any |= Row[I];
        }
        // Where the whole band is colour 0, as most of a picture is, the masks are known.
        if (NotBlank(Any) == 0) {
            Store(0, Whole, 0xFFFFU);
            for (int Colour = 1; Colour < Count; ++Colour) {
                Store(Colour, Lanes{}, 0);
            }
            continue;
        }
        for (int Colour = 0; Colour < Count; ++Colour) {
            const Lanes Number = Lanes{} + static_cast<std::uint8_t>(Colour);
            Lanes Mask{};
            for (int I = 0; I < Distinct; ++I) {
                Mask |= (Row[I] == Number) & Bits[I];
            }
            Store(Colour, Mask, NotBlank(Mask));
        }
    }
}

void SixelEncoder::FindStretches(std::size_t W, int Count) {
    const int Width = static_cast<int>(W);
    const std::size_t Words = WordsFor(W);
    Stretches_.clear();
    for (int Colour = 0; Colour < Count; ++Colour) {
        const std::uint64_t *Reach = Reached_.data() + static_cast<std::size_t>(Colour) * Words;
        for (int From = NextBit(Reach, 0, Width, Set); From < Width;) {
            // Past a gap of blank columns, as past the band's end, a new stretch begins.
            int To = NextBit(Reach, From + 1, Width, Clear);
            while (To < Width) {
                const int Next = NextBit(Reach, To, Width, Set);
                // A gap between two columns of numbers is whole columns of the picture.
                if (Next >= Width || (Next - To) * Scaled_.Scale >= LongestGap) {
                    break;
                }
                To = NextBit(Reach, Next + 1, Width, Clear);
            }
            Stretches_.push_back({Colour, From, To});
            From = NextBit(Reach, To, Width, Set);
        }
    }
    // By where they start and the longer first, the colours in their order where stretches are
    // alike: sorted by insertion, as a band has few and each colour's are in order already.
    for (std::size_t I = 1; I < Stretches_.size(); ++I) {
        const Stretch S = Stretches_[I];
        std::size_t At = I;
        for (; At > 0; --At) {
            const Stretch &Before = Stretches_[At - 1];
            if (Before.From < S.From || (Before.From == S.From && Before.To >= S.To)) {
                break;
            }
            Stretches_[At] = Before;
        }
        Stretches_[At] = S;
    }
}

int SixelEncoder::PictureColumn(int Column) const {
    return std::clamp(Column * Scaled_.Scale - Scaled_.SkipColumns, 0, Width_);
}

void SixelEncoder::PaintStretches(std::size_t W, std::uint8_t All) {
    // A stretch costs at most its colour, a run of blanks up to it and a character a column,
    // and a pass one carriage return.
    std::size_t Most = 1;
    for (const Stretch &S : Stretches_) {
        Most += 4 + LongestNumber + 2 +
                static_cast<std::size_t>(PictureColumn(S.To) - PictureColumn(S.From));
    }
    char *To = Room(Most);
    // Passes along the band, each taking every stretch that starts past the one before, the
    // others kept in their order for the next; the first pass paints its stretches whole. A
    // stretch starts with a sixel that is not blank and its runs are as long as they go, so
    // no run is written in two parts. Columns of numbers are counted here, those of the
    // picture written.
    int At = 0;
    bool Whole = true;
    std::size_t Left = Stretches_.size();
    while (Left > 0) {
        if (At > Stretches_.front().From) {
            *To++ = '$';
            At = 0;
        }
        std::size_t Kept = 0;
        for (std::size_t I = 0; I < Left; ++I) {
            const Stretch S = Stretches_[I];
            if (S.From < At) {
                Stretches_[Kept++] = S;
                continue;
            }
            if (S.Colour != Colour_) {
                *To++ = '#';
                To = PutNumber(To, S.Colour);
                Colour_ = S.Colour;
            }
            To = PutRun(To, 0, PictureColumn(S.From) - PictureColumn(At));
            if (Whole) {
                To = PutRun(To, All, PictureColumn(S.To) - PictureColumn(S.From));
            } else {
                const std::uint8_t *Mask = Masks_.data() + static_cast<std::size_t>(S.Colour) * W;
                for (int Column = S.From; Column < S.To;) {
                    int End = Column + 1;
                    while (End < S.To && Mask[End] == Mask[Column]) {
                        ++End;
                    }
                    To = PutRun(To, Mask[Column], PictureColumn(End) - PictureColumn(Column));
                    Column = End;
                }
            }
            At = S.To;
        }
        Left = Kept;
        Whole = false;
    }
    Done(To);
}

std::string SixelEncoder::Encode(const std::uint8_t *Numbers, int Width, int Height,
                                 const std::uint8_t (*Rgb)[3], int Count) {
    std::string Out;
    EncodeInto(Out, Numbers, Width, Height, Rgb, Count);
    return Out;
}

void SixelEncoder::EncodeInto(std::string &Out, const std::uint8_t *Numbers, int Width, int Height,
                              const std::uint8_t (*Rgb)[3], int Count) {
    EncodeInto(Out, Numbers, Width, Height, Scaling{}, Rgb, Count);
}

void SixelEncoder::EncodeInto(std::string &Out, const std::uint8_t *Numbers, int Width, int Height,
                              Scaling Scaled, const std::uint8_t (*Rgb)[3], int Count) {
    const auto Below = [&Scaled](int Skip) { return Skip >= 0 && Skip < Scaled.Scale; };
    if (Width <= 0 || Height < MinHeight || Count < 1 || Count > MostColours || Scaled.Scale < 1 ||
        !Below(Scaled.SkipColumns) || !Below(Scaled.SkipRows)) {
        return;
    }
    Width_ = Width;
    Scaled_ = Scaled;
    Length_ = 0;
    char *To = Room(HeaderRoom);
    To = PutText(To, escapes::SixelStart);
    To = PutText(To, escapes::SixelRasterAttributes);
    To = PutNumber(To, Width);
    *To++ = ';';
    To = PutNumber(To, Height);
    for (int Colour = 0; Colour < Count; ++Colour) {
        *To++ = '#';
        To = PutNumber(To, Colour);
        To = PutText(To, ";2");
        for (int C = 0; C < 3; ++C) {
            std::int8_t &Percent = Percents_[Rgb[Colour][C]];
            if (Percent < 0) {
                Percent = static_cast<std::int8_t>(PercentFor(Rgb[Colour][C]));
            }
            *To++ = ';';
            To = PutNumber(To, Percent);
        }
    }
    Done(To);
    // The columns of numbers a row.
    const int Columns = (Width - 1 + Scaled.SkipColumns) / Scaled.Scale + 1;
    const std::size_t W = static_cast<std::size_t>(Columns);
    Masks_.resize(static_cast<std::size_t>(Count) * W);
    Reached_.resize(static_cast<std::size_t>(Count) * WordsFor(W));
    Colour_ = -1;
    for (int Top = 0; Top < Height; Top += MinHeight) {
        if (Top > 0) {
            *Room(1) = '-';
            ++Length_;
        }
        // The band's rows of numbers, each once, with the bits of the rows it stands for.
        const int Tall = std::min(MinHeight, Height - Top);
        const std::uint8_t *Rows[MinHeight];
        std::uint8_t RowBits[MinHeight];
        int Distinct = 0;
        int Shown = -1;
        for (int Row = 0; Row < Tall; ++Row) {
            const int Index = (Top + Row + Scaled.SkipRows) / Scaled.Scale;
            if (Index != Shown) {
                Rows[Distinct] = Numbers + static_cast<std::size_t>(Index) * W;
                RowBits[Distinct++] = 0;
                Shown = Index;
            }
            RowBits[Distinct - 1] = static_cast<std::uint8_t>(RowBits[Distinct - 1] | 1U << Row);
        }
        Band(Rows, RowBits, Distinct, Columns, Count, static_cast<std::uint8_t>((1U << Tall) - 1));
    }
    Done(PutText(Room(HeaderRoom), escapes::StringTerminator));
    Out.append(Text_.data(), Length_);
}

} // namespace terminal
