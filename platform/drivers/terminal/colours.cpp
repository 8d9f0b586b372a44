#include "colours.h"

#include <limits>

namespace terminal {

namespace {

struct Rgb {
    int r, g, b;
};

long Distance(Rgb a, Rgb b) {
    const long dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The 16 colours as terminals usually show them, in the terminal's order (red is 1, blue 4).
constexpr Rgb Ansi[16] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

int NearestAnsi(Rgb want) {
    int best = 0;
    for (int i = 1; i < 16; ++i) {
        if (Distance(want, Ansi[i]) < Distance(want, Ansi[best])) {
            best = i;
        }
    }
    return best;
}

// Only the 6x6x6 cube and the grey ramp of the 256-colour palette: its first 16 entries are
// whatever the user's theme makes of them.
int Nearest256(Rgb want) {
    constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    int best = 16;
    long best_distance = std::numeric_limits<long>::max();
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                const long d = Distance(want, {Levels[r], Levels[g], Levels[b]});
                if (d < best_distance) {
                    best_distance = d;
                    best = 16 + 36 * r + 6 * g + b;
                }
            }
        }
    }
    for (int k = 0; k < 24; ++k) {
        const int v = 8 + 10 * k;
        const long d = Distance(want, {v, v, v});
        if (d < best_distance) {
            best_distance = d;
            best = 232 + k;
        }
    }
    return best;
}

} // namespace

ColourDepth ChooseDepth(int colours, bool rgb) {
    if (rgb && colours >= (1 << 24)) {
        return ColourDepth::Direct;
    }
    if (colours >= 256) {
        return ColourDepth::Indexed256;
    }
    if (colours >= 16) {
        return ColourDepth::Ansi16;
    }
    if (colours >= 8) {
        return ColourDepth::Ansi8;
    }
    return ColourDepth::None;
}

TermColour ToTerminal(std::uint8_t red, std::uint8_t green, std::uint8_t blue, ColourDepth depth) {
    const Rgb want{red, green, blue};
    switch (depth) {
    case ColourDepth::Direct:
        return {(red << 16) | (green << 8) | blue, false};
    case ColourDepth::Indexed256:
        return {Nearest256(want), false};
    case ColourDepth::Ansi16:
        return {NearestAnsi(want), false};
    case ColourDepth::Ansi8: {
        const int n = NearestAnsi(want);
        return {n & 7, n >= 8};
    }
    case ColourDepth::None:
        return {0, NearestAnsi(want) >= 8};
    }
    return {};
}

} // namespace terminal
