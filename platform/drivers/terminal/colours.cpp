#include "colours.h"

#include <limits>

namespace terminal {

namespace {

struct Rgb {
    int R, G, B;
};

long Distance(Rgb A, Rgb B) {
    const long Dr = A.R - B.R, Dg = A.G - B.G, Db = A.B - B.B;
    return Dr * Dr + Dg * Dg + Db * Db;
}

// The 16 colours as terminals usually show them, in the terminal's order (red is 1, blue 4).
constexpr Rgb Ansi[16] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

int NearestAnsi(Rgb Want) {
    int Best = 0;
    for (int I = 1; I < 16; ++I) {
        if (Distance(Want, Ansi[I]) < Distance(Want, Ansi[Best])) {
            Best = I;
        }
    }
    return Best;
}

// Only the 6x6x6 cube and the grey ramp of the 256-colour palette: its first 16 entries are
// whatever the user's theme makes of them.
int Nearest256(Rgb Want) {
    constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    int Best = 16;
    long BestDistance = std::numeric_limits<long>::max();
    for (int R = 0; R < 6; ++R) {
        for (int G = 0; G < 6; ++G) {
            for (int B = 0; B < 6; ++B) {
                const long D = Distance(Want, {Levels[R], Levels[G], Levels[B]});
                if (D < BestDistance) {
                    BestDistance = D;
                    Best = 16 + 36 * R + 6 * G + B;
                }
            }
        }
    }
    for (int K = 0; K < 24; ++K) {
        const int V = 8 + 10 * K;
        const long D = Distance(Want, {V, V, V});
        if (D < BestDistance) {
            BestDistance = D;
            Best = 232 + K;
        }
    }
    return Best;
}

} // namespace

ColourDepth ChooseDepth(int Colours, bool Rgb) {
    if (Rgb && Colours >= (1 << 24)) {
        return ColourDepth::Direct;
    }
    if (Colours >= 256) {
        return ColourDepth::Indexed256;
    }
    if (Colours >= 16) {
        return ColourDepth::Ansi16;
    }
    if (Colours >= 8) {
        return ColourDepth::Ansi8;
    }
    return ColourDepth::None;
}

TermColour ToTerminal(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue, ColourDepth Depth) {
    const Rgb Want{Red, Green, Blue};
    switch (Depth) {
    case ColourDepth::Direct:
        return {(Red << 16) | (Green << 8) | Blue, false};
    case ColourDepth::Indexed256:
        return {Nearest256(Want), false};
    case ColourDepth::Ansi16:
        return {NearestAnsi(Want), false};
    case ColourDepth::Ansi8: {
        const int N = NearestAnsi(Want);
        return {N & 7, N >= 8};
    }
    case ColourDepth::None:
        return {0, NearestAnsi(Want) >= 8};
    }
    return {};
}

} // namespace terminal
