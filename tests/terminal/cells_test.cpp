#include "platform/drivers/terminal/cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using terminal::Cell;
using terminal::CellGrid;
using terminal::FitPicture;
using terminal::Glyph;
using terminal::Glyphs;
using terminal::Layout;
using terminal::ToCells;

constexpr int W = 640;
constexpr int H = 480;

struct LayoutCase {
    int Cols, Rows;
    Glyphs Kind;
    int Num, Den, DotsX, DotsY, OffsetX, OffsetY;
};

TEST(FitPicture, ScalesTheWholeScreenIntoTheTerminalWithSquareDotsCentred) {
    const LayoutCase Cases[] = {
        // 160x96 dots: the height runs out first, 5 pixels a dot, 16 dots spare each side.
        {80, 24, Glyphs::Braille, 96, 480, 128, 96, 16, 0},
        // 200x160 dots: now the width decides, and the picture is centred vertically.
        {100, 40, Glyphs::Braille, 200, 640, 200, 150, 0, 5},
        // Exactly one dot a pixel.
        {320, 120, Glyphs::Braille, 1, 1, 640, 480, 0, 0},
        // Never more than one dot a pixel: a huge terminal centres the picture at 1:1.
        {400, 200, Glyphs::Braille, 1, 1, 640, 480, 80, 160},
        // Too small for a useful picture, still a scaled-down one.
        {10, 3, Glyphs::Braille, 12, 480, 16, 12, 2, 0},
        {1, 1, Glyphs::Braille, 2, 640, 2, 2, 0, 1},
        // ASCII cells hold 1x2 dots.
        {80, 24, Glyphs::Ascii, 48, 480, 64, 48, 8, 0},
    };
    for (const LayoutCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Cols << "x" << C.Rows);
        const Layout L = FitPicture(W, H, C.Cols, C.Rows, C.Kind);
        EXPECT_EQ(L.Cols, C.Cols);
        EXPECT_EQ(L.Rows, C.Rows);
        EXPECT_EQ(L.Num, C.Num);
        EXPECT_EQ(L.Den, C.Den);
        EXPECT_EQ(L.DotsX, C.DotsX);
        EXPECT_EQ(L.DotsY, C.DotsY);
        EXPECT_EQ(L.OffsetX, C.OffsetX);
        EXPECT_EQ(L.OffsetY, C.OffsetY);
    }
}

TEST(FitPicture, ATerminalWithNoCellsGetsAnEmptyGrid) {
    const std::vector<std::uint8_t> Frame(W * H, 7);
    for (auto [cols, rows] : {std::pair{0, 0}, std::pair{0, 24}, std::pair{80, 0}}) {
        const CellGrid Grid =
            ToCells(Frame.data(), W, H, FitPicture(W, H, cols, rows, Glyphs::Braille));
        EXPECT_TRUE(Grid.Cells.empty());
    }
}

struct Pixel {
    int X, Y;
    std::uint8_t Colour;
};
struct Expected {
    int Col, Row;
    char32_t Glyph;
    std::uint8_t Colour;
};
struct CellCase {
    const char *Name;
    std::vector<Pixel> Pixels;
    std::vector<Expected> Cells; // every other cell is empty
};

std::vector<Pixel> HLine(int Y, int X0, int X1, std::uint8_t Colour) {
    std::vector<Pixel> Out;
    for (int X = X0; X <= X1; ++X) {
        Out.push_back({X, Y, Colour});
    }
    return Out;
}

std::vector<Pixel> VLine(int X, int Y0, int Y1, std::uint8_t Colour) {
    std::vector<Pixel> Out;
    for (int Y = Y0; Y <= Y1; ++Y) {
        Out.push_back({X, Y, Colour});
    }
    return Out;
}

TEST(ToCells, LightsTheDotsAndColoursOfAn80x24Terminal) {
    // At 80x24 a dot is 5x5 pixels and the picture starts 16 dots (8 cells) from the left.
    std::vector<CellCase> Cases = {
        {"top-left pixel", {{0, 0, 7}}, {{8, 0, U'\u2801', 7}}},
        {"bottom-right pixel", {{639, 479, 10}}, {{71, 23, U'\u2880', 10}}},
        {"pixel inside a dot", {{4, 4, 13}}, {{8, 0, U'\u2801', 13}}},
        {"second dot of the second row", {{5, 5, 13}}, {{8, 0, U'\u2810', 13}}},
        {"unlit colour 0", {{100, 100, 0}}, {}},
        {"two colours, most pixels win",
         {{0, 0, 10}, {1, 0, 13}, {2, 0, 13}},
         {{8, 0, U'\u2801', 13}}},
        {"most pixels win over the higher index",
         {{0, 0, 7}, {1, 0, 7}, {5, 0, 13}},
         {{8, 0, U'\u2809', 7}}},
        {"a tie goes to the higher index", {{0, 0, 10}, {5, 0, 13}}, {{8, 0, U'\u2809', 13}}},
        {"a tie in the other order too", {{0, 0, 13}, {5, 0, 10}}, {{8, 0, U'\u2809', 13}}},
    };
    // A line along the top: the top dots of 64 cells.
    CellCase Top{"line along the top", HLine(0, 0, 639, 7), {}};
    for (int Col = 8; Col < 72; ++Col) {
        Top.Cells.push_back({Col, 0, U'\u2809', 7});
    }
    Cases.push_back(Top);
    // A line down the left edge: the left column of dots in every row.
    CellCase Left{"line down the left", VLine(0, 0, 479, 13), {}};
    for (int Row = 0; Row < 24; ++Row) {
        Left.Cells.push_back({8, Row, U'\u2847', 13});
    }
    Cases.push_back(Left);

    const Layout Fit = FitPicture(W, H, 80, 24, Glyphs::Braille);
    for (const CellCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::uint8_t> Frame(W * H, 0);
        for (const Pixel &P : C.Pixels) {
            Frame[P.Y * W + P.X] = P.Colour;
        }
        const CellGrid Grid = ToCells(Frame.data(), W, H, Fit);
        ASSERT_EQ(Grid.Cells.size(), 80u * 24u);
        std::vector<Cell> Want(80 * 24);
        for (const Expected &E : C.Cells) {
            SCOPED_TRACE(testing::Message() << "cell " << E.Col << "," << E.Row);
            const Cell &Got = Grid.At(E.Col, E.Row);
            EXPECT_EQ(static_cast<std::uint32_t>(Glyph(Got, Glyphs::Braille)),
                      static_cast<std::uint32_t>(E.Glyph));
            EXPECT_EQ(Got.Colour, E.Colour);
            Want[E.Row * 80 + E.Col] = Got;
        }
        for (int I = 0; I < 80 * 24; ++I) {
            if (Want[I] == Cell{}) {
                EXPECT_EQ(Grid.Cells[I], Cell{}) << "cell " << I % 80 << "," << I / 80;
            }
        }
    }
}

TEST(Glyph, EachDotIsItsBrailleDot) {
    // Our dots row by row, left then right; braille numbers the left column 1, 2, 3, the right
    // 4, 5, 6, and the bottom row 7 (left) and 8 (right).
    constexpr char32_t Want[8] = {U'\u2801', U'\u2808', U'\u2802', U'\u2810',
                                  U'\u2804', U'\u2820', U'\u2840', U'\u2880'};
    for (int Bit = 0; Bit < 8; ++Bit) {
        const Cell One{static_cast<std::uint8_t>(1 << Bit), 7};
        EXPECT_EQ(static_cast<std::uint32_t>(Glyph(One, Glyphs::Braille)),
                  static_cast<std::uint32_t>(Want[Bit]))
            << "dot " << Bit;
    }
    EXPECT_EQ(Glyph(Cell{0xFF, 7}, Glyphs::Braille), U'\u28FF');
    // An empty cell is a plain space, which every terminal draws cheaply.
    EXPECT_EQ(Glyph(Cell{0, 0}, Glyphs::Braille), U' ');
}

TEST(ToCells, AsciiCellsShowTopBottomAndBothDots) {
    EXPECT_EQ(Glyph(Cell{0, 0}, Glyphs::Ascii), U' ');
    EXPECT_EQ(Glyph(Cell{1, 7}, Glyphs::Ascii), U'\'');
    EXPECT_EQ(Glyph(Cell{2, 7}, Glyphs::Ascii), U'.');
    EXPECT_EQ(Glyph(Cell{3, 7}, Glyphs::Ascii), U':');

    // 80x24 ASCII: 10 pixels a dot, 8 cells spare on the left.
    std::vector<std::uint8_t> Frame(W * H, 0);
    Frame[0] = 10;
    Frame[15 * W + 639] = 13;
    const CellGrid Grid = ToCells(Frame.data(), W, H, FitPicture(W, H, 80, 24, Glyphs::Ascii));
    EXPECT_EQ(Glyph(Grid.At(8, 0), Glyphs::Ascii), U'\'');
    EXPECT_EQ(Grid.At(8, 0).Colour, 10);
    EXPECT_EQ(Glyph(Grid.At(71, 0), Glyphs::Ascii), U'.');
    EXPECT_EQ(Grid.At(71, 0).Colour, 13);
}

// Every pixel of a line lands on some dot, so the dots of a one-pixel line are a chain with no
// gap, from the dot of one end to the dot of the other, whatever the slope and the terminal.
TEST(ToCells, LinesOfEverySlopeStayUnbrokenAtEverySize) {
    struct Segment {
        int X0, Y0, X1, Y1;
    };
    const Segment Lines[] = {
        {0, 0, 639, 0},      {0, 0, 639, 479},   {0, 479, 639, 0},
        {10, 10, 630, 90},   {320, 0, 330, 479}, {5, 400, 600, 410},
        {100, 50, 101, 470}, {639, 0, 639, 479}, {200, 200, 260, 380},
    };
    const std::pair<int, int> Sizes[] = {{80, 24},   {100, 40},  {33, 11},
                                         {320, 120}, {400, 200}, {3, 2}};
    for (const auto &[cols, rows] : Sizes) {
        const Layout Fit = FitPicture(W, H, cols, rows, Glyphs::Braille);
        for (const Segment &S : Lines) {
            SCOPED_TRACE(testing::Message() << cols << "x" << rows << " line " << S.X0 << ","
                                            << S.Y0 << " " << S.X1 << "," << S.Y1);
            std::vector<std::uint8_t> Frame(W * H, 0);
            // Bresenham: every step moves to one of the eight neighbours.
            int X = S.X0, Y = S.Y0;
            const int Dx = std::abs(S.X1 - S.X0), Dy = -std::abs(S.Y1 - S.Y0);
            const int Sx = S.X0 < S.X1 ? 1 : -1, Sy = S.Y0 < S.Y1 ? 1 : -1;
            int Err = Dx + Dy;
            for (;;) {
                Frame[Y * W + X] = 10;
                if (X == S.X1 && Y == S.Y1) {
                    break;
                }
                const int E2 = 2 * Err;
                if (E2 >= Dy) {
                    Err += Dy;
                    X += Sx;
                }
                if (E2 <= Dx) {
                    Err += Dx;
                    Y += Sy;
                }
            }
            const CellGrid Grid = ToCells(Frame.data(), W, H, Fit);
            std::set<std::pair<int, int>> Dots;
            for (int Row = 0; Row < rows; ++Row) {
                for (int Col = 0; Col < cols; ++Col) {
                    for (int Bit = 0; Bit < 8; ++Bit) {
                        if (Grid.At(Col, Row).Dots & (1 << Bit)) {
                            Dots.insert({Col * 2 + Bit % 2, Row * 4 + Bit / 2});
                        }
                    }
                }
            }
            auto DotOf = [&Fit](int Px, int Py) {
                return std::pair{Fit.OffsetX + Px * Fit.Num / Fit.Den,
                                 Fit.OffsetY + Py * Fit.Num / Fit.Den};
            };
            ASSERT_TRUE(Dots.count(DotOf(S.X0, S.Y0)));
            ASSERT_TRUE(Dots.count(DotOf(S.X1, S.Y1)));
            // Walk the chain from one end: every lit dot must be reachable through neighbours.
            std::set<std::pair<int, int>> Seen{DotOf(S.X0, S.Y0)};
            std::vector<std::pair<int, int>> Todo{DotOf(S.X0, S.Y0)};
            while (!Todo.empty()) {
                const auto [cx, cy] = Todo.back();
                Todo.pop_back();
                for (int Ny = cy - 1; Ny <= cy + 1; ++Ny) {
                    for (int Nx = cx - 1; Nx <= cx + 1; ++Nx) {
                        if (Dots.count({Nx, Ny}) && Seen.insert({Nx, Ny}).second) {
                            Todo.push_back({Nx, Ny});
                        }
                    }
                }
            }
            EXPECT_EQ(Seen.size(), Dots.size());
        }
    }
}

// The start picture, a 101x101 square from (150, 150), after the terminal is resized: the same
// square lands on other cells, scaled and centred for the new size.
TEST(ToCells, TheStartSquareFollowsAResize) {
    std::vector<std::uint8_t> Frame(W * H, 0);
    for (int I = 150; I <= 250; ++I) {
        Frame[150 * W + I] = Frame[250 * W + I] = 7;
        Frame[I * W + 150] = 13;
        Frame[I * W + 250] = 10;
    }
    struct Box {
        int Cols, Rows, Left, Top, Right, Bottom;
    };
    // 80x24: dots 46..66 across (cells 23..33), 30..50 down (rows 7..12).
    // 100x40: 200/640 dots a pixel: dots 46..78 across (cells 23..39), 5 + 46..78 down.
    const Box Boxes[] = {{80, 24, 23, 7, 33, 12}, {100, 40, 23, 12, 39, 20}};
    for (const Box &B : Boxes) {
        SCOPED_TRACE(testing::Message() << B.Cols << "x" << B.Rows);
        const CellGrid Grid =
            ToCells(Frame.data(), W, H, FitPicture(W, H, B.Cols, B.Rows, Glyphs::Braille));
        int Left = B.Cols, Top = B.Rows, Right = -1, Bottom = -1;
        for (int Row = 0; Row < B.Rows; ++Row) {
            for (int Col = 0; Col < B.Cols; ++Col) {
                if (Grid.At(Col, Row).Dots != 0) {
                    Left = std::min(Left, Col);
                    Right = std::max(Right, Col);
                    Top = std::min(Top, Row);
                    Bottom = std::max(Bottom, Row);
                }
            }
        }
        EXPECT_EQ(Left, B.Left);
        EXPECT_EQ(Top, B.Top);
        EXPECT_EQ(Right, B.Right);
        EXPECT_EQ(Bottom, B.Bottom);
        // The left side is light magenta, the right light green; the grey top and bottom take
        // the corner cells where they have more pixels there.
        EXPECT_EQ(Grid.At(B.Left, (B.Top + B.Bottom) / 2).Colour, 13);
        EXPECT_EQ(Grid.At(B.Right, (B.Top + B.Bottom) / 2).Colour, 10);
        EXPECT_EQ(Grid.At((B.Left + B.Right) / 2, B.Top).Colour, 7);
    }
}

// After a change inside a rectangle, the cells it reaches worked out again are the cells of the
// whole picture worked out anew, at every size, for rectangles at the edges, across cell
// boundaries and of one pixel; a change never reaches a cell outside them.
TEST(ToCellsIn, TheCellsAChangeReachesAreTheWholePictureAgain) {
    struct Change {
        int X, Y, Width, Height;
    };
    const Change Changes[] = {{0, 0, 640, 480},     {0, 0, 1, 1},   {639, 479, 1, 1},
                              {150, 150, 101, 101}, {3, 7, 2, 300}, {317, 0, 9, 480},
                              {600, 200, 40, 5},    {1, 1, 638, 1}};
    const std::pair<int, int> Sizes[] = {{80, 24}, {160, 50}, {33, 11}, {320, 120}, {400, 200}};
    // The working room is kept from one change to the next through every layout, as the
    // terminal keeps it through resizes.
    terminal::CellsWork Work;
    for (const Glyphs Kind : {Glyphs::Braille, Glyphs::Ascii}) {
        for (const auto &[cols, rows] : Sizes) {
            const Layout Fit = FitPicture(W, H, cols, rows, Kind);
            for (const Change &C : Changes) {
                SCOPED_TRACE(testing::Message() << cols << "x" << rows << " change " << C.X << ","
                                                << C.Y << " " << C.Width << "x" << C.Height);
                // A picture of many colours, then another inside the rectangle: its edge cells
                // take pixels of both. Every other row is nearly all black, as most of a
                // picture is.
                std::vector<std::uint8_t> Before(W * H), After(W * H);
                unsigned Seed = 12345;
                for (std::size_t I = 0; I < Before.size(); ++I) {
                    Seed = Seed * 1103515245u + 12345u;
                    const unsigned OneIn = I / W % 2 == 0 ? 5 : 97;
                    Before[I] =
                        (Seed >> 16) % OneIn == 0 ? static_cast<std::uint8_t>(Seed >> 24) : 0;
                }
                After = Before;
                for (int Y = C.Y; Y < C.Y + C.Height; ++Y) {
                    for (int X = C.X; X < C.X + C.Width; ++X) {
                        Seed = Seed * 1103515245u + 12345u;
                        After[static_cast<std::size_t>(Y) * W + X] =
                            (Seed >> 16) % 3 == 0 ? static_cast<std::uint8_t>(Seed >> 20) & 15 : 0;
                    }
                }
                CellGrid Grid = ToCells(Before.data(), W, H, Fit);
                const terminal::CellRect Area =
                    terminal::CellsReached(Fit, W, H, C.X, C.Y, C.Width, C.Height);
                terminal::ToCellsIn(Grid, After.data(), W, H, Area, Work);
                const CellGrid Whole = ToCells(After.data(), W, H, Fit);
                ASSERT_EQ(Grid.Cells.size(), Whole.Cells.size());
                for (int Row = 0; Row < rows; ++Row) {
                    for (int Col = 0; Col < cols; ++Col) {
                        ASSERT_EQ(Grid.At(Col, Row), Whole.At(Col, Row))
                            << "cell " << Col << "," << Row;
                    }
                }
            }
        }
    }
}

// Each cell is its pixels counted one by one, the plain way: every dot a lit pixel lands on,
// and the colour most of them have, the higher on a tie. Pictures of many colours crowded in
// cells (where the colours are counted) and of one colour a cell (where they need not be), at
// sizes where cells have margins around the picture, cut by pixel rows and columns unevenly.
TEST(ToCells, EachCellIsItsPixelsCountedOneByOne) {
    const std::pair<int, int> Sizes[] = {{80, 24}, {160, 50}, {33, 11}, {320, 120}, {400, 200}};
    for (const Glyphs Kind : {Glyphs::Braille, Glyphs::Ascii}) {
        for (const auto &[cols, rows] : Sizes) {
            for (const unsigned OneIn : {2u, 7u, 61u}) {
                SCOPED_TRACE(testing::Message()
                             << cols << "x" << rows << " one pixel in " << OneIn);
                const Layout Fit = FitPicture(W, H, cols, rows, Kind);
                std::vector<std::uint8_t> Picture(W * H);
                unsigned Seed = 2024u + OneIn;
                for (std::uint8_t &Pixel : Picture) {
                    Seed = Seed * 1103515245u + 12345u;
                    // The high bits are not the colour's and are set on some pixels.
                    Pixel = (Seed >> 16) % OneIn == 0 ? static_cast<std::uint8_t>(Seed >> 24) : 0;
                }
                std::vector<std::array<int, 16>> Counts(static_cast<std::size_t>(cols) * rows);
                std::vector<std::uint8_t> Dots(Counts.size());
                for (int Y = 0; Y < H; ++Y) {
                    for (int X = 0; X < W; ++X) {
                        const int Colour = Picture[static_cast<std::size_t>(Y) * W + X] & 15;
                        const int DotX = Fit.OffsetX + X * Fit.Num / Fit.Den;
                        const int DotY = Fit.OffsetY + Y * Fit.Num / Fit.Den;
                        const std::size_t At =
                            static_cast<std::size_t>(DotY / Fit.CellDotsY) * cols +
                            DotX / Fit.CellDotsX;
                        if (Colour != 0) {
                            ++Counts[At][Colour];
                            Dots[At] |= static_cast<std::uint8_t>(
                                1u
                                << (DotY % Fit.CellDotsY * Fit.CellDotsX + DotX % Fit.CellDotsX));
                        }
                    }
                }
                const CellGrid Grid = ToCells(Picture.data(), W, H, Fit);
                ASSERT_EQ(Grid.Cells.size(), Counts.size());
                for (std::size_t At = 0; At < Counts.size(); ++At) {
                    Cell Want{Dots[At], 0};
                    for (int C = 1; C < 16; ++C) {
                        if (Counts[At][C] != 0 && Counts[At][C] >= Counts[At][Want.Colour]) {
                            Want.Colour = static_cast<std::uint8_t>(C);
                        }
                    }
                    ASSERT_EQ(Grid.Cells[At], Want) << "cell " << At % cols << "," << At / cols;
                }
            }
        }
    }
}

TEST(CellsReached, NothingOutsideThePictureReachesACell) {
    const Layout Fit = FitPicture(W, H, 80, 24, Glyphs::Braille);
    EXPECT_TRUE(terminal::CellsReached(Fit, W, H, 10, 10, 0, 5).Empty());
    EXPECT_TRUE(terminal::CellsReached(Fit, W, H, 640, 0, 5, 5).Empty());
    EXPECT_TRUE(terminal::CellsReached(Fit, W, H, -5, -5, 5, 5).Empty());
    // 5 pixels a dot, 16 dots spare at the left: pixels 0..9 are dots 16 and 17, cell 8.
    const terminal::CellRect Corner = terminal::CellsReached(Fit, W, H, -5, -5, 15, 25);
    EXPECT_EQ(Corner.X, 8);
    EXPECT_EQ(Corner.Width, 1);
    EXPECT_EQ(Corner.Y, 0);
    EXPECT_EQ(Corner.Height, 1);
}

} // namespace
