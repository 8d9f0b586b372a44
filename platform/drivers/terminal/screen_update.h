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
    std::function<std::string(int Row, int Col)> CursorTo; // cup
    std::function<std::string(int Row)> RowTo;             // vpa
    std::function<std::string(int Col)> ColumnTo;          // hpa
    std::function<std::string(int Count)> Down;            // cud
    std::function<std::string(int Count)> Up;              // cuu
    std::function<std::string(int Count)> Right;           // cuf
    std::function<std::string(int Count)> Left;            // cub
    // Blanks that many cells from the cursor on, leaving it where it is (ech).
    std::function<std::string(int Count)> Erase;
    std::string Back;      // cub1
    std::string LineStart; // cr
    std::string Clear;     // clear, which homes the cursor
    // Normal attributes and the terminal's own colours (op and sgr0).
    std::string Reset;
    std::string Bold;
    // Clearing paints the background colour set at the time (bce).
    bool ClearPaintsBackground = false;
    // Writing the last cell of the screen scrolls it (am without xenl); the margins are
    // turned off for that cell where the terminal can (rmam, smam), else it is left out.
    bool LastCellScrolls = false;
    std::string MarginsOff;
    std::string MarginsOn;
};

// How the palette's colours are shown: palette colour 0 is the background of every cell.
struct Pens {
    std::string Background;                 // empty on a terminal without colours
    std::array<std::string, 16> Foreground; // the same
    std::array<bool, 16> Bold{};            // bright colours through bold
};

// The bytes of each cell's glyph in the terminal's character set, by the cell's dots.
using GlyphBytes = std::array<std::string, 256>;

// The bytes that turn a screen showing `shown` into one showing `next`, whose top-left cell
// goes to the screen cell its layout's origin names. Without `shown`, or when it is laid out
// differently (or placed elsewhere), the whole screen is cleared and everything written.
// Nothing when nothing changed; else the attributes are reset at the end, as the terminal had
// them.
std::string UpdateBytes(const CellGrid *Shown, const CellGrid &Next, const GlyphBytes &Glyphs,
                        const Controls &Controls, const Pens &Pens);

} // namespace terminal
