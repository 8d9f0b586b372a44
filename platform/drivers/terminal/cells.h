// Turning the 640x480 framebuffer into character cells: braille patterns (2x4 dots a cell) or,
// where the locale cannot show braille, plain ASCII (1x2 dots a cell). A character cell is
// about twice as tall as it is wide, so both give square dots.
#pragma once

#include <cstdint>
#include <vector>

namespace terminal {

enum class Glyphs { Braille, Ascii };

// Where the picture goes on a terminal of cols x rows cells. Pixel (x, y) lands on dot
// (offset_x + x * num / den, offset_y + y * num / den) of the terminal's dot grid; the same
// factor on both axes keeps the dots square, and num <= den, so a dot never stands for less
// than one pixel.
struct Layout {
    int cols = 0;
    int rows = 0;
    int cell_dots_x = 2;
    int cell_dots_y = 4;
    int num = 1;
    int den = 1;
    int dots_x = 0; // the picture's size in dots
    int dots_y = 0;
    int offset_x = 0; // the picture's top-left dot, centring it
    int offset_y = 0;
    // The terminal cell where the grid's top-left cell goes: a terminal larger than the grid
    // has it in the middle, so that the grid stays as small as the picture needs.
    int origin_col = 0;
    int origin_row = 0;

    bool operator==(const Layout &other) const;
};

Layout FitPicture(int width, int height, int cols, int rows, Glyphs glyphs);

struct Cell {
    // Bit (row * cell_dots_x + column) is set when that dot of the cell is lit.
    std::uint8_t dots = 0;
    // The palette index that most of the cell's lit pixels have, the higher index on a tie (in
    // the 16-colour palette the bright colours have the higher numbers); 0 when none is lit.
    std::uint8_t colour = 0;

    bool operator==(const Cell &other) const {
        return dots == other.dots && colour == other.colour;
    }
    bool operator!=(const Cell &other) const {
        return !(*this == other);
    }
};

struct CellGrid {
    Layout layout;
    std::vector<Cell> cells; // layout.rows rows of layout.cols cells, top row first

    const Cell &At(int col, int row) const {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.cols) +
                     static_cast<std::size_t>(col)];
    }
};

// A pixel is lit when its palette index is not 0 (the black the screen is cleared to); a dot is
// lit when any pixel that lands on it is lit, so no one-pixel line is lost by scaling down.
CellGrid ToCells(const std::uint8_t *pixels, int width, int height, const Layout &layout);

// The character that shows a cell: U+2800 plus the braille dot pattern, or one of ' ', '\'',
// '.', ':' (nothing, top dot, bottom dot, both).
char32_t Glyph(const Cell &cell, Glyphs glyphs);

} // namespace terminal
