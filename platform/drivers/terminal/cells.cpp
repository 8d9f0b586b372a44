#include "cells.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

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

constexpr std::uint64_t Low4 = 0x0F0F0F0F0F0F0F0Full;

namespace {

// No pixel of the 32 from At has a colour.
bool Black32(const std::uint8_t *At) {
    std::array<std::uint64_t, 4> Lanes{};
    std::memcpy(Lanes.data(), At, sizeof Lanes);
    return ((Lanes[0] | Lanes[1] | Lanes[2] | Lanes[3]) & Low4) == 0;
}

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

void ToCellsIn(CellGrid &Grid, const std::uint8_t *Pixels, int Width, int Height,
               const CellRect &Area, CellsWork &Work) {
    const Layout &Layout = Grid.Layout;
    if (Area.Empty() || Grid.Cells.empty()) {
        return;
    }
    const std::size_t Stride = static_cast<std::size_t>(Layout.Cols);
    const std::size_t AreaCols = static_cast<std::size_t>(Area.Width);
    for (int Row = Area.Y; Row < Area.Y + Area.Height; ++Row) {
        std::fill_n(Grid.Cells.begin() + static_cast<std::ptrdiff_t>(Row * Stride + Area.X),
                    AreaCols, Cell{});
    }
    // The pixels that land on the area's cells, and no others.
    const int Left = FirstPixelAt(Layout, Area.X * Layout.CellDotsX, Layout.OffsetX, Width);
    const int Right =
        FirstPixelAt(Layout, (Area.X + Area.Width) * Layout.CellDotsX, Layout.OffsetX, Width);
    const int Top = FirstPixelAt(Layout, Area.Y * Layout.CellDotsY, Layout.OffsetY, Height);
    const int Bottom =
        FirstPixelAt(Layout, (Area.Y + Area.Height) * Layout.CellDotsY, Layout.OffsetY, Height);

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

    // Colour counts only for the cells that have a lit pixel, which are few: slot[i] is one more
    // than the index of the area's cell i's counts, or 0.
    std::vector<std::uint32_t> &Slot = Work.Slot;
    Slot.assign(AreaCols * static_cast<std::size_t>(Area.Height), 0);
    std::vector<std::array<std::uint32_t, 16>> &Counts = Work.Counts;
    Counts.clear();
    for (int Y = Top; Y < Bottom; ++Y) {
        const int Dot = DotOf(Layout, Y, Layout.OffsetY);
        const int CellRow = Dot / Layout.CellDotsY;
        const int RowDot = Dot % Layout.CellDotsY;
        const std::uint8_t *Line = Pixels + static_cast<std::size_t>(Y) * Width;
        auto Light = [&](int X) {
            const std::uint8_t Colour = Line[X] & 0x0F;
            if (Colour == 0) {
                return;
            }
            const CellsWork::Place Column = Across[static_cast<std::size_t>(X)];
            const std::size_t Index =
                static_cast<std::size_t>(CellRow) * Stride + static_cast<std::size_t>(Column.Cell);
            Cell &Cell = Grid.Cells[Index];
            Cell.Dots |= static_cast<std::uint8_t>(1u << (RowDot * Layout.CellDotsX + Column.Dot));
            const std::size_t InArea = static_cast<std::size_t>(CellRow - Area.Y) * AreaCols +
                                       static_cast<std::size_t>(Column.Cell - Area.X);
            if (Slot[InArea] == 0) {
                Counts.emplace_back();
                Slot[InArea] = static_cast<std::uint32_t>(Counts.size());
            }
            std::array<std::uint32_t, 16> &Count = Counts[Slot[InArea] - 1];
            // The cell's colour is the one most of its pixels have so far, the higher on a tie:
            // only the colour counted now can take over (colour 0 is never counted).
            ++Count[Colour];
            if (Count[Colour] > Count[Cell.Colour] ||
                (Count[Colour] == Count[Cell.Colour] && Colour > Cell.Colour)) {
                Cell.Colour = Colour;
            }
        };
        // Most of the picture is black: 32 black pixels are passed over at once, then eight,
        // and only the eights with a colour are looked at pixel by pixel.
        int X = Left;
        while (X + 8 <= Right) {
            if (X + 32 <= Right && Black32(Line + X)) {
                X += 32;
                continue;
            }
            std::uint64_t Eight = 0;
            std::memcpy(&Eight, Line + X, 8);
            if ((Eight & Low4) != 0) {
                for (int I = X; I < X + 8; ++I) {
                    Light(I);
                }
            }
            X += 8;
        }
        for (; X < Right; ++X) {
            Light(X);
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
