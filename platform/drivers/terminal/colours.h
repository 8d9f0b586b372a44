// Choosing, for each palette colour, the closest colour a terminal can show.
#pragma once

#include <cstdint>

namespace terminal {

enum class ColourDepth { None, Ansi8, Ansi16, Indexed256, Direct };

// From the terminal description: how many colours it has and whether it says its colour numbers
// are 24-bit red-green-blue values (the RGB capability).
ColourDepth ChooseDepth(int colours, bool rgb);

struct TermColour {
    int number = 0;    // the terminal's colour number
    bool bold = false; // shown bright through bold, on terminals with only 8 colours
};

TermColour ToTerminal(std::uint8_t red, std::uint8_t green, std::uint8_t blue, ColourDepth depth);

} // namespace terminal
