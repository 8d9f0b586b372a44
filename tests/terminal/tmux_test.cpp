// The real program in a real terminal: each test starts a private tmux server, runs cube3d in
// one of its panes, types keys into it and reads the screen back cell by cell.
#include "platform/drivers/terminal/cells.h"
#include "platform/drivers/terminal/colours.h"
#include "platform/graph.h"
#include "tests/support/program.h"
#include "tests/terminal/screen.h"
#include "tests/terminal/tmux.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using terminal::ColourDepth;
using terminal::Glyphs;
using testsupport::Legend;
using testsupport::PictureAfter;
using tmuxtest::Pane;
using tmuxtest::ParseStyled;
using tmuxtest::Screen;
using tmuxtest::Styled;

const std::string Program = CUBE3D_PROGRAM;

class Terminal : public tmuxtest::TmuxTest {};

// The terminal adapter named, in a UTF-8 locale on a terminal of 256 colours.
const testsupport::Environment TerminalSettings = {
    {"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}};

const std::string StartScreen = Screen(testsupport::StartPicture(), 80, 24, Glyphs::Braille);

TEST_F(Terminal, ShowsTheLegendThenTheCubeAndGivesTheTerminalBackOnEsc) {
    // No setting: with no display the terminal is the adapter found.
    const Pane pane = Start("plain", 80, 24, {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}});
    // The text screen is cleared, then the legend written in the locale's UTF-8.
    const std::string legend = "\033[H\033[2J"
                               "1-2 Вращение по оси OZ\r\n3-4 Вращение по оси OY\r\n"
                               "5-6 Вращение по оси OX\r\n7-8 Приблизить | Отдалить объект\r\n";
    const auto written = [&] {
        const std::string output = testsupport::ReadFile(pane.Folder / "output");
        // What comes before is the echo of the Enter that started the program.
        const std::size_t start = output.find('\033');
        return start == std::string::npos ? std::string() : output.substr(start);
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return written().size() >= legend.size(); }));
    EXPECT_EQ(written(), legend);
    EXPECT_EQ(Capture(pane).substr(0, Legend.size()), Legend);
    EXPECT_FALSE(OnAlternateScreen(pane));

    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    EXPECT_EQ(Format(pane, "#{cursor_flag}"), "0");

    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
    ExpectTerminalGivenBack(pane, "after");
}

TEST_F(Terminal, AltKeysAreCommandsAndCursorAndFunctionKeysChangeNothing) {
    struct Case {
        const char *name;
        std::string before;  // keys that must leave the start picture as it is
        std::string command; // a command whose picture is known, after them
        std::string same_as;
    };
    const Case cases[] = {
        {"one", "", "1", "1"},
        {"altn", "", "\033n", "1"},
        {"altm", "", "\033m", "2"},
        // Up, F1 in both forms, F5, Ctrl+Up, Ctrl+F5, Shift+F1, PgDn, Home: digits inside
        // these sequences must not leak out as commands.
        {"others", "\033[A\033OA\033OP\033[11~\033[15~\033[1;5A\033[15;5~\033[1;2P\033[6~\033[H",
         "1", "1"},
    };
    std::vector<Pane> panes;
    for (const Case &c : cases) {
        panes.push_back(Start(c.name, 80, 24, TerminalSettings));
    }
    for (std::size_t i = 0; i < panes.size(); ++i) {
        Keys(panes[i], "\r");
    }
    for (std::size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(Shows(panes[i], StartScreen));
        // The command comes after the keys that must change nothing: it draws the picture it
        // draws from the start picture only when they left the start picture as it was.
        Keys(panes[i], cases[i].before + cases[i].command);
        EXPECT_TRUE(
            Shows(panes[i], Screen(PictureAfter(cases[i].same_as), 80, 24, Glyphs::Braille)));
        Keys(panes[i], "\033");
        EXPECT_EQ(Status(panes[i]), "0");
        ExpectTerminalGivenBack(panes[i], "after");
    }
}

TEST_F(Terminal, ABurstOfTenThousandKeysEndsOnItsLastPicture) {
    std::string burst = std::string(6000, '1') + std::string(3000, '3') + std::string(999, '5');
    burst += "9";
    const Pane pane = Start("burst", 80, 24, TerminalSettings);
    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    // Pasted: the terminal gets the whole burst at once.
    const fs::path file = pane.Folder / "burst";
    std::ofstream(file) << burst;
    Tmux({"load-buffer", "-b", "burst", file.string()});
    Tmux({"paste-buffer", "-d", "-b", "burst", "-t", pane.Name});
    EXPECT_TRUE(Shows(pane, Screen(PictureAfter(burst), 80, 24, Glyphs::Braille)));
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
}

TEST_F(Terminal, SignalsEndItWithTheTerminalRestored) {
    struct Case {
        const char *name;
        int signal;      // sent to the program, or
        const char *key; // typed on the terminal
        const char *status;
    };
    const Case cases[] = {
        {"term", SIGTERM, nullptr, "143"},
        {"hup", SIGHUP, nullptr, "129"},
        {"ctrlc", 0, "\003", "130"},
    };
    std::vector<Pane> panes;
    for (const Case &c : cases) {
        panes.push_back(Start(c.name, 80, 24, TerminalSettings));
    }
    for (const Pane &pane : panes) {
        Keys(pane, "\r");
    }
    for (std::size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(Shows(panes[i], StartScreen));
        if (cases[i].key != nullptr) {
            Keys(panes[i], cases[i].key);
        } else {
            kill(ProgramPid(panes[i]), cases[i].signal);
        }
        EXPECT_EQ(Status(panes[i]), cases[i].status);
        ExpectTerminalGivenBack(panes[i], "after");
    }
}

TEST_F(Terminal, CtrlZSuspendsWithTheTerminalRestoredAndFgRedraws) {
    const Pane pane = Start("stop", 80, 24, TerminalSettings);
    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    Keys(pane, "1");
    const std::string after_one = Screen(PictureAfter("1"), 80, 24, Glyphs::Braille);
    ASSERT_TRUE(Shows(pane, after_one));

    Keys(pane, "\032");
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(pane.Folder / "stopped"); }));
    ExpectTerminalGivenBack(pane, "stopped");

    // fg: the same picture again, and the keys go on working.
    Keys(pane, "\r");
    EXPECT_TRUE(Shows(pane, after_one));
    Keys(pane, "3");
    EXPECT_TRUE(Shows(pane, Screen(PictureAfter("13"), 80, 24, Glyphs::Braille)));
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
    ExpectTerminalGivenBack(pane, "after");
}

TEST_F(Terminal, AResizeRedrawsThePictureToFit) {
    const Pane pane = Start("resize", 80, 24, TerminalSettings);
    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    // Larger, then far too small for a useful picture, then back.
    const std::pair<int, int> sizes[] = {{100, 40}, {12, 4}, {80, 24}};
    for (const auto &[cols, rows] : sizes) {
        SCOPED_TRACE(testing::Message() << cols << "x" << rows);
        Tmux({"resize-window", "-t", pane.Name, "-x", std::to_string(cols), "-y",
              std::to_string(rows)});
        EXPECT_TRUE(Shows(pane, Screen(testsupport::StartPicture(), cols, rows, Glyphs::Braille)));
    }
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
}

TEST_F(Terminal, PlainAsciiWhereTheLocaleCannotShowBraille) {
    const Pane pane =
        Start("ascii", 80, 24,
              {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C"}, {"TERM", "xterm-256color"}});
    Keys(pane, "\r");
    EXPECT_TRUE(Shows(pane, Screen(testsupport::StartPicture(), 80, 24, Glyphs::Ascii)));
    Keys(pane, "1");
    EXPECT_TRUE(Shows(pane, Screen(PictureAfter("1"), 80, 24, Glyphs::Ascii)));
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
}

TEST_F(Terminal, EachColourAsCloseAsTheTerminalCanShowIt) {
    struct Case {
        const char *term;
        ColourDepth depth;
    };
    const Case cases[] = {
        {"xterm-direct", ColourDepth::Direct},
        {"xterm-256color", ColourDepth::Indexed256},
        {"xterm-16color", ColourDepth::Ansi16},
        {"xterm", ColourDepth::Ansi8},
        // No colours at all: the bright ones in bold.
        {"xterm-mono", ColourDepth::None},
    };
    std::vector<Pane> panes;
    for (const Case &c : cases) {
        panes.push_back(
            Start(c.term, 80, 24,
                  {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C.UTF-8"}, {"TERM", c.term}}));
    }
    for (const Pane &pane : panes) {
        Keys(pane, "\r");
    }
    const graph::Framebuffer picture = testsupport::StartPicture();
    const terminal::CellGrid grid = terminal::ToCells(
        picture.data(), graph::Width, graph::Height,
        terminal::FitPicture(graph::Width, graph::Height, 80, 24, Glyphs::Braille));
    for (std::size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(cases[i].term);
        ASSERT_TRUE(Shows(panes[i], StartScreen));
        const auto rows = ParseStyled(Capture(panes[i], true));
        int checked = 0;
        // The screen's black, as the terminal holds it (tmux may keep a colour in a form of
        // its own): the same for every cell, and not the terminal's default where there are
        // colours at all.
        // (Blanks at the end of a row are left out of the capture.)
        std::string background;
        for (const auto &cells : rows) {
            if (!cells.empty()) {
                background = cells[0].Background;
                break;
            }
        }
        EXPECT_EQ(background.empty(), cases[i].depth == ColourDepth::None) << background;
        for (int row = 0; row < 24; ++row) {
            for (int col = 0; col < 80; ++col) {
                const terminal::Cell &cell = grid.At(col, row);
                // Every cell, lit or blank, is on the screen's black.
                if (static_cast<std::size_t>(row) < rows.size() &&
                    static_cast<std::size_t>(col) < rows[row].size()) {
                    EXPECT_EQ(rows[row][col].Background, background)
                        << "cell " << col << "," << row;
                }
                if (cell.dots == 0) {
                    continue;
                }
                ASSERT_LT(static_cast<std::size_t>(row), rows.size());
                ASSERT_LT(static_cast<std::size_t>(col), rows[row].size());
                const Styled &got = rows[row][col];
                const auto &rgb = graph::DefaultPalette[cell.colour];
                const terminal::TermColour want =
                    terminal::ToTerminal(rgb[0], rgb[1], rgb[2], cases[i].depth);
                std::string expected;
                switch (cases[i].depth) {
                case ColourDepth::Direct:
                    expected = "rgb " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) +
                               " " + std::to_string(rgb[2]);
                    break;
                case ColourDepth::Indexed256:
                    expected = "idx " + std::to_string(want.number);
                    break;
                case ColourDepth::None:
                    break;
                default:
                    expected = "ansi " + std::to_string(want.number);
                    break;
                }
                EXPECT_EQ(got.Colour, expected) << "cell " << col << "," << row;
                EXPECT_EQ(got.Bold, want.bold) << "cell " << col << "," << row;
                ++checked;
            }
        }
        EXPECT_GE(checked, 30);
        // Blanks left where the edges were are on the same black.
        Keys(panes[i], "1357");
        ASSERT_TRUE(Shows(panes[i], Screen(PictureAfter("1357"), 80, 24, Glyphs::Braille)));
        for (const auto &cells : ParseStyled(Capture(panes[i], true))) {
            for (const Styled &cell : cells) {
                EXPECT_EQ(cell.Background, background);
            }
        }
        Keys(panes[i], "\033");
        EXPECT_EQ(Status(panes[i]), "0");
    }
}

TEST_F(Terminal, DoesNotOpenOnATerminalThatCannotPlaceTheCursor) {
    const Pane pane = Start(
        "dumb", 80, 24, {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "dumb"}});
    Keys(pane, "\r");
    EXPECT_EQ(Status(pane), "1");
    EXPECT_NE(Capture(pane).find(testsupport::GraphError), std::string::npos);
    ExpectTerminalGivenBack(pane, "after");
}

TEST(TerminalAdapter, DoesNotOpenWhenStandardOutputIsNotATerminal) {
    const testsupport::Run run =
        testsupport::RunProgram(Program, "\n", {{"CUBE3D_ADAPTER", "terminal"}});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Stdout.find(testsupport::GraphError), std::string::npos);
    EXPECT_NE(run.Stderr.find("not a terminal"), std::string::npos) << run.Stderr;
}

} // namespace
