#include "platform/drivers/terminal/screen_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using terminal::Cell;
using terminal::CellGrid;
using terminal::Controls;
using terminal::GlyphBytes;
using terminal::Pens;
using terminal::UpdateBytes;

// The moves as xterm has them; the attributes as short marks, so that what is sent reads.
std::string Csi(int Value, char Final) {
    return "\x1b[" + std::to_string(Value) + Final;
}
std::string Cup(int Row, int Col) {
    return "\x1b[" + std::to_string(Row + 1) + ";" + std::to_string(Col + 1) + "H";
}

Controls Xterm() {
    Controls C;
    C.CursorTo = Cup;
    C.RowTo = [](int Row) { return Csi(Row + 1, 'd'); };
    C.ColumnTo = [](int Col) { return Csi(Col + 1, 'G'); };
    C.Down = [](int N) { return Csi(N, 'B'); };
    C.Up = [](int N) { return Csi(N, 'A'); };
    C.Right = [](int N) { return Csi(N, 'C'); };
    C.Left = [](int N) { return Csi(N, 'D'); };
    C.Erase = [](int N) { return Csi(N, 'X'); };
    C.Back = "\b";
    C.LineStart = "\r";
    C.Clear = "<clear>";
    C.Reset = "<reset>";
    C.Bold = "<bold>";
    C.ClearPaintsBackground = true;
    return C;
}

// 256 colours: every colour its own foreground.
Pens Coloured() {
    Pens P;
    P.Background = "<bg>";
    for (int I = 0; I < 16; ++I) {
        P.Foreground[I] = "<fg" + std::to_string(I) + ">";
    }
    return P;
}

// 8 colours: 9 to 15 are 1 to 7 in bold.
Pens EightColours() {
    Pens P = Coloured();
    for (int I = 8; I < 16; ++I) {
        P.Foreground[I] = "<fg" + std::to_string(I - 8) + ">";
        P.Bold[I] = true;
    }
    return P;
}

// Glyphs that read: a blank is a space, dots 1 is "a", 2 is "b" and so on.
GlyphBytes Letters() {
    GlyphBytes G;
    G[0] = " ";
    for (int Dots = 1; Dots < 256; ++Dots) {
        G[Dots] = std::string(1, static_cast<char>('a' + (Dots - 1) % 26));
    }
    return G;
}

struct Lit {
    int Col, Row;
    std::uint8_t Dots, Colour;
};

CellGrid Grid(const std::vector<Lit> &Cells, int Cols = 20, int Rows = 6) {
    CellGrid G;
    G.Layout.Cols = Cols;
    G.Layout.Rows = Rows;
    G.Cells.assign(static_cast<std::size_t>(Cols) * Rows, Cell{});
    for (const Lit &L : Cells) {
        G.Cells[static_cast<std::size_t>(L.Row) * Cols + L.Col] = {L.Dots, L.Colour};
    }
    return G;
}

TEST(UpdateBytes, WritesOnlyWhatChangedTheShortestWay) {
    struct Case {
        const char *Name;
        std::vector<Lit> Before, After;
        Pens With;
        std::string Want;
        int OriginCol = 0; // where the grid's top-left cell is on the screen
        int OriginRow = 0;
    };
    const std::vector<Lit> Square = {{4, 1, 1, 7}, {5, 1, 1, 7}, {4, 2, 1, 7}, {5, 2, 1, 7}};
    const Case Cases[] = {
        {"nothing changed, nothing sent", Square, Square, Coloured(), ""},
        {"one changed cell", {}, {{3, 2, 1, 7}}, Coloured(), "<bg><fg7>" + Cup(2, 3) + "a<reset>"},
        // The second cell follows the first: no move, no colour again.
        {"adjacent cells",
         {},
         {{3, 2, 1, 7}, {4, 2, 2, 7}},
         Coloured(),
         "<bg><fg7>" + Cup(2, 3) + "ab<reset>"},
        // The background once for the update, the foreground where it changes.
        {"a colour change",
         {},
         {{3, 2, 1, 7}, {4, 2, 1, 12}, {5, 2, 1, 12}},
         Coloured(),
         "<bg><fg7>" + Cup(2, 3) + "a<fg12>aa<reset>"},
        // A blank needs no foreground: the one set stays.
        {"an edge erased",
         {{3, 2, 1, 7}, {6, 2, 1, 9}},
         {{6, 2, 2, 9}},
         Coloured(),
         "<bg>" + Cup(2, 3) + " <fg9>  b<reset>"},
        // A long edge gone is erased in one go, where erasing paints the background.
        {"a row of blanks",
         {{2, 1, 1, 7}, {3, 1, 1, 7}, {4, 1, 1, 7}, {5, 1, 1, 7}, {6, 1, 1, 7}, {7, 1, 1, 7}},
         {{7, 1, 1, 7}},
         Coloured(),
         "<bg>" + Cup(1, 2) + Csi(5, 'X') + "<reset>"},
        {"a long gap moved over",
         {},
         {{3, 2, 1, 7}, {12, 2, 1, 7}},
         Coloured(),
         "<bg><fg7>" + Cup(2, 3) + "a" + Csi(8, 'C') + "a<reset>"},
        // Two unchanged blanks are written again rather than moved over.
        {"a short gap rewritten",
         {},
         {{3, 2, 1, 7}, {6, 2, 1, 7}},
         Coloured(),
         "<bg><fg7>" + Cup(2, 3) + "a  a<reset>"},
        // Down a row and back a column: shorter than addressing the cell.
        {"the cell below",
         {},
         {{10, 2, 1, 7}, {10, 3, 2, 7}},
         Coloured(),
         "<bg><fg7>" + Cup(2, 10) + "a" + Csi(4, 'd') + "\bb<reset>"},
        {"far apart",
         {},
         {{1, 0, 1, 7}, {15, 4, 1, 7}},
         Coloured(),
         "<bg><fg7>" + Cup(0, 1) + "a" + Cup(4, 15) + "a<reset>"},
        // Bold goes only with everything else: the bold cells go last, whatever their place.
        {"bold on 8 colours",
         {},
         {{3, 2, 1, 15}, {4, 2, 1, 15}, {5, 2, 1, 7}},
         EightColours(),
         "<bg><fg7>" + Cup(2, 5) + "a<bold>\b\b\baa<reset>"},
        {"bold after normal",
         {},
         {{3, 2, 1, 7}, {4, 2, 1, 15}},
         EightColours(),
         "<bg><fg7>" + Cup(2, 3) + "a<bold>a<reset>"},
        // Without colours, the bright colours are bold and nothing else is sent.
        {"no colours",
         {},
         {{3, 2, 1, 7}, {4, 2, 1, 15}},
         [] {
             Pens P;
             P.Bold[15] = true;
             return P;
         }(),
         Cup(2, 3) + "a<bold>a<reset>"},
        // In the middle of a larger screen the absolute moves add the origin, the relative
        // ones stay as they are, and the row below is now shorter reached by moving down.
        {"a grid in the middle of the screen",
         {},
         {{3, 2, 1, 7}, {12, 2, 1, 7}, {12, 3, 2, 7}},
         Coloured(),
         "<bg><fg7>" + Cup(12, 33) + "a" + Csi(8, 'C') + "a" + Csi(1, 'B') + "\bb<reset>",
         30,
         10},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        CellGrid Before = Grid(C.Before);
        CellGrid After = Grid(C.After);
        for (CellGrid *G : {&Before, &After}) {
            G->Layout.OriginCol = C.OriginCol;
            G->Layout.OriginRow = C.OriginRow;
        }
        EXPECT_EQ(UpdateBytes(&Before, After, Letters(), Xterm(), C.With), C.Want);
    }
    // Where erasing leaves the terminal's own colour, blanks are written as blanks.
    Controls NoBce = Xterm();
    NoBce.ClearPaintsBackground = false;
    const CellGrid Edge =
        Grid({{2, 1, 1, 7}, {3, 1, 1, 7}, {4, 1, 1, 7}, {5, 1, 1, 7}, {6, 1, 1, 7}});
    EXPECT_EQ(UpdateBytes(&Edge, Grid({}), Letters(), NoBce, Coloured()),
              "<bg>" + Cup(1, 2) + "     <reset>");
}

TEST(UpdateBytes, EverythingIsWrittenOnAClearedScreen) {
    const CellGrid Picture = Grid({{3, 2, 1, 7}, {4, 2, 2, 7}}, 5, 3);
    const std::string Lit = "<fg7>" + Cup(2, 3) + "ab<reset>";
    // With no screen before, or one laid out differently, the screen is cleared in the
    // background colour; blanks need writing only where clearing does not paint it.
    EXPECT_EQ(UpdateBytes(nullptr, Picture, Letters(), Xterm(), Coloured()),
              "<reset><bg><clear>" + Lit);
    const CellGrid Smaller = Grid({}, 4, 3);
    EXPECT_EQ(UpdateBytes(&Smaller, Picture, Letters(), Xterm(), Coloured()),
              "<reset><bg><clear>" + Lit);
    // The same grid moved on the screen is drawn again where it now is.
    CellGrid Moved = Picture;
    Moved.Layout.OriginCol = 40;
    Moved.Layout.OriginRow = 7;
    EXPECT_EQ(UpdateBytes(&Picture, Moved, Letters(), Xterm(), Coloured()),
              "<reset><bg><clear><fg7>" + Cup(9, 43) + "ab<reset>");
    Controls NoBce = Xterm();
    NoBce.ClearPaintsBackground = false;
    EXPECT_EQ(UpdateBytes(nullptr, Picture, Letters(), NoBce, Coloured()),
              "<reset><bg><clear>     " + Cup(1, 0) + "     " + Cup(2, 0) + "   <fg7>ab<reset>");
}

TEST(UpdateBytes, TheLastCellOfTheScreenNeverScrollsIt) {
    const CellGrid Before = Grid({}, 8, 2);
    const CellGrid After = Grid({{7, 0, 1, 7}, {0, 1, 2, 7}, {7, 1, 3, 7}}, 8, 2);
    // After the last column the cursor is not known: the next cell is addressed.
    EXPECT_EQ(UpdateBytes(&Before, After, Letters(), Xterm(), Coloured()),
              "<bg><fg7>" + Cup(0, 7) + "a" + Cup(1, 0) + "b" + Csi(8, 'G') + "c<reset>");
    Controls Scrolls = Xterm();
    Scrolls.LastCellScrolls = true;
    Scrolls.MarginsOff = "<rmam>";
    Scrolls.MarginsOn = "<smam>";
    EXPECT_EQ(UpdateBytes(&Before, After, Letters(), Scrolls, Coloured()),
              "<bg><fg7>" + Cup(0, 7) + "a" + Cup(1, 0) + "b" + Csi(8, 'G') +
                  "<rmam>c<smam><reset>");
    // Where the margins stay on, that cell is left out.
    Scrolls.MarginsOff.clear();
    EXPECT_EQ(UpdateBytes(&Before, After, Letters(), Scrolls, Coloured()),
              "<bg><fg7>" + Cup(0, 7) + "a" + Cup(1, 0) + "b<reset>");
    // A grid in the middle of the screen ends before its last cell: that cell is written.
    CellGrid Inside = After;
    CellGrid InsideBefore = Before;
    for (CellGrid *G : {&Inside, &InsideBefore}) {
        G->Layout.OriginCol = 3;
        G->Layout.OriginRow = 2;
    }
    EXPECT_EQ(UpdateBytes(&InsideBefore, Inside, Letters(), Scrolls, Coloured()),
              "<bg><fg7>" + Cup(2, 10) + "a" + Cup(3, 3) + "b" + Csi(6, 'C') + "c<reset>");
}

// An update told where the grids may differ writes what one that looks at every cell writes:
// the moves over cells outside the area, rewritten as a way of moving, included. So does one
// written in the room the updates before it were written in.
TEST(UpdateBytes, AnAreaThatHoldsEveryChangeWritesTheSameBytes) {
    const terminal::CellRect Areas[] = {{0, 0, 20, 6}, {3, 1, 5, 2}, {0, 5, 20, 1}, {19, 0, 1, 6}};
    unsigned Seed = 99;
    terminal::UpdateRoom Room;
    for (const terminal::CellRect &Area : Areas) {
        for (int Round = 0; Round < 20; ++Round) {
            SCOPED_TRACE(testing::Message()
                         << "area " << Area.X << "," << Area.Y << " " << Area.Width << "x"
                         << Area.Height << " round " << Round);
            std::vector<Lit> Before, After;
            for (int Row = 0; Row < 6; ++Row) {
                for (int Col = 0; Col < 20; ++Col) {
                    Seed = Seed * 1103515245u + 12345u;
                    const bool Inside = Col >= Area.X && Col < Area.X + Area.Width &&
                                        Row >= Area.Y && Row < Area.Y + Area.Height;
                    const Lit Cell{Col, Row, static_cast<std::uint8_t>((Seed >> 16) % 3),
                                   static_cast<std::uint8_t>(7 + (Seed >> 20) % 3)};
                    if (Cell.Dots != 0) {
                        Before.push_back(Cell);
                    }
                    if (Inside && (Seed >> 24) % 2 == 0) {
                        const Lit Changed{Col, Row, static_cast<std::uint8_t>((Seed >> 8) % 3),
                                          static_cast<std::uint8_t>(7 + (Seed >> 4) % 3)};
                        if (Changed.Dots != 0) {
                            After.push_back(Changed);
                        }
                    } else if (Cell.Dots != 0) {
                        After.push_back(Cell);
                    }
                }
            }
            const CellGrid Shown = Grid(Before), Next = Grid(After);
            for (const Pens &With : {Coloured(), EightColours()}) {
                const std::string Whole = UpdateBytes(&Shown, Next, Letters(), Xterm(), With);
                EXPECT_EQ(UpdateBytes(&Shown, Next, Letters(), Xterm(), With, &Area), Whole);
                EXPECT_EQ(UpdateBytes(Room, &Shown, Next, Letters(), Xterm(), With, &Area), Whole);
            }
        }
    }
}

// Updates that keep what they leave set: the next starts from it, sets no colour twice and
// resets nothing until it must (bold goes only with everything else), and EndAttributes ends
// what is left.
TEST(UpdateBytes, AttributesLeftSetAreWhereTheNextUpdateStarts) {
    const CellGrid Empty = Grid({});
    const CellGrid One = Grid({{3, 2, 1, 7}});
    const CellGrid Two = Grid({{3, 2, 1, 7}, {8, 2, 1, 7}});
    const CellGrid Bright = Grid({{3, 2, 1, 7}, {8, 2, 1, 7}, {10, 4, 1, 15}});
    const CellGrid Back = Grid({{3, 2, 1, 7}, {8, 2, 1, 7}, {10, 4, 1, 7}});
    terminal::Attributes Left;
    const Pens With = EightColours();
    EXPECT_EQ(UpdateBytes(&Empty, One, Letters(), Xterm(), With, nullptr, &Left),
              "<bg><fg7>" + Cup(2, 3) + "a");
    EXPECT_TRUE(Left.Background);
    EXPECT_EQ(Left.Foreground, "<fg7>");
    EXPECT_EQ(UpdateBytes(&One, Two, Letters(), Xterm(), With, nullptr, &Left), Cup(2, 8) + "a");
    EXPECT_EQ(UpdateBytes(&Two, Two, Letters(), Xterm(), With, nullptr, &Left), "");
    EXPECT_EQ(UpdateBytes(&Two, Bright, Letters(), Xterm(), With, nullptr, &Left),
              "<bold>" + Cup(4, 10) + "a");
    EXPECT_TRUE(Left.Bold);
    EXPECT_EQ(UpdateBytes(&Bright, Back, Letters(), Xterm(), With, nullptr, &Left),
              "<reset><bg><fg7>" + Cup(4, 10) + "a");
    EXPECT_FALSE(Left.Bold);
    EXPECT_EQ(terminal::EndAttributes(Left, Xterm()), "<reset>");
    EXPECT_EQ(terminal::EndAttributes(Left, Xterm()), "");
    // A cleared screen starts from nothing set, whatever was left, and ends as it started.
    Left.Foreground = "<fg3>";
    EXPECT_EQ(UpdateBytes(nullptr, One, Letters(), Xterm(), With, nullptr, &Left),
              "<reset><bg><clear><fg7>" + Cup(2, 3) + "a<reset>");
    EXPECT_FALSE(Left.Background);
    EXPECT_EQ(UpdateBytes(&One, Two, Letters(), Xterm(), With, nullptr, &Left),
              "<bg><fg7>" + Cup(2, 8) + "a");
}

// A control's string is worked out once for each value and kept; a control the terminal lacks
// gives nothing, and so does a value no screen has.
TEST(Parameterised, EachValueIsWorkedOutOnce) {
    int Made = 0;
    const terminal::Parameterised<int, int> CursorTo = [&Made](int Row, int Col) {
        ++Made;
        return Cup(Row, Col);
    };
    EXPECT_EQ(CursorTo(3, 4), Cup(3, 4));
    EXPECT_EQ(CursorTo(3, 4), Cup(3, 4));
    EXPECT_EQ(CursorTo(4, 3), Cup(4, 3));
    EXPECT_EQ(Made, 2);
    // Past the values kept, each is worked out again.
    EXPECT_EQ(CursorTo(0, 5000), Cup(0, 5000));
    EXPECT_EQ(CursorTo(0, 5000), Cup(0, 5000));
    EXPECT_EQ(Made, 4);
    const terminal::Parameterised<int> Lacking;
    EXPECT_FALSE(Lacking);
    EXPECT_EQ(Lacking(7), "");
    const terminal::Parameterised<int> Empty = std::function<std::string(int)>();
    EXPECT_FALSE(Empty);
}

// The forms the driver prints itself, and those it leaves to curses: anything but decimal
// values, one added and a %, and padding.
TEST(DecimalForm, PrintsOnlyDecimalValuesItself) {
    struct Case {
        const char *Name;
        const char *Capability;
        bool Printed;
        std::string Want; // for 9 and 159
    };
    const Case Cases[] = {
        {"xterm's cursor address", "\x1b[%i%p1%d;%p2%dH", true, "\x1b[10;160H"},
        {"columns before rows", "\x1b[%i%p2%d;%p1%dH", true, "\x1b[160;10H"},
        {"one added only after the first is printed", "<%p1%d%i%p2%d>", true, "<9160>"},
        {"a percent sign", "%%%p1%d", true, "%9"},
        {"no parameters", "\x1b[H", true, "\x1b[H"},
        {"padding", "\x1b[%p1%dA$<5>", false, ""},
        {"a value as a character", "\x1b=%p1%' '%+%c", false, ""},
        {"a width", "\x1b[%p1%03dG", false, ""},
        {"arithmetic", "\x1b[%p1%{1}%+%dG", false, ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::optional<terminal::DecimalForm> Form = terminal::DecimalForm::Of(C.Capability);
        ASSERT_EQ(Form.has_value(), C.Printed);
        if (!Form) {
            continue;
        }
        const terminal::Parameterised<int, int> Control = *Form;
        EXPECT_TRUE(Control);
        EXPECT_EQ(Control(9, 159), C.Want);
        EXPECT_EQ(Control.Size(9, 159), C.Want.size());
        std::string Out = "before";
        Control.AppendTo(Out, 9, 159);
        EXPECT_EQ(Out, "before" + C.Want);
    }
}

} // namespace
