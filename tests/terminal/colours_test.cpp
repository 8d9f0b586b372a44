#include "platform/drivers/terminal/colours.h"
#include "platform/graph.h"

#include <gtest/gtest.h>

namespace {

using terminal::ChooseDepth;
using terminal::ColourDepth;
using terminal::ToTerminal;

TEST(ChooseDepth, TakesTheRichestColourTheTerminalDescriptionOffers) {
    struct Case {
        int Colours;
        bool Rgb;
        ColourDepth Want;
    };
    const Case Cases[] = {
        {1 << 24, true, ColourDepth::Direct},
        // Many colours without the RGB capability are colour numbers, not RGB values.
        {1 << 24, false, ColourDepth::Indexed256},
        // The RGB flag alone does not make a 256-colour palette direct.
        {256, true, ColourDepth::Indexed256},
        {256, false, ColourDepth::Indexed256},
        {88, false, ColourDepth::Ansi16},
        {16, false, ColourDepth::Ansi16},
        {8, false, ColourDepth::Ansi8},
        {0, false, ColourDepth::None},
        {-1, false, ColourDepth::None},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(ChooseDepth(C.Colours, C.Rgb), C.Want) << C.Colours << " " << C.Rgb;
    }
}

// The colours the terminal is given: the program's own palette.
constexpr const auto &Palette = graph::DefaultPalette;

TEST(ToTerminal, MapsEachPaletteColourAtEveryDepth) {
    // Terminals number the 16 colours red before blue: blue (1) is their 4, and so on.
    constexpr int Ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // Nearest entries of the 6x6x6 cube or the grey ramp (0xAA is nearer 175 than 135; grey
    // 0xAAAAAA is nearer ramp 168 than cube 175).
    constexpr int Indexed[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};
    for (int I = 0; I < 16; ++I) {
        SCOPED_TRACE(testing::Message() << "palette " << I);
        const auto [r, g, b] = Palette[I];
        EXPECT_EQ(ToTerminal(r, g, b, ColourDepth::Direct).Number, (r << 16) | (g << 8) | b);
        EXPECT_EQ(ToTerminal(r, g, b, ColourDepth::Indexed256).Number, Indexed[I]);
        EXPECT_EQ(ToTerminal(r, g, b, ColourDepth::Ansi16).Number, Ansi[I]);
        EXPECT_FALSE(ToTerminal(r, g, b, ColourDepth::Ansi16).Bold);
        // With 8 colours the bright half is the dark colour in bold.
        EXPECT_EQ(ToTerminal(r, g, b, ColourDepth::Ansi8).Number, Ansi[I] & 7);
        EXPECT_EQ(ToTerminal(r, g, b, ColourDepth::Ansi8).Bold, I >= 8);
    }
}

TEST(ToTerminal, ColoursOffThePaletteGoToTheNearest) {
    EXPECT_EQ(ToTerminal(0xF0, 0x60, 0x60, ColourDepth::Ansi16).Number, 9);
    EXPECT_EQ(ToTerminal(0x80, 0x80, 0x80, ColourDepth::Indexed256).Number, 244);
    EXPECT_EQ(ToTerminal(0x00, 0x5F, 0xD7, ColourDepth::Indexed256).Number, 26);
}

} // namespace
