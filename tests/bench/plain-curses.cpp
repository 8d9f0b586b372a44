// The cost of showing the start picture in a terminal at its plainest, for the terminal
// benchmark to measure the terminal adapter's start against: the legend, Enter, then plain
// curses (initscr, colour pairs, one character a cell, refresh) drawing the cells the terminal
// adapter shows, read from a file made beforehand (limits.h, CellsFile); no driver to load, no
// questions to the terminal. Esc ends it.
//
//   cube3d-plain-curses CELLS-FILE
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Shown {
    int Col, Row;
    wchar_t Glyph;
    int Colour;
};

// The palette's index as the terminal's colour number: red and blue the other way round.
short TerminalColour(int Index) {
    return static_cast<short>((Index & 8) | ((Index & 1) << 2) | (Index & 2) | ((Index & 4) >> 2));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cube3d-plain-curses CELLS-FILE\n");
        return 2;
    }
    std::ifstream In(argv[1]);
    int Cols = 0, Rows = 0;
    In >> Cols >> Rows;
    std::vector<Shown> Cells;
    for (Shown Cell{}; In >> Cell.Col >> Cell.Row;) {
        unsigned Glyph = 0;
        In >> Glyph >> Cell.Colour;
        Cell.Glyph = static_cast<wchar_t>(Glyph);
        Cells.push_back(Cell);
    }
    std::setlocale(LC_ALL, "");
    std::fputs("1-2 Вращение по оси OZ\n3-4 Вращение по оси OY\n5-6 Вращение по оси OX\n"
               "7-8 Приблизить | Отдалить объект\n",
               stdout);
    std::fflush(stdout);
    for (int C = std::getchar(); C != '\n' && C != EOF; C = std::getchar()) {
    }

    initscr();
    cbreak();
    noecho();
    curs_set(0);
    start_color();
    for (int I = 1; I < 16; ++I) {
        init_pair(static_cast<short>(I), static_cast<short>(TerminalColour(I) % COLORS),
                  COLOR_BLACK);
    }
    for (const Shown &Cell : Cells) {
        const wchar_t Text[2] = {Cell.Glyph, 0};
        cchar_t Character;
        setcchar(&Character, Text, A_NORMAL, static_cast<short>(Cell.Colour), nullptr);
        mvadd_wch(Cell.Row, Cell.Col, &Character);
    }
    refresh();
    while (getch() != 27) {
    }
    endwin();
    return 0;
}
