// The cost of showing the start picture in a terminal at its plainest, for the terminal
// benchmark to measure the terminal adapter's start against: a quick port of the program with
// plain curses and nothing else. The legend; Enter; then the start picture (the square the cube
// shows from the front) drawn into a 640x480 picture, turned into braille cells as the terminal
// adapter turns it (its cells.cpp is built in), and drawn by curses (initscr, colour pairs, one
// character a cell, refresh). No driver to load, no questions to the terminal. Esc ends it.
//
//   cube3d-plain-curses
#include "platform/drivers/terminal/cells.h"

#include <curses.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

// The palette's index as the terminal's colour number: red and blue the other way round.
short TerminalColour(int Index) {
    return static_cast<short>((Index & 8) | ((Index & 1) << 2) | (Index & 2) | ((Index & 4) >> 2));
}

} // namespace

int main() {
    std::setlocale(LC_ALL, "");
    std::fputs("1-2 Вращение по оси OZ\n3-4 Вращение по оси OY\n5-6 Вращение по оси OX\n"
               "7-8 Приблизить | Отдалить объект\n",
               stdout);
    std::fflush(stdout);
    for (int C = std::getchar(); C != '\n' && C != EOF; C = std::getchar()) {
    }

    // The cube from the front: its near face, a square from (150,150) to (250,250), the left
    // side light magenta, the right light green, top and bottom light grey.
    std::vector<std::uint8_t> Picture(static_cast<std::size_t>(Width) * Height, 0);
    const auto Set = [&Picture](int X, int Y, std::uint8_t Colour) {
        Picture[static_cast<std::size_t>(Y) * Width + static_cast<std::size_t>(X)] = Colour;
    };
    for (int I = 150; I <= 250; ++I) {
        Set(150, I, 13);
        Set(250, I, 10);
    }
    for (int I = 150; I <= 250; ++I) {
        Set(I, 150, 7);
        Set(I, 250, 7);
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
    const terminal::Layout Layout =
        terminal::FitPicture(Width, Height, COLS, LINES, terminal::Glyphs::Braille);
    const terminal::CellGrid Grid = terminal::ToCells(Picture.data(), Width, Height, Layout);
    for (int Row = 0; Row < Layout.Rows; ++Row) {
        for (int Col = 0; Col < Layout.Cols; ++Col) {
            const terminal::Cell &Cell = Grid.At(Col, Row);
            if (Cell.Dots == 0) {
                continue;
            }
            const wchar_t Text[2] = {
                static_cast<wchar_t>(terminal::Glyph(Cell, terminal::Glyphs::Braille)), 0};
            cchar_t Character;
            setcchar(&Character, Text, A_NORMAL, static_cast<short>(Cell.Colour), nullptr);
            mvadd_wch(Row, Col, &Character);
        }
    }
    refresh();
    while (getch() != 27) {
    }
    endwin();
    return 0;
}
