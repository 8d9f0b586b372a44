#include "console_screen.h"

namespace console {

namespace {

// Fewer unchanged cells than this between two changes cost less written again than a write of
// their own.
constexpr int GapWritten = 4;

} // namespace

ConsoleCell ToConsole(const terminal::Cell &Cell) {
    ConsoleCell Out;
    Out.glyph = static_cast<char16_t>(terminal::Glyph(Cell, terminal::Glyphs::Braille));
    Out.attribute = Cell.dots == 0 ? 0 : static_cast<std::uint16_t>(Cell.colour & 0x0F);
    return Out;
}

std::vector<Run> Changes(const terminal::CellGrid *Shown, const terminal::CellGrid &Next) {
    const terminal::Layout &Layout = Next.layout;
    const bool Full =
        Shown == nullptr || !(Shown->layout == Layout) || Shown->cells.size() != Next.cells.size();
    std::vector<Run> Runs;
    for (int Row = 0; Row < Layout.rows; ++Row) {
        int Col = 0;
        while (Col < Layout.cols) {
            const auto Wanted = [&](int C) {
                const terminal::Cell &Cell = Next.At(C, Row);
                return Full ? Cell.dots != 0 : Cell != Shown->At(C, Row);
            };
            if (!Wanted(Col)) {
                ++Col;
                continue;
            }
            Run Piece;
            Piece.row = Row;
            Piece.col = Col;
            int End = Col + 1;
            for (int C = Col + 1; C < Layout.cols && C - End < GapWritten; ++C) {
                if (Wanted(C)) {
                    End = C + 1;
                }
            }
            for (int C = Col; C < End; ++C) {
                Piece.cells.push_back(ToConsole(Next.At(C, Row)));
            }
            Runs.push_back(std::move(Piece));
            Col = End;
        }
    }
    return Runs;
}

} // namespace console
