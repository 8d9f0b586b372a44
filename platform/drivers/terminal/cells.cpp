#include "cells.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace terminal {

bool Layout::operator==(const Layout &O) const {
    return Cols == O.Cols && Rows == O.Rows && CellDotsX == O.CellDotsX &&
           CellDotsY == O.CellDotsY && Num == O.Num && Den == O.Den && DotsX == O.DotsX &&
           DotsY == O.DotsY && OffsetX == O.OffsetX && OffsetY == O.OffsetY &&
           OriginCol == O.OriginCol && OriginRow == O.OriginRow;
}

Layout FitPicture(int Width, int Height, int Cols, int Rows, Glyphs Glyphs) {
    Layout Layout;
    if (Glyphs == Glyphs::Ascii) {
        Layout.CellDotsX = 1;
        Layout.CellDotsY = 2;
    }
    if (Cols <= 0 || Rows <= 0 || Width <= 0 || Height <= 0) {
        return Layout;
    }
    Layout.Cols = Cols;
    Layout.Rows = Rows;
    const long GridX = static_cast<long>(Cols) * Layout.CellDotsX;
    const long GridY = static_cast<long>(Rows) * Layout.CellDotsY;
    // The axis that runs out of dots first sets the factor for both.
    if (static_cast<long>(Width) * GridY >= static_cast<long>(Height) * GridX) {
        Layout.Num = static_cast<int>(GridX);
        Layout.Den = Width;
    } else {
        Layout.Num = static_cast<int>(GridY);
        Layout.Den = Height;
    }
    if (Layout.Num >= Layout.Den) {
        Layout.Num = 1;
        Layout.Den = 1;
    }
    Layout.DotsX = static_cast<int>(static_cast<long>(Width - 1) * Layout.Num / Layout.Den) + 1;
    Layout.DotsY = static_cast<int>(static_cast<long>(Height - 1) * Layout.Num / Layout.Den) + 1;
    Layout.OffsetX = static_cast<int>((GridX - Layout.DotsX) / 2);
    Layout.OffsetY = static_cast<int>((GridY - Layout.DotsY) / 2);
    return Layout;
}

namespace {

// The dot pixel P lands on, along an axis placed from Offset.
int DotOf(const Layout &Layout, int P, int Offset) {
    return Offset + static_cast<int>(static_cast<long>(P) * Layout.Num / Layout.Den);
}

// The first pixel, of Count along an axis placed from Offset, that lands on dot Dot or past it.
int FirstPixelAt(const Layout &Layout, int Dot, int Offset, int Count) {
    const long Along = Dot - Offset;
    if (Along <= 0) {
        return 0;
    }
    // floor(P * Num / Den) >= Along exactly when P * Num >= Along * Den.
    const long First = (Along * Layout.Den + Layout.Num - 1) / Layout.Num;
    return static_cast<int>(std::min<long>(First, Count));
}

// The cells an axis of Count cells of CellDots dots reaches from pixel From to To (past the
// last), clamped to the grid: [First, Last).
std::pair<int, int> CellsAlong(const Layout &Layout, int From, int To, int Offset, int CellDots,
                               int Count) {
    const int First = DotOf(Layout, From, Offset) / CellDots;
    const int Last = DotOf(Layout, To - 1, Offset) / CellDots + 1;
    return {std::clamp(First, 0, Count), std::clamp(Last, 0, Count)};
}

} // namespace

CellRect CellsReached(const Layout &Layout, int PictureWidth, int PictureHeight, int X, int Y,
                      int Width, int Height) {
    const int Left = std::max(X, 0);
    const int Top = std::max(Y, 0);
    const int Right = std::min(X + Width, PictureWidth);
    const int Bottom = std::min(Y + Height, PictureHeight);
    if (Left >= Right || Top >= Bottom || Layout.Cols <= 0 || Layout.Rows <= 0) {
        return {};
    }
    const auto [Col, ColEnd] =
        CellsAlong(Layout, Left, Right, Layout.OffsetX, Layout.CellDotsX, Layout.Cols);
    const auto [Row, RowEnd] =
        CellsAlong(Layout, Top, Bottom, Layout.OffsetY, Layout.CellDotsY, Layout.Rows);
    return {Col, Row, ColEnd - Col, RowEnd - Row};
}

CellGrid ToCells(const std::uint8_t *Pixels, int Width, int Height, const Layout &Layout) {
    CellGrid Grid;
    Grid.Layout = Layout;
    Grid.Cells.assign(static_cast<std::size_t>(Layout.Cols) * static_cast<std::size_t>(Layout.Rows),
                      Cell{});
    ToCellsIn(Grid, Pixels, Width, Height, {0, 0, Layout.Cols, Layout.Rows});
    return Grid;
}

void ToCellsIn(CellGrid &Grid, const std::uint8_t *Pixels, int Width, int Height,
               const CellRect &Area) {
    CellsWork Work;
    ToCellsIn(Grid, Pixels, Width, Height, Area, Work);
}

namespace {

// Bit I set for each pixel I of the 64 from At that has a colour: a cache line of the picture
// looked at in four loads, most of them black.
std::uint64_t LitOf64(const std::uint8_t *At) {
#if defined(__SSE2__)
    const __m128i Colour = _mm_set1_epi8(0x0F);
    const __m128i Black = _mm_setzero_si128();
    std::uint64_t Unlit = 0;
    for (int Part = 0; Part < 4; ++Part) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): an unaligned load.
        const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(At + 16 * Part));
        const int Zero = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(Sixteen, Colour), Black));
        Unlit |= static_cast<std::uint64_t>(static_cast<unsigned>(Zero) & 0xFFFFu) << (16 * Part);
    }
    return ~Unlit;
#else
    std::uint64_t Lit = 0;
    for (int I = 0; I < 64; ++I) {
        Lit |= static_cast<std::uint64_t>((At[I] & 0x0F) != 0) << I;
    }
    return Lit;
#endif
}

// The colour most of the pixels of [Left, Right) x [Top, Bottom) that have one have, the
// higher on a tie.
std::uint8_t MostColour(const std::uint8_t *Pixels, int Width, int Left, int Right, int Top,
                        int Bottom) {
    std::array<int, 16> Count{};
    for (int Y = Top; Y < Bottom; ++Y) {
        const std::uint8_t *Line = Pixels + static_cast<std::size_t>(Y) * Width;
        for (int X = Left; X < Right; ++X) {
            ++Count[Line[X] & 0x0F];
        }
    }
    std::uint8_t Most = 0;
    for (int C = 1; C < 16; ++C) {
        if (Count[C] != 0 && (Most == 0 || Count[C] >= Count[Most])) {
            Most = static_cast<std::uint8_t>(C);
        }
    }
    return Most;
}

} // namespace

void ToCellsIn(CellGrid &Grid, const std::uint8_t *Pixels, int Width, int Height,
               const CellRect &Area, CellsWork &Work) {
    const Layout &Layout = Grid.Layout;
    if (Area.Empty() || Grid.Cells.empty()) {
        return;
    }
    const std::size_t Stride = static_cast<std::size_t>(Layout.Cols);
    const std::size_t AreaCols = static_cast<std::size_t>(Area.Width);
    // The pixels that land on the area's cells, and no others.
    const int Left = FirstPixelAt(Layout, Area.X * Layout.CellDotsX, Layout.OffsetX, Width);
    const int Right =
        FirstPixelAt(Layout, (Area.X + Area.Width) * Layout.CellDotsX, Layout.OffsetX, Width);

    // Where each pixel column lands: its cell and the dot inside that cell, worked out once
    // for a layout.
    std::vector<CellsWork::Place> &Across = Work.Across;
    if (Work.AcrossWidth != Width || !(Work.AcrossLayout == Layout)) {
        Across.resize(static_cast<std::size_t>(Width));
        for (int X = 0; X < Width; ++X) {
            const int Dot = DotOf(Layout, X, Layout.OffsetX);
            Across[static_cast<std::size_t>(X)] = {Dot / Layout.CellDotsX, Dot % Layout.CellDotsX};
        }
        Work.AcrossWidth = Width;
        Work.AcrossLayout = Layout;
    }

    // A row of cells at a time, from the pixel rows that land on it: each cell's dots and the
    // colours its lit pixels have, one bit each. Most cells have one colour or none; only
    // those with more count their pixels' colours.
    std::vector<std::uint8_t> &Dots = Work.Dots;
    std::vector<std::uint16_t> &Colours = Work.Colours;
    Dots.resize(AreaCols);
    Colours.resize(AreaCols);
    for (int Row = Area.Y; Row < Area.Y + Area.Height; ++Row) {
        std::fill(Dots.begin(), Dots.end(), 0);
        std::fill(Colours.begin(), Colours.end(), 0);
        const int Top = FirstPixelAt(Layout, Row * Layout.CellDotsY, Layout.OffsetY, Height);
        const int Bottom =
            FirstPixelAt(Layout, (Row + 1) * Layout.CellDotsY, Layout.OffsetY, Height);
        for (int Y = Top; Y < Bottom; ++Y) {
            const int RowDot = DotOf(Layout, Y, Layout.OffsetY) % Layout.CellDotsY;
            const std::uint8_t *Line = Pixels + static_cast<std::size_t>(Y) * Width;
            auto Light = [&](int X) {
                const unsigned Colour = Line[X] & 0x0Fu;
                const CellsWork::Place Column = Across[static_cast<std::size_t>(X)];
                const std::size_t InArea = static_cast<std::size_t>(Column.Cell - Area.X);
                Dots[InArea] |=
                    static_cast<std::uint8_t>(1u << (RowDot * Layout.CellDotsX + Column.Dot));
                Colours[InArea] |= static_cast<std::uint16_t>(1u << Colour);
            };
            // Most of the picture is black: only the lit pixels of 64 are looked at.
            int X = Left;
            for (; X + 64 <= Right; X += 64) {
                for (std::uint64_t Lit = LitOf64(Line + X); Lit != 0; Lit &= Lit - 1) {
                    Light(X + __builtin_ctzll(Lit));
                }
            }
            for (; X < Right; ++X) {
                if ((Line[X] & 0x0F) != 0) {
                    Light(X);
                }
            }
        }
        Cell *Out = Grid.Cells.data() + static_cast<std::size_t>(Row) * Stride + Area.X;
        for (std::size_t I = 0; I < AreaCols; ++I) {
            // Colour 0 is never lit: the bit of each colour seen.
            const unsigned Seen = Colours[I] & ~1u;
            std::uint8_t Colour = 0;
            if (Seen != 0 && (Seen & (Seen - 1)) == 0) {
                Colour = static_cast<std::uint8_t>(__builtin_ctz(Seen));
            } else if (Seen != 0) {
                const int Col = Area.X + static_cast<int>(I);
                Colour =
                    MostColour(Pixels, Width,
                               std::max(Left, FirstPixelAt(Layout, Col * Layout.CellDotsX,
                                                           Layout.OffsetX, Width)),
                               std::min(Right, FirstPixelAt(Layout, (Col + 1) * Layout.CellDotsX,
                                                            Layout.OffsetX, Width)),
                               Top, Bottom);
            }
            Out[I] = {Dots[I], Colour};
        }
    }
}

void CopyCells(CellGrid &To, const CellGrid &From, const CellRect &Area) {
    const std::size_t Stride = static_cast<std::size_t>(From.Layout.Cols);
    for (int Row = Area.Y; Row < Area.Y + Area.Height; ++Row) {
        const std::size_t At = static_cast<std::size_t>(Row) * Stride + Area.X;
        std::copy_n(From.Cells.begin() + static_cast<std::ptrdiff_t>(At), Area.Width,
                    To.Cells.begin() + static_cast<std::ptrdiff_t>(At));
    }
}

char32_t Glyph(const Cell &Cell, Glyphs Glyphs) {
    if (Glyphs == Glyphs::Ascii) {
        static constexpr char32_t Ascii[] = {U' ', U'\'', U'.', U':'};
        return Ascii[Cell.Dots & 3];
    }
    if (Cell.Dots == 0) {
        return U' ';
    }
    // Our dot order is row by row; braille numbers its dots down the left column first, with the
    // bottom row added later as bits 6 and 7.
    static constexpr std::uint8_t Braille[8] = {0x01, 0x08, 0x02, 0x10, 0x04, 0x20, 0x40, 0x80};
    unsigned Pattern = 0;
    for (int Bit = 0; Bit < 8; ++Bit) {
        if (Cell.Dots & (1u << Bit)) {
            Pattern |= Braille[Bit];
        }
    }
    return static_cast<char32_t>(0x2800 + Pattern);
}

} // namespace terminal
