#include "tests/terminal/screen.h"

#include <cstdlib>
#include <sstream>

namespace tmuxtest {

namespace {

void AppendUtf8(std::string &Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

// The colour an SGR sequence's parameters from At on set, when they are 38/48 with 5 or 2:
// "idx N" or "rgb R G B"; At is left on the last parameter used.
std::string ExtendedColour(const std::vector<int> &P, std::size_t &At) {
    if (At + 2 < P.size() && P[At + 1] == 5) {
        At += 2;
        return "idx " + std::to_string(P[At]);
    }
    if (At + 4 < P.size() && P[At + 1] == 2) {
        At += 4;
        return "rgb " + std::to_string(P[At - 2]) + " " + std::to_string(P[At - 1]) + " " +
               std::to_string(P[At]);
    }
    return {};
}

} // namespace

std::string Screen(const graph::Framebuffer &Pixels, int Cols, int Rows, terminal::Glyphs Glyphs) {
    const terminal::CellGrid Grid =
        terminal::ToCells(Pixels.data(), graph::Width, graph::Height,
                          terminal::FitPicture(graph::Width, graph::Height, Cols, Rows, Glyphs));
    std::string Out;
    for (int Row = 0; Row < Rows; ++Row) {
        std::string Line;
        for (int Col = 0; Col < Cols; ++Col) {
            AppendUtf8(Line, terminal::Glyph(Grid.At(Col, Row), Glyphs));
        }
        Line.erase(Line.find_last_not_of(' ') + 1);
        Out += Line + "\n";
    }
    return Out;
}

std::vector<std::vector<Styled>> ParseStyled(const std::string &Capture) {
    std::vector<std::vector<Styled>> Rows(1);
    std::string Colour;
    std::string Background;
    bool Bold = false;
    for (std::size_t I = 0; I < Capture.size();) {
        const auto C = static_cast<unsigned char>(Capture[I]);
        if (C == '\n') {
            Rows.emplace_back();
            ++I;
            continue;
        }
        if (C != 0x1B || I + 1 >= Capture.size() || Capture[I + 1] != '[') {
            const std::size_t Length = C < 0x80 ? 1 : C < 0xE0 ? 2 : C < 0xF0 ? 3 : 4;
            Rows.back().push_back({Capture.substr(I, Length), Colour, Bold, Background});
            I += Length;
            continue;
        }
        const std::size_t End = Capture.find('m', I);
        std::vector<int> P;
        std::stringstream Parameters(Capture.substr(I + 2, End - I - 2));
        for (std::string Item; std::getline(Parameters, Item, ';');) {
            P.push_back(Item.empty() ? 0 : std::atoi(Item.c_str()));
        }
        if (P.empty()) {
            P.push_back(0);
        }
        for (std::size_t K = 0; K < P.size(); ++K) {
            const int V = P[K];
            if (V == 0) {
                Colour.clear();
                Background.clear();
                Bold = false;
            } else if (V == 1 || V == 22) {
                Bold = V == 1;
            } else if (V >= 30 && V <= 37) {
                Colour = "ansi " + std::to_string(V - 30);
            } else if (V >= 90 && V <= 97) {
                Colour = "ansi " + std::to_string(V - 90 + 8);
            } else if (V == 39) {
                Colour.clear();
            } else if (V >= 40 && V <= 47) {
                Background = "ansi " + std::to_string(V - 40);
            } else if (V >= 100 && V <= 107) {
                Background = "ansi " + std::to_string(V - 100 + 8);
            } else if (V == 49) {
                Background.clear();
            } else if ((V == 38 || V == 48) && K + 1 < P.size()) {
                (V == 38 ? Colour : Background) = ExtendedColour(P, K);
            }
        }
        I = End + 1;
    }
    return Rows;
}

} // namespace tmuxtest
