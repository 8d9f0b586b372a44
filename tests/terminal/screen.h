// What a terminal shows, worked out for a picture, and a styled capture of tmux read back
// cell by cell.
#pragma once

#include "platform/drivers/terminal/cells.h"
#include "platform/graph.h"

#include <string>
#include <vector>

namespace tmuxtest {

// The screen a terminal of Cols x Rows shows for a picture: one text line a row, trailing
// blanks dropped as tmux drops them.
std::string Screen(const graph::Framebuffer &Pixels, int Cols, int Rows, terminal::Glyphs Glyphs);

// One cell as tmux reports it: its character and the colours it is drawn in.
struct Styled {
    std::string Text;
    std::string Colour; // "idx N", "rgb R G B", "ansi N", or "" for the default
    bool Bold = false;
    std::string Background; // the same for the background
};

// The cells of a capture with -e, row by row.
std::vector<std::vector<Styled>> ParseStyled(const std::string &Capture);

} // namespace tmuxtest
