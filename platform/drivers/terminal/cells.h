// Turning the 640x480 framebuffer into character cells: braille patterns (2x4 dots a cell) or,
// where the locale cannot show braille, plain ASCII (1x2 dots a cell). A character cell is
// about twice as tall as it is wide, so both give square dots.
#pragma once

#include "platform/rectangle.h"

#include <cstdint>
#include <vector>

namespace terminal {

enum class Glyphs { Braille, Ascii };

// Where the picture goes on a terminal of cols x rows cells. Pixel (x, y) lands on dot
// (offset_x + x * num / den, offset_y + y * num / den) of the terminal's dot grid; the same
// factor on both axes keeps the dots square, and num <= den, so a dot never stands for less
// than one pixel.
struct Layout {
    int Cols = 0;
    int Rows = 0;
    int CellDotsX = 2;
    int CellDotsY = 4;
    int Num = 1;
    int Den = 1;
    int DotsX = 0; // the picture's size in dots
    int DotsY = 0;
    int OffsetX = 0; // the picture's top-left dot, centring it
    int OffsetY = 0;
    // The terminal cell where the grid's top-left cell goes: a terminal larger than the grid
    // has it in the middle, so that the grid stays as small as the picture needs.
    int OriginCol = 0;
    int OriginRow = 0;

    bool operator==(const Layout &Other) const;
};

Layout FitPicture(int Width, int Height, int Cols, int Rows, Glyphs Glyphs);

struct Cell {
    // Bit (row * cell_dots_x + column) is set when that dot of the cell is lit.
    std::uint8_t Dots = 0;
    // The palette index that most of the cell's lit pixels have, the higher index on a tie (in
    // the 16-colour palette the bright colours have the higher numbers); 0 when none is lit.
    std::uint8_t Colour = 0;

    bool operator==(const Cell &Other) const {
        return Dots == Other.Dots && Colour == Other.Colour;
    }
    bool operator!=(const Cell &Other) const {
        return !(*this == Other);
    }
};

struct CellGrid {
    terminal::Layout Layout;
    std::vector<Cell> Cells; // layout.rows rows of layout.cols cells, top row first

    const Cell &At(int Col, int Row) const {
        return Cells[static_cast<std::size_t>(Row) * static_cast<std::size_t>(Layout.Cols) +
                     static_cast<std::size_t>(Col)];
    }
};

// A pixel is lit when its palette index is not 0 (the black the screen is cleared to); a dot is
// lit when any pixel that lands on it is lit, so no one-pixel line is lost by scaling down.
CellGrid ToCells(const std::uint8_t *Pixels, int Width, int Height, const Layout &Layout);

// A rectangle of the grid's cells: Width x Height cells from column X of row Y.
using CellRect = driverkit::Rectangle;

// The cells that the pixels of the rectangle (X, Y, Width, Height) of a Width x Height picture
// land on: all the cells whose dots a change there may alter. Empty for an empty rectangle.
CellRect CellsReached(const Layout &Layout, int PictureWidth, int PictureHeight, int X, int Y,
                      int Width, int Height);

// The room ToCellsIn works in, kept from one call to the next so that a change allocates
// nothing: where each pixel column lands, and the dots and colours of a row of cells.
struct CellsWork {
    struct Place {
        int Cell;
        int Dot;
    };
    // By pixel column, for a picture AcrossWidth wide on AcrossLayout.
    std::vector<Place> Across;
    int AcrossWidth = -1;
    terminal::Layout AcrossLayout;
    // By cell of the row worked on: its dots, and a bit for each colour its lit pixels have.
    std::vector<std::uint8_t> Dots;
    std::vector<std::uint16_t> Colours;
};

// The cells of Area worked out again from the picture, as ToCells has them, the rest of Grid
// (laid out by Layout already) left as it is: after a change, only the cells it reached.
void ToCellsIn(CellGrid &Grid, const std::uint8_t *Pixels, int Width, int Height,
               const CellRect &Area, CellsWork &Work);
void ToCellsIn(CellGrid &Grid, const std::uint8_t *Pixels, int Width, int Height,
               const CellRect &Area);

// The cells of Area copied from one grid into another of the same layout.
void CopyCells(CellGrid &To, const CellGrid &From, const CellRect &Area);

// The character that shows a cell: U+2800 plus the braille dot pattern, or one of ' ', '\'',
// '.', ':' (nothing, top dot, bottom dot, both).
char32_t Glyph(const Cell &Cell, Glyphs Glyphs);

} // namespace terminal
