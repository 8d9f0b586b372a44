#include "cells.h"

#include <array>
#include <cstring>

namespace terminal {

bool Layout::operator==(const Layout &o) const {
    return cols == o.cols && rows == o.rows && cell_dots_x == o.cell_dots_x &&
           cell_dots_y == o.cell_dots_y && num == o.num && den == o.den && dots_x == o.dots_x &&
           dots_y == o.dots_y && offset_x == o.offset_x && offset_y == o.offset_y &&
           origin_col == o.origin_col && origin_row == o.origin_row;
}

Layout FitPicture(int width, int height, int cols, int rows, Glyphs glyphs) {
    Layout layout;
    if (glyphs == Glyphs::Ascii) {
        layout.cell_dots_x = 1;
        layout.cell_dots_y = 2;
    }
    if (cols <= 0 || rows <= 0 || width <= 0 || height <= 0) {
        return layout;
    }
    layout.cols = cols;
    layout.rows = rows;
    const long grid_x = static_cast<long>(cols) * layout.cell_dots_x;
    const long grid_y = static_cast<long>(rows) * layout.cell_dots_y;
    // The axis that runs out of dots first sets the factor for both.
    if (static_cast<long>(width) * grid_y >= static_cast<long>(height) * grid_x) {
        layout.num = static_cast<int>(grid_x);
        layout.den = width;
    } else {
        layout.num = static_cast<int>(grid_y);
        layout.den = height;
    }
    if (layout.num >= layout.den) {
        layout.num = 1;
        layout.den = 1;
    }
    layout.dots_x = static_cast<int>(static_cast<long>(width - 1) * layout.num / layout.den) + 1;
    layout.dots_y = static_cast<int>(static_cast<long>(height - 1) * layout.num / layout.den) + 1;
    layout.offset_x = static_cast<int>((grid_x - layout.dots_x) / 2);
    layout.offset_y = static_cast<int>((grid_y - layout.dots_y) / 2);
    return layout;
}

constexpr std::uint64_t Low4 = 0x0F0F0F0F0F0F0F0Full;

CellGrid ToCells(const std::uint8_t *pixels, int width, int height, const Layout &layout) {
    CellGrid grid;
    grid.layout = layout;
    const std::size_t cell_count =
        static_cast<std::size_t>(layout.cols) * static_cast<std::size_t>(layout.rows);
    grid.cells.assign(cell_count, Cell{});
    if (cell_count == 0) {
        return grid;
    }

    // Where each pixel column and row lands: its cell and the dot inside that cell.
    struct Place {
        int cell;
        int dot;
    };
    auto places = [&layout](int count, int offset, int cell_dots) {
        std::vector<Place> out(static_cast<std::size_t>(count));
        for (int p = 0; p < count; ++p) {
            const int dot =
                offset + static_cast<int>(static_cast<long>(p) * layout.num / layout.den);
            out[static_cast<std::size_t>(p)] = {dot / cell_dots, dot % cell_dots};
        }
        return out;
    };
    const std::vector<Place> across = places(width, layout.offset_x, layout.cell_dots_x);
    const std::vector<Place> down = places(height, layout.offset_y, layout.cell_dots_y);

    // Colour counts only for the cells that have a lit pixel, which are few: slot[i] is one more
    // than the index of cell i's counts, or 0.
    std::vector<std::uint32_t> slot(cell_count, 0);
    std::vector<std::array<std::uint32_t, 16>> counts;
    for (int y = 0; y < height; ++y) {
        const Place row = down[static_cast<std::size_t>(y)];
        const std::uint8_t *line = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Most of the picture is black: eight black pixels are passed over at once.
            std::uint64_t eight = 0;
            while (x + 8 <= width && (std::memcpy(&eight, line + x, 8), (eight & Low4) == 0)) {
                x += 8;
            }
            if (x >= width) {
                break;
            }
            const std::uint8_t colour = line[x] & 0x0F;
            if (colour == 0) {
                continue;
            }
            const Place column = across[static_cast<std::size_t>(x)];
            const std::size_t index =
                static_cast<std::size_t>(row.cell) * static_cast<std::size_t>(layout.cols) +
                static_cast<std::size_t>(column.cell);
            grid.cells[index].dots |=
                static_cast<std::uint8_t>(1u << (row.dot * layout.cell_dots_x + column.dot));
            if (slot[index] == 0) {
                counts.emplace_back();
                slot[index] = static_cast<std::uint32_t>(counts.size());
            }
            ++counts[slot[index] - 1][colour];
        }
    }

    for (std::size_t i = 0; i < cell_count; ++i) {
        if (grid.cells[i].dots == 0) {
            continue;
        }
        const std::array<std::uint32_t, 16> &count = counts[slot[i] - 1];
        std::uint8_t best = 1;
        for (std::uint8_t c = 2; c < 16; ++c) {
            if (count[c] >= count[best]) {
                best = c;
            }
        }
        grid.cells[i].colour = best;
    }
    return grid;
}

char32_t Glyph(const Cell &cell, Glyphs glyphs) {
    if (glyphs == Glyphs::Ascii) {
        static constexpr char32_t Ascii[] = {U' ', U'\'', U'.', U':'};
        return Ascii[cell.dots & 3];
    }
    if (cell.dots == 0) {
        return U' ';
    }
    // Our dot order is row by row; braille numbers its dots down the left column first, with the
    // bottom row added later as bits 6 and 7.
    static constexpr std::uint8_t Braille[8] = {0x01, 0x08, 0x02, 0x10, 0x04, 0x20, 0x40, 0x80};
    unsigned pattern = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (cell.dots & (1u << bit)) {
            pattern |= Braille[bit];
        }
    }
    return static_cast<char32_t>(0x2800 + pattern);
}

} // namespace terminal
