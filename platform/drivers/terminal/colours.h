// Choosing, for each palette colour, the closest colour a terminal can show.
#pragma once

#include <cstdint>

namespace terminal {

enum class ColourDepth { None, Ansi8, Ansi16, Indexed256, Direct };

// From the terminal description: how many colours it has and whether it says its colour numbers
// are 24-bit red-green-blue values (the RGB capability).
ColourDepth ChooseDepth(int Colours, bool Rgb);

struct TermColour {
    int Number = 0;    // the terminal's colour number
    bool Bold = false; // shown bright through bold, on terminals with only 8 colours
};

TermColour ToTerminal(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue, ColourDepth Depth);

} // namespace terminal
