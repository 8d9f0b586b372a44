// What the Windows console is written with (console_screen.h), against a model of the console:
// the runs written over what it showed must leave it showing the next picture's cells, and no
// more cells are written than changed (give or take the few between two changes).
#include "platform/drivers/terminal/console_screen.h"
#include "tests/support/case_names.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using console::ConsoleCell;
using terminal::CellGrid;

CellGrid GridOf(const graph::Framebuffer &Picture, int Cols, int Rows) {
    return terminal::ToCells(
        Picture.data(), graph::Width, graph::Height,
        terminal::FitPicture(graph::Width, graph::Height, Cols, Rows, terminal::Glyphs::Braille));
}

// The console's cells for a grid; a blank console without one.
std::vector<ConsoleCell> Shown(const CellGrid *Grid, const CellGrid &Size) {
    std::vector<ConsoleCell> Cells(Size.Cells.size());
    if (Grid != nullptr) {
        for (std::size_t I = 0; I < Cells.size(); ++I) {
            Cells[I] = console::ToConsole(Grid->Cells[I]);
        }
    }
    return Cells;
}

struct UpdateCase {
    std::string Name;
    std::string Before; // keys before, or "-" for a console just cleared
    std::string After;
    int Cols = 80;
    int Rows = 24;
};

void PrintTo(const UpdateCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

const std::vector<UpdateCase> UpdateCases = {
    {"the start picture on a cleared console", "-", ""},
    {"one turn", "", "1"},
    {"a zoom", "13", "137"},
    {"nothing changed", "5", "5"},
    {"a large console", "", "2", 400, 150},
    {"a small console", "", "4", 20, 6},
};

class ConsoleUpdate : public testing::TestWithParam<UpdateCase> {};

TEST_P(ConsoleUpdate, LeavesTheNextPictureWritingOnlyAroundWhatChanged) {
    const UpdateCase &C = GetParam();
    const CellGrid Next = GridOf(testsupport::PictureAfter(C.After), C.Cols, C.Rows);
    const bool Cleared = C.Before == "-";
    const CellGrid Before =
        GridOf(testsupport::PictureAfter(Cleared ? "" : C.Before), C.Cols, C.Rows);
    const CellGrid *Previous = Cleared ? nullptr : &Before;
    std::vector<ConsoleCell> Console = Shown(Previous, Next);
    int Written = 0;
    for (const console::Run &Run : console::Changes(Previous, Next)) {
        ASSERT_GE(Run.Col, 0);
        ASSERT_LE(Run.Col + static_cast<int>(Run.Cells.size()), Next.Layout.Cols);
        for (std::size_t I = 0; I < Run.Cells.size(); ++I) {
            Console[static_cast<std::size_t>(Run.Row * Next.Layout.Cols + Run.Col) + I] =
                Run.Cells[I];
        }
        Written += static_cast<int>(Run.Cells.size());
    }
    EXPECT_EQ(Console, Shown(&Next, Next));
    int Changed = 0;
    for (std::size_t I = 0; I < Next.Cells.size(); ++I) {
        Changed += Cleared ? Next.Cells[I].Dots != 0 : Next.Cells[I] != Before.Cells[I];
    }
    EXPECT_GE(Written, Changed);
    EXPECT_LE(Written, 4 * Changed);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleUpdate, testing::ValuesIn(UpdateCases),
                         testsupport::CaseName());

// A lit cell is its braille pattern in the palette colour of the cell, on black.
TEST(ConsoleCells, AreBrailleInThePalettesColourOnBlack) {
    terminal::Cell Lit;
    Lit.Dots = 0xFF;
    Lit.Colour = 12;
    EXPECT_EQ(console::ToConsole(Lit).Glyph, u'\u28FF');
    EXPECT_EQ(console::ToConsole(Lit).Attribute, 12);
    EXPECT_EQ(console::ToConsole(terminal::Cell{}).Glyph, u' ');
    EXPECT_EQ(console::ToConsole(terminal::Cell{}).Attribute, 0);
}

} // namespace
