#include "cells.h"

#include <array>
#include <cstring>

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

CellGrid ToCells(const std::uint8_t *Pixels, int Width, int Height, const Layout &Layout) {
    CellGrid Grid;
    Grid.Layout = Layout;
    const std::size_t CellCount =
        static_cast<std::size_t>(Layout.Cols) * static_cast<std::size_t>(Layout.Rows);
    Grid.Cells.assign(CellCount, Cell{});
    if (CellCount == 0) {
        return Grid;
    }

    // Where each pixel column and row lands: its cell and the dot inside that cell.
    struct Place {
        int Cell;
        int Dot;
    };
    auto Places = [&Layout](int Count, int Offset, int CellDots) {
        std::vector<Place> Out(static_cast<std::size_t>(Count));
        for (int P = 0; P < Count; ++P) {
            const int Dot =
                Offset + static_cast<int>(static_cast<long>(P) * Layout.Num / Layout.Den);
            Out[static_cast<std::size_t>(P)] = {Dot / CellDots, Dot % CellDots};
        }
        return Out;
    };
    const std::vector<Place> Across = Places(Width, Layout.OffsetX, Layout.CellDotsX);
    const std::vector<Place> Down = Places(Height, Layout.OffsetY, Layout.CellDotsY);

    // Colour counts only for the cells that have a lit pixel, which are few: slot[i] is one more
    // than the index of cell i's counts, or 0.
    std::vector<std::uint32_t> Slot(CellCount, 0);
    std::vector<std::array<std::uint32_t, 16>> Counts;
    for (int Y = 0; Y < Height; ++Y) {
        const Place Row = Down[static_cast<std::size_t>(Y)];
        const std::uint8_t *Line = Pixels + static_cast<std::size_t>(Y) * Width;
        for (int X = 0; X < Width; ++X) {
            // Most of the picture is black: eight black pixels are passed over at once.
            std::uint64_t Eight = 0;
            while (X + 8 <= Width && (std::memcpy(&Eight, Line + X, 8), (Eight & Low4) == 0)) {
                X += 8;
            }
            if (X >= Width) {
                break;
            }
            const std::uint8_t Colour = Line[X] & 0x0F;
            if (Colour == 0) {
                continue;
            }
            const Place Column = Across[static_cast<std::size_t>(X)];
            const std::size_t Index =
                static_cast<std::size_t>(Row.Cell) * static_cast<std::size_t>(Layout.Cols) +
                static_cast<std::size_t>(Column.Cell);
            Grid.Cells[Index].Dots |=
                static_cast<std::uint8_t>(1u << (Row.Dot * Layout.CellDotsX + Column.Dot));
            if (Slot[Index] == 0) {
                Counts.emplace_back();
                Slot[Index] = static_cast<std::uint32_t>(Counts.size());
            }
            ++Counts[Slot[Index] - 1][Colour];
        }
    }

    for (std::size_t I = 0; I < CellCount; ++I) {
        if (Grid.Cells[I].Dots == 0) {
            continue;
        }
        const std::array<std::uint32_t, 16> &Count = Counts[Slot[I] - 1];
        std::uint8_t Best = 1;
        for (std::uint8_t C = 2; C < 16; ++C) {
            if (Count[C] >= Count[Best]) {
                Best = C;
            }
        }
        Grid.Cells[I].Colour = Best;
    }
    return Grid;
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
