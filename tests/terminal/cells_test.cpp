#include "platform/drivers/terminal/cells.h"

#include <gtest/gtest.h>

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
    int cols, rows;
    Glyphs glyphs;
    int num, den, dots_x, dots_y, offset_x, offset_y;
};

TEST(FitPicture, ScalesTheWholeScreenIntoTheTerminalWithSquareDotsCentred) {
    const LayoutCase cases[] = {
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
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        const Layout l = FitPicture(W, H, c.cols, c.rows, c.glyphs);
        EXPECT_EQ(l.cols, c.cols);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.num, c.num);
        EXPECT_EQ(l.den, c.den);
        EXPECT_EQ(l.dots_x, c.dots_x);
        EXPECT_EQ(l.dots_y, c.dots_y);
        EXPECT_EQ(l.offset_x, c.offset_x);
        EXPECT_EQ(l.offset_y, c.offset_y);
    }
}

TEST(FitPicture, ATerminalWithNoCellsGetsAnEmptyGrid) {
    const std::vector<std::uint8_t> frame(W * H, 7);
    for (auto [cols, rows] : {std::pair{0, 0}, std::pair{0, 24}, std::pair{80, 0}}) {
        const CellGrid grid =
            ToCells(frame.data(), W, H, FitPicture(W, H, cols, rows, Glyphs::Braille));
        EXPECT_TRUE(grid.cells.empty());
    }
}

struct Pixel {
    int x, y;
    std::uint8_t colour;
};
struct Expected {
    int col, row;
    char32_t glyph;
    std::uint8_t colour;
};
struct CellCase {
    const char *name;
    std::vector<Pixel> pixels;
    std::vector<Expected> cells; // every other cell is empty
};

std::vector<Pixel> HLine(int y, int x0, int x1, std::uint8_t colour) {
    std::vector<Pixel> out;
    for (int x = x0; x <= x1; ++x) {
        out.push_back({x, y, colour});
    }
    return out;
}

std::vector<Pixel> VLine(int x, int y0, int y1, std::uint8_t colour) {
    std::vector<Pixel> out;
    for (int y = y0; y <= y1; ++y) {
        out.push_back({x, y, colour});
    }
    return out;
}

TEST(ToCells, LightsTheDotsAndColoursOfAn80x24Terminal) {
    // At 80x24 a dot is 5x5 pixels and the picture starts 16 dots (8 cells) from the left.
    std::vector<CellCase> cases = {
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
    CellCase top{"line along the top", HLine(0, 0, 639, 7), {}};
    for (int col = 8; col < 72; ++col) {
        top.cells.push_back({col, 0, U'\u2809', 7});
    }
    cases.push_back(top);
    // A line down the left edge: the left column of dots in every row.
    CellCase left{"line down the left", VLine(0, 0, 479, 13), {}};
    for (int row = 0; row < 24; ++row) {
        left.cells.push_back({8, row, U'\u2847', 13});
    }
    cases.push_back(left);

    const Layout layout = FitPicture(W, H, 80, 24, Glyphs::Braille);
    for (const CellCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> frame(W * H, 0);
        for (const Pixel &p : c.pixels) {
            frame[p.y * W + p.x] = p.colour;
        }
        const CellGrid grid = ToCells(frame.data(), W, H, layout);
        ASSERT_EQ(grid.cells.size(), 80u * 24u);
        std::vector<Cell> want(80 * 24);
        for (const Expected &e : c.cells) {
            SCOPED_TRACE(testing::Message() << "cell " << e.col << "," << e.row);
            const Cell &got = grid.At(e.col, e.row);
            EXPECT_EQ(static_cast<std::uint32_t>(Glyph(got, Glyphs::Braille)),
                      static_cast<std::uint32_t>(e.glyph));
            EXPECT_EQ(got.colour, e.colour);
            want[e.row * 80 + e.col] = got;
        }
        for (int i = 0; i < 80 * 24; ++i) {
            if (want[i] == Cell{}) {
                EXPECT_EQ(grid.cells[i], Cell{}) << "cell " << i % 80 << "," << i / 80;
            }
        }
    }
}

TEST(Glyph, EachDotIsItsBrailleDot) {
    // Our dots row by row, left then right; braille numbers the left column 1, 2, 3, the right
    // 4, 5, 6, and the bottom row 7 (left) and 8 (right).
    constexpr char32_t Want[8] = {U'\u2801', U'\u2808', U'\u2802', U'\u2810',
                                  U'\u2804', U'\u2820', U'\u2840', U'\u2880'};
    for (int bit = 0; bit < 8; ++bit) {
        const Cell cell{static_cast<std::uint8_t>(1 << bit), 7};
        EXPECT_EQ(static_cast<std::uint32_t>(Glyph(cell, Glyphs::Braille)),
                  static_cast<std::uint32_t>(Want[bit]))
            << "dot " << bit;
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
    std::vector<std::uint8_t> frame(W * H, 0);
    frame[0] = 10;
    frame[15 * W + 639] = 13;
    const CellGrid grid = ToCells(frame.data(), W, H, FitPicture(W, H, 80, 24, Glyphs::Ascii));
    EXPECT_EQ(Glyph(grid.At(8, 0), Glyphs::Ascii), U'\'');
    EXPECT_EQ(grid.At(8, 0).colour, 10);
    EXPECT_EQ(Glyph(grid.At(71, 0), Glyphs::Ascii), U'.');
    EXPECT_EQ(grid.At(71, 0).colour, 13);
}

// Every pixel of a line lands on some dot, so the dots of a one-pixel line are a chain with no
// gap, from the dot of one end to the dot of the other, whatever the slope and the terminal.
TEST(ToCells, LinesOfEverySlopeStayUnbrokenAtEverySize) {
    struct Segment {
        int x0, y0, x1, y1;
    };
    const Segment lines[] = {
        {0, 0, 639, 0},      {0, 0, 639, 479},   {0, 479, 639, 0},
        {10, 10, 630, 90},   {320, 0, 330, 479}, {5, 400, 600, 410},
        {100, 50, 101, 470}, {639, 0, 639, 479}, {200, 200, 260, 380},
    };
    const std::pair<int, int> sizes[] = {{80, 24},   {100, 40},  {33, 11},
                                         {320, 120}, {400, 200}, {3, 2}};
    for (const auto &[cols, rows] : sizes) {
        const Layout layout = FitPicture(W, H, cols, rows, Glyphs::Braille);
        for (const Segment &s : lines) {
            SCOPED_TRACE(testing::Message() << cols << "x" << rows << " line " << s.x0 << ","
                                            << s.y0 << " " << s.x1 << "," << s.y1);
            std::vector<std::uint8_t> frame(W * H, 0);
            // Bresenham: every step moves to one of the eight neighbours.
            int x = s.x0, y = s.y0;
            const int dx = std::abs(s.x1 - s.x0), dy = -std::abs(s.y1 - s.y0);
            const int sx = s.x0 < s.x1 ? 1 : -1, sy = s.y0 < s.y1 ? 1 : -1;
            int err = dx + dy;
            for (;;) {
                frame[y * W + x] = 10;
                if (x == s.x1 && y == s.y1) {
                    break;
                }
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y += sy;
                }
            }
            const CellGrid grid = ToCells(frame.data(), W, H, layout);
            std::set<std::pair<int, int>> dots;
            for (int row = 0; row < rows; ++row) {
                for (int col = 0; col < cols; ++col) {
                    for (int bit = 0; bit < 8; ++bit) {
                        if (grid.At(col, row).dots & (1 << bit)) {
                            dots.insert({col * 2 + bit % 2, row * 4 + bit / 2});
                        }
                    }
                }
            }
            auto dot_of = [&layout](int px, int py) {
                return std::pair{layout.offset_x + px * layout.num / layout.den,
                                 layout.offset_y + py * layout.num / layout.den};
            };
            ASSERT_TRUE(dots.count(dot_of(s.x0, s.y0)));
            ASSERT_TRUE(dots.count(dot_of(s.x1, s.y1)));
            // Walk the chain from one end: every lit dot must be reachable through neighbours.
            std::set<std::pair<int, int>> seen{dot_of(s.x0, s.y0)};
            std::vector<std::pair<int, int>> todo{dot_of(s.x0, s.y0)};
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                for (int ny = cy - 1; ny <= cy + 1; ++ny) {
                    for (int nx = cx - 1; nx <= cx + 1; ++nx) {
                        if (dots.count({nx, ny}) && seen.insert({nx, ny}).second) {
                            todo.push_back({nx, ny});
                        }
                    }
                }
            }
            EXPECT_EQ(seen.size(), dots.size());
        }
    }
}

// The start picture, a 101x101 square from (150, 150), after the terminal is resized: the same
// square lands on other cells, scaled and centred for the new size.
TEST(ToCells, TheStartSquareFollowsAResize) {
    std::vector<std::uint8_t> frame(W * H, 0);
    for (int i = 150; i <= 250; ++i) {
        frame[150 * W + i] = frame[250 * W + i] = 7;
        frame[i * W + 150] = 13;
        frame[i * W + 250] = 10;
    }
    struct Box {
        int cols, rows, left, top, right, bottom;
    };
    // 80x24: dots 46..66 across (cells 23..33), 30..50 down (rows 7..12).
    // 100x40: 200/640 dots a pixel: dots 46..78 across (cells 23..39), 5 + 46..78 down.
    const Box boxes[] = {{80, 24, 23, 7, 33, 12}, {100, 40, 23, 12, 39, 20}};
    for (const Box &b : boxes) {
        SCOPED_TRACE(testing::Message() << b.cols << "x" << b.rows);
        const CellGrid grid =
            ToCells(frame.data(), W, H, FitPicture(W, H, b.cols, b.rows, Glyphs::Braille));
        int left = b.cols, top = b.rows, right = -1, bottom = -1;
        for (int row = 0; row < b.rows; ++row) {
            for (int col = 0; col < b.cols; ++col) {
                if (grid.At(col, row).dots != 0) {
                    left = std::min(left, col);
                    right = std::max(right, col);
                    top = std::min(top, row);
                    bottom = std::max(bottom, row);
                }
            }
        }
        EXPECT_EQ(left, b.left);
        EXPECT_EQ(top, b.top);
        EXPECT_EQ(right, b.right);
        EXPECT_EQ(bottom, b.bottom);
        // The left side is light magenta, the right light green; the grey top and bottom take
        // the corner cells where they have more pixels there.
        EXPECT_EQ(grid.At(b.left, (b.top + b.bottom) / 2).colour, 13);
        EXPECT_EQ(grid.At(b.right, (b.top + b.bottom) / 2).colour, 10);
        EXPECT_EQ(grid.At((b.left + b.right) / 2, b.top).colour, 7);
    }
}

} // namespace
