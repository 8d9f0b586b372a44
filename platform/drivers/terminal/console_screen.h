// What the Windows console is written with: its own cells, each a UTF-16 character and an
// attribute, put in place with WriteConsoleOutputW, which every Windows console takes (and
// wine's, which takes virtual-terminal sequences without acting on them). The picture's cells
// are the terminal's own (cells.h); the console's sixteen colours are numbered as the palette
// is (blue 1, green 2, red 4, bright 8), so a cell's colour is its attribute, on black.
#pragma once

#include "cells.h"

#include <cstdint>
#include <vector>

namespace console {

struct ConsoleCell {
    char16_t Glyph = u' ';
    std::uint16_t Attribute = 0;

    bool operator==(const ConsoleCell &Other) const {
        return Glyph == Other.Glyph && Attribute == Other.Attribute;
    }
};

ConsoleCell ToConsole(const terminal::Cell &Cell);

// Cells side by side on one row of the grid, from column col on.
struct Run {
    int Row = 0;
    int Col = 0;
    std::vector<ConsoleCell> Cells;
};

// What turns a console showing shown into one showing next: only the cells that changed, in
// runs along the rows (a few unchanged cells between two changes are written again rather than
// splitting the run). Without shown, or when it is laid out differently, every lit cell of next,
// for a console just cleared.
std::vector<Run> Changes(const terminal::CellGrid *Shown, const terminal::CellGrid &Next);

} // namespace console
