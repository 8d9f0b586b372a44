// Writing cells to the terminal ourselves: curses keeps the terminal's modes and the alternate
// screen, but sends the colour pair's background again with every change of pair and resets
// the colours after every update, which for a few changed cells costs more than the cells.
// Here only the changed cells are written, reached the shortest way, the background is set
// once an update and the foreground only when it changes.
#pragma once

#include "cells.h"

#include <array>
#include <functional>
#include <string>

namespace terminal {

// The terminal's own control strings, from its terminfo description. An empty string, an
// empty function or an empty result is a control the terminal lacks; cursor_to it must have.
struct Controls {
    std::function<std::string(int row, int col)> cursor_to; // cup
    std::function<std::string(int row)> row_to;             // vpa
    std::function<std::string(int col)> column_to;          // hpa
    std::function<std::string(int count)> down;             // cud
    std::function<std::string(int count)> up;               // cuu
    std::function<std::string(int count)> right;            // cuf
    std::function<std::string(int count)> left;             // cub
    // Blanks that many cells from the cursor on, leaving it where it is (ech).
    std::function<std::string(int count)> erase;
    std::string back;       // cub1
    std::string line_start; // cr
    std::string clear;      // clear, which homes the cursor
    // Normal attributes and the terminal's own colours (op and sgr0).
    std::string reset;
    std::string bold;
    // Clearing paints the background colour set at the time (bce).
    bool clear_paints_background = false;
    // Writing the last cell of the screen scrolls it (am without xenl); the margins are
    // turned off for that cell where the terminal can (rmam, smam), else it is left out.
    bool last_cell_scrolls = false;
    std::string margins_off;
    std::string margins_on;
};

// How the palette's colours are shown: palette colour 0 is the background of every cell.
struct Pens {
    std::string background;                 // empty on a terminal without colours
    std::array<std::string, 16> foreground; // the same
    std::array<bool, 16> bold{};            // bright colours through bold
};

// The bytes of each cell's glyph in the terminal's character set, by the cell's dots.
using GlyphBytes = std::array<std::string, 256>;

// The bytes that turn a screen showing `shown` into one showing `next`, whose top-left cell
// goes to the screen cell its layout's origin names. Without `shown`, or when it is laid out
// differently (or placed elsewhere), the whole screen is cleared and everything written.
// Nothing when nothing changed; else the attributes are reset at the end, as the terminal had
// them.
std::string UpdateBytes(const CellGrid *shown, const CellGrid &next, const GlyphBytes &glyphs,
                        const Controls &controls, const Pens &pens);

} // namespace terminal
