/*
 * Compares two grids cell by cell and returns the differences as runs of converted console cells,
 * from top to bottom and left to right. Nothing is written to the console here.
 */
#include "console_screen.h"

namespace console {

namespace {

// Fewer unchanged cells than this between two changes cost less written again than a write of
// their own.
constexpr int GapWritten = 4;

} // namespace

ConsoleCell ToConsole(const terminal::Cell &Cell) {
    ConsoleCell Out;
    Out.Glyph = static_cast<char16_t>(terminal::Glyph(Cell, terminal::Glyphs::Braille));
    Out.Attribute = Cell.Dots == 0 ? 0 : static_cast<std::uint16_t>(Cell.Colour & 0x0F);
    return Out;
}

std::vector<Run> Changes(const terminal::CellGrid *Shown, const terminal::CellGrid &Next) {
    const terminal::Layout &Layout = Next.Layout;
    // The null test comes first, as the others read Shown; Wanted reads it only when Full is
    // false.
    const bool Full =
        Shown == nullptr || !(Shown->Layout == Layout) || Shown->Cells.size() != Next.Cells.size();
    std::vector<Run> Runs;
    for (int Row = 0; Row < Layout.Rows; ++Row) {
        int Col = 0;
        while (Col < Layout.Cols) {
            const auto Wanted = [&](int C) {
                const terminal::Cell &Cell = Next.At(C, Row);
                return Full ? Cell.Dots != 0 : Cell != Shown->At(C, Row);
            };
            if (!Wanted(Col)) {
                ++Col;
                continue;
            }
            Run Piece;
            Piece.Row = Row;
            Piece.Col = Col;
            int End = Col + 1;
            // End stays just past the last change, so C - End counts the unchanged cells since.
            // After a change at column 2, one at 6 (gap 3) joins the run, while one at 7 starts
            // another.
            for (int C = Col + 1; C < Layout.Cols && C - End < GapWritten; ++C) {
                if (Wanted(C)) {
                    End = C + 1;
                }
            }
            for (int C = Col; C < End; ++C) {
                Piece.Cells.push_back(ToConsole(Next.At(C, Row)));
            }
            Runs.push_back(std::move(Piece));
            Col = End;
        }
    }
    return Runs;
}

} // namespace console
