#include "console_screen.h"

namespace console {

namespace {

// Fewer unchanged cells than this between two changes cost less written again than a write of
// their own.
constexpr int GapWritten = 4;

} // namespace

ConsoleCell ToConsole(const terminal::Cell &cell) {
    ConsoleCell out;
    out.glyph = static_cast<char16_t>(terminal::Glyph(cell, terminal::Glyphs::Braille));
    out.attribute = cell.dots == 0 ? 0 : static_cast<std::uint16_t>(cell.colour & 0x0F);
    return out;
}

std::vector<Run> Changes(const terminal::CellGrid *shown, const terminal::CellGrid &next) {
    const terminal::Layout &layout = next.layout;
    const bool full =
        shown == nullptr || !(shown->layout == layout) || shown->cells.size() != next.cells.size();
    std::vector<Run> runs;
    for (int row = 0; row < layout.rows; ++row) {
        int col = 0;
        while (col < layout.cols) {
            const auto wanted = [&](int c) {
                const terminal::Cell &cell = next.At(c, row);
                return full ? cell.dots != 0 : cell != shown->At(c, row);
            };
            if (!wanted(col)) {
                ++col;
                continue;
            }
            Run run;
            run.row = row;
            run.col = col;
            int end = col + 1;
            for (int c = col + 1; c < layout.cols && c - end < GapWritten; ++c) {
                if (wanted(c)) {
                    end = c + 1;
                }
            }
            for (int c = col; c < end; ++c) {
                run.cells.push_back(ToConsole(next.At(c, row)));
            }
            runs.push_back(std::move(run));
            col = end;
        }
    }
    return runs;
}

} // namespace console
