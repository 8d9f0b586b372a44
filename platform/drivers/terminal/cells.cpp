#include "cells.h"

#include <array>
#include <cstring>

namespace terminal {

bool Layout::operator==(const Layout &O) const {
    return cols == O.cols && rows == O.rows && cell_dots_x == O.cell_dots_x &&
           cell_dots_y == O.cell_dots_y && num == O.num && den == O.den && dots_x == O.dots_x &&
           dots_y == O.dots_y && offset_x == O.offset_x && offset_y == O.offset_y &&
           origin_col == O.origin_col && origin_row == O.origin_row;
}

Layout FitPicture(int Width, int Height, int Cols, int Rows, Glyphs Glyphs) {
    Layout Layout;
    if (Glyphs == Glyphs::Ascii) {
        Layout.cell_dots_x = 1;
        Layout.cell_dots_y = 2;
    }
    if (Cols <= 0 || Rows <= 0 || Width <= 0 || Height <= 0) {
        return Layout;
    }
    Layout.cols = Cols;
    Layout.rows = Rows;
    const long GridX = static_cast<long>(Cols) * Layout.cell_dots_x;
    const long GridY = static_cast<long>(Rows) * Layout.cell_dots_y;
    // The axis that runs out of dots first sets the factor for both.
    if (static_cast<long>(Width) * GridY >= static_cast<long>(Height) * GridX) {
        Layout.num = static_cast<int>(GridX);
        Layout.den = Width;
    } else {
        Layout.num = static_cast<int>(GridY);
        Layout.den = Height;
    }
    if (Layout.num >= Layout.den) {
        Layout.num = 1;
        Layout.den = 1;
    }
    Layout.dots_x = static_cast<int>(static_cast<long>(Width - 1) * Layout.num / Layout.den) + 1;
    Layout.dots_y = static_cast<int>(static_cast<long>(Height - 1) * Layout.num / Layout.den) + 1;
    Layout.offset_x = static_cast<int>((GridX - Layout.dots_x) / 2);
    Layout.offset_y = static_cast<int>((GridY - Layout.dots_y) / 2);
    return Layout;
}

constexpr std::uint64_t Low4 = 0x0F0F0F0F0F0F0F0Full;

CellGrid ToCells(const std::uint8_t *Pixels, int Width, int Height, const Layout &Layout) {
    CellGrid Grid;
    Grid.layout = Layout;
    const std::size_t CellCount =
        static_cast<std::size_t>(Layout.cols) * static_cast<std::size_t>(Layout.rows);
    Grid.cells.assign(CellCount, Cell{});
    if (CellCount == 0) {
        return Grid;
    }

    // Where each pixel column and row lands: its cell and the dot inside that cell.
    struct Place {
        int cell;
        int dot;
    };
    auto Places = [&Layout](int Count, int Offset, int CellDots) {
        std::vector<Place> Out(static_cast<std::size_t>(Count));
        for (int P = 0; P < Count; ++P) {
            const int Dot =
                Offset + static_cast<int>(static_cast<long>(P) * Layout.num / Layout.den);
            Out[static_cast<std::size_t>(P)] = {Dot / CellDots, Dot % CellDots};
        }
        return Out;
    };
    const std::vector<Place> Across = Places(Width, Layout.offset_x, Layout.cell_dots_x);
    const std::vector<Place> Down = Places(Height, Layout.offset_y, Layout.cell_dots_y);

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
                static_cast<std::size_t>(Row.cell) * static_cast<std::size_t>(Layout.cols) +
                static_cast<std::size_t>(Column.cell);
            Grid.cells[Index].dots |=
                static_cast<std::uint8_t>(1u << (Row.dot * Layout.cell_dots_x + Column.dot));
            if (Slot[Index] == 0) {
                Counts.emplace_back();
                Slot[Index] = static_cast<std::uint32_t>(Counts.size());
            }
            ++Counts[Slot[Index] - 1][Colour];
        }
    }

    for (std::size_t I = 0; I < CellCount; ++I) {
        if (Grid.cells[I].dots == 0) {
            continue;
        }
        const std::array<std::uint32_t, 16> &Count = Counts[Slot[I] - 1];
        std::uint8_t Best = 1;
        for (std::uint8_t C = 2; C < 16; ++C) {
            if (Count[C] >= Count[Best]) {
                Best = C;
            }
        }
        Grid.cells[I].colour = Best;
    }
    return Grid;
}

char32_t Glyph(const Cell &Cell, Glyphs Glyphs) {
    if (Glyphs == Glyphs::Ascii) {
        static constexpr char32_t Ascii[] = {U' ', U'\'', U'.', U':'};
        return Ascii[Cell.dots & 3];
    }
    if (Cell.dots == 0) {
        return U' ';
    }
    // Our dot order is row by row; braille numbers its dots down the left column first, with the
    // bottom row added later as bits 6 and 7.
    static constexpr std::uint8_t Braille[8] = {0x01, 0x08, 0x02, 0x10, 0x04, 0x20, 0x40, 0x80};
    unsigned Pattern = 0;
    for (int Bit = 0; Bit < 8; ++Bit) {
        if (Cell.dots & (1u << Bit)) {
            Pattern |= Braille[Bit];
        }
    }
    return static_cast<char32_t>(0x2800 + Pattern);
}

} // namespace terminal
