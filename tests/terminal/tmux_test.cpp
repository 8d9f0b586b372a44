// The real program in a real terminal: each test starts a private tmux server, runs cube3d in
// one of its panes, types keys into it and reads the screen back cell by cell.
#include "platform/drivers/terminal/cells.h"
#include "platform/drivers/terminal/colours.h"
#include "platform/graph.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"
#include "tests/terminal/screen.h"
#include "tests/terminal/tmux.h"

#include <gtest/gtest.h>

#include <chrono>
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
    const Pane P = Start("plain", 80, 24, {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}});
    // The text screen is cleared, then the Cleared written in the locale's UTF-8.
    // The terminal ends each line with CR LF.
    std::string Cleared = "\033[H\033[2J";
    for (const char C : Legend) {
        Cleared += C == '\n' ? std::string("\r\n") : std::string(1, C);
    }
    const auto Written = [&] {
        const std::string Output = testsupport::ReadFile(P.Folder / "output");
        // What comes before is the echo of the Enter that started the program.
        const std::size_t Start = Output.find('\033');
        return Start == std::string::npos ? std::string() : Output.substr(Start);
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return Written().size() >= Cleared.size(); }));
    EXPECT_EQ(Written(), Cleared);
    EXPECT_EQ(Capture(P).substr(0, Legend.size()), Legend);
    EXPECT_FALSE(OnAlternateScreen(P));

    Keys(P, "\r");
    ASSERT_TRUE(Shows(P, StartScreen));
    EXPECT_EQ(Format(P, "#{cursor_flag}"), "0");

    Keys(P, "\033");
    EXPECT_EQ(Status(P), "0");
    ExpectTerminalGivenBack(P, "after");
}

TEST_F(Terminal, AltKeysAreCommandsAndCursorAndFunctionKeysChangeNothing) {
    struct Case {
        const char *Name;
        std::string Before;  // keys that must leave the start picture as it is
        std::string Command; // a command whose picture is known, after them
        std::string SameAs;
    };
    const Case Cases[] = {
        {"one", "", "1", "1"},
        {"altn", "", "\033n", "1"},
        {"altm", "", "\033m", "2"},
        // Up, F1 in both forms, F5, Ctrl+Up, Ctrl+F5, Shift+F1, PgDn, Home: digits inside
        // these sequences must not leak out as commands.
        {"others", "\033[A\033OA\033OP\033[11~\033[15~\033[1;5A\033[15;5~\033[1;2P\033[6~\033[H",
         "1", "1"},
    };
    std::vector<Pane> Panes;
    for (const Case &C : Cases) {
        Panes.push_back(Start(C.Name, 80, 24, TerminalSettings));
    }
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        Keys(Panes[I], "\r");
    }
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        ASSERT_TRUE(Shows(Panes[I], StartScreen));
        // The command comes after the keys that must change nothing: it draws the picture it
        // draws from the start picture only when they left the start picture as it was.
        Keys(Panes[I], Cases[I].Before + Cases[I].Command);
        EXPECT_TRUE(
            Shows(Panes[I], Screen(PictureAfter(Cases[I].SameAs), 80, 24, Glyphs::Braille)));
        Keys(Panes[I], "\033");
        EXPECT_EQ(Status(Panes[I]), "0");
        ExpectTerminalGivenBack(Panes[I], "after");
    }
}

// Answers to the questions asked at open, as a terminal may send them, typed into the pane
// both while the program asks (after the Enter, so they wait for it) and once the picture is
// shown: whole or without a terminator, longer than any answer, 7-bit, 8-bit, and in UTF-8
// form. Not one of their digits turns the cube, and the command typed after them counts.
TEST_F(Terminal, AnswersInEveryFormAreNeitherCommandsNorEatKeys) {
    struct Case {
        const char *Name;
        bool WhileAsking; // or once the picture is shown
        std::string Answers;
    };
    // No answer here says kitty or sixel, so the picture stays in cells in tmux.
    const std::string Sizes = "\x1b[?2;0;1000;1000S\x1b[6;13;6t\x1b[4;312;480t";
    const Case Cases[] = {
        {"asknoend", true, "\x1b_Gi=31;OK" + Sizes + "\x1b[?62c"},
        {"asklong", true, "\x1b_Gi=31;EINVAL:" + std::string(300, '3') + "\x1b\\" + Sizes},
        {"ask8bit", true,
         "\x9fGi=31;EINVAL:bad\x9c\x9b?2;0;1000;1000S\x9b"
         "6;13;6t\x90"
         "1$r0m\x9c\x9b?62c"},
        {"askutf8", true,
         "\xc2\x9b"
         "6;13;6t\xc2\x9b?62c"},
        {"latenoend", false, "\x1b_Gi=31;OK" + Sizes + "\x1b[?62;4c"},
        {"latelong", false, "\x1b_Gi=31;EINVAL:" + std::string(600, '3') + "\x1b\\"},
        {"late8bit", false,
         "\x9fGi=31;OK\x9c\x9b?2;0;1000;1000S\x9b"
         "6;13;6t\x9b?63;1;2;4;6;9;15;16;22;28c"},
        {"lateutf8", false, "\xc2\x9b?62;4c\xc2\x9fGi=31;OK\xc2\x9c"},
    };
    std::vector<Pane> Panes;
    for (const Case &C : Cases) {
        Panes.push_back(Start(C.Name, 80, 24, TerminalSettings));
    }
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        Keys(Panes[I], "\r" + (Cases[I].WhileAsking ? Cases[I].Answers : ""));
    }
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        ASSERT_TRUE(Shows(Panes[I], StartScreen));
        Keys(Panes[I], (Cases[I].WhileAsking ? "" : Cases[I].Answers) + "1");
        EXPECT_TRUE(Shows(Panes[I], Screen(PictureAfter("1"), 80, 24, Glyphs::Braille)));
        Keys(Panes[I], "\033");
        EXPECT_EQ(Status(Panes[I]), "0");
        ExpectTerminalGivenBack(Panes[I], "after");
    }
}

// tmux takes an APC for the pane's title; the program asks nothing that could set it where it
// runs in tmux or screen (TMUX set, or a TERM of theirs), and the title is the one the pane
// had, while the picture is shown and after the run.
TEST_F(Terminal, AskingLeavesThePanesTitleAsItWas) {
    struct Case {
        const char *Name;
        testsupport::Environment Changes;
    };
    const Case Cases[] = {
        {"titletmux", {}},
        {"titletmuxterm", {{"TMUX", ""}, {"TERM", "tmux-256color"}}},
        {"titlescreenterm", {{"TMUX", ""}, {"TERM", "screen-256color"}}},
    };
    std::vector<Pane> Panes;
    std::vector<std::string> Titles;
    for (const Case &C : Cases) {
        testsupport::Environment Settings = TerminalSettings;
        for (const auto &[Variable, Value] : C.Changes) {
            Settings[Variable] = Value;
        }
        Panes.push_back(Start(C.Name, 80, 24, Settings));
        Titles.push_back(Format(Panes.back(), "#{pane_title}"));
    }
    for (const Pane &P : Panes) {
        Keys(P, "\r");
    }
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        ASSERT_TRUE(Shows(Panes[I], StartScreen));
        // A command after the questions: by the time it shows, every answer is in.
        Keys(Panes[I], "1");
        ASSERT_TRUE(Shows(Panes[I], Screen(PictureAfter("1"), 80, 24, Glyphs::Braille)));
        EXPECT_EQ(Format(Panes[I], "#{pane_title}"), Titles[I]);
        Keys(Panes[I], "\033");
        EXPECT_EQ(Status(Panes[I]), "0");
        EXPECT_EQ(Format(Panes[I], "#{pane_title}"), Titles[I]);
    }
}

TEST_F(Terminal, ABurstOfTenThousandKeysEndsOnItsLastPicture) {
    std::string Burst = std::string(6000, '1') + std::string(3000, '3') + std::string(999, '5');
    Burst += "9";
    const Pane P = Start("burst", 80, 24, TerminalSettings);
    Keys(P, "\r");
    ASSERT_TRUE(Shows(P, StartScreen));
    // Pasted: the terminal gets the whole burst at once.
    const fs::path File = P.Folder / "burst";
    std::ofstream(File) << Burst;
    Tmux({"load-buffer", "-b", "burst", File.string()});
    Tmux({"paste-buffer", "-d", "-b", "burst", "-t", P.Name});
    EXPECT_TRUE(Shows(P, Screen(PictureAfter(Burst), 80, 24, Glyphs::Braille)));
    Keys(P, "\033");
    EXPECT_EQ(Status(P), "0");
}

TEST_F(Terminal, RecordsEveryPictureForAsLongAsItWasShown) {
    testsupport::Environment Settings = TerminalSettings;
    Settings["CUBE3D_RECORD"] = "run.gif";
    const Pane P = Start("record", 80, 24, Settings);
    using Clock = std::chrono::steady_clock;
    const auto Enter = Clock::now();
    Keys(P, "\r");
    ASSERT_TRUE(Shows(P, StartScreen));
    const auto FirstSeen = Clock::now();
    std::string Typed;
    for (const char *Key : {"1", "3", "5"}) {
        Keys(P, Key);
        Typed += Key;
        ASSERT_TRUE(Shows(P, Screen(PictureAfter(Typed), 80, 24, Glyphs::Braille)));
    }
    const auto Esc = Clock::now();
    Keys(P, "\033");
    EXPECT_EQ(Status(P), "0");
    const auto Ended = Clock::now();

    const testsupport::Gif Recorded = testsupport::ReadGif(P.Folder / "run.gif");
    ASSERT_EQ(Recorded.Error, "");
    // Every picture shown but the screen erased at Esc, which the recording leaves out.
    auto Expected = testsupport::ImageAdapterFrames(Program, Typed);
    Expected.pop_back();
    EXPECT_EQ(testsupport::Pictures(Recorded), Expected);
    // The first picture was shown before the test saw it, the last stayed until after Esc was
    // sent; the whole run lies within Enter and the end.
    int Total = 0;
    for (const auto &Frame : Recorded.Frames) {
        EXPECT_GT(Frame.Delay, 0);
        Total += Frame.Delay;
    }
    const auto Hundredths = [](Clock::duration D) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(D).count() / 10.0;
    };
    EXPECT_GE(Total, Hundredths(Esc - FirstSeen) - 2);
    EXPECT_LE(Total, Hundredths(Ended - Enter) + 2);
}

TEST_F(Terminal, ARunEndedByASignalLeavesAGifOfWhatWasShown) {
    const struct {
        const char *Name;
        int Signal;      // sent to the program, or
        const char *Key; // typed on the terminal
        const char *Status;
    } Cases[] = {
        {"recordterm", SIGTERM, nullptr, "143"},
        {"recordhup", SIGHUP, nullptr, "129"},
        {"recordctrlc", 0, "\003", "130"},
    };
    testsupport::Environment Settings = TerminalSettings;
    Settings["CUBE3D_RECORD"] = "run.gif";
    std::vector<Pane> Panes;
    for (const auto &C : Cases) {
        Panes.push_back(Start(C.Name, 80, 24, Settings));
    }
    auto Expected = testsupport::ImageAdapterFrames(Program, "7");
    // Not the black picture of Esc: the run never gets there.
    Expected.pop_back();
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        const Pane &P = Panes[I];
        Keys(P, "\r");
        ASSERT_TRUE(Shows(P, StartScreen));
        Keys(P, "7");
        ASSERT_TRUE(Shows(P, Screen(PictureAfter("7"), 80, 24, Glyphs::Braille)));
        if (Cases[I].Key != nullptr) {
            Keys(P, Cases[I].Key);
        } else {
            kill(ProgramPid(P), Cases[I].Signal);
        }
        EXPECT_EQ(Status(P), Cases[I].Status);
        const testsupport::Gif Recorded = testsupport::ReadGif(P.Folder / "run.gif");
        ASSERT_EQ(Recorded.Error, "");
        EXPECT_EQ(testsupport::Pictures(Recorded), Expected);
        // The last picture too was given its time on the screen.
        for (const auto &Frame : Recorded.Frames) {
            EXPECT_GT(Frame.Delay, 0);
        }
    }
}

TEST_F(Terminal, SignalsEndItWithTheTerminalRestored) {
    struct Case {
        const char *Name;
        int Signal;      // sent to the program, or
        const char *Key; // typed on the terminal
        const char *Status;
    };
    const Case Cases[] = {
        {"term", SIGTERM, nullptr, "143"},
        {"hup", SIGHUP, nullptr, "129"},
        {"ctrlc", 0, "\003", "130"},
    };
    std::vector<Pane> Panes;
    for (const Case &C : Cases) {
        Panes.push_back(Start(C.Name, 80, 24, TerminalSettings));
    }
    for (const Pane &Pane : Panes) {
        Keys(Pane, "\r");
    }
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        ASSERT_TRUE(Shows(Panes[I], StartScreen));
        if (Cases[I].Key != nullptr) {
            Keys(Panes[I], Cases[I].Key);
        } else {
            kill(ProgramPid(Panes[I]), Cases[I].Signal);
        }
        EXPECT_EQ(Status(Panes[I]), Cases[I].Status);
        ExpectTerminalGivenBack(Panes[I], "after");
    }
}

TEST_F(Terminal, CtrlZSuspendsWithTheTerminalRestoredAndFgRedraws) {
    const Pane P = Start("stop", 80, 24, TerminalSettings);
    Keys(P, "\r");
    ASSERT_TRUE(Shows(P, StartScreen));
    Keys(P, "1");
    const std::string AfterOne = Screen(PictureAfter("1"), 80, 24, Glyphs::Braille);
    ASSERT_TRUE(Shows(P, AfterOne));

    Keys(P, "\032");
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(P.Folder / "stopped"); }));
    ExpectTerminalGivenBack(P, "stopped");

    // fg: the same picture again, and the keys go on working.
    Keys(P, "\r");
    EXPECT_TRUE(Shows(P, AfterOne));
    Keys(P, "3");
    EXPECT_TRUE(Shows(P, Screen(PictureAfter("13"), 80, 24, Glyphs::Braille)));
    Keys(P, "\033");
    EXPECT_EQ(Status(P), "0");
    ExpectTerminalGivenBack(P, "after");
}

TEST_F(Terminal, AResizeRedrawsThePictureToFit) {
    const Pane P = Start("resize", 80, 24, TerminalSettings);
    Keys(P, "\r");
    ASSERT_TRUE(Shows(P, StartScreen));
    // Larger, then far too small for a useful picture, then back.
    const std::pair<int, int> Sizes[] = {{100, 40}, {12, 4}, {80, 24}};
    for (const auto &[cols, rows] : Sizes) {
        SCOPED_TRACE(testing::Message() << cols << "x" << rows);
        Tmux({"resize-window", "-t", P.Name, "-x", std::to_string(cols), "-y",
              std::to_string(rows)});
        EXPECT_TRUE(Shows(P, Screen(testsupport::StartPicture(), cols, rows, Glyphs::Braille)));
    }
    Keys(P, "\033");
    EXPECT_EQ(Status(P), "0");
}

TEST_F(Terminal, PlainAsciiWhereTheLocaleCannotShowBraille) {
    const Pane P =
        Start("ascii", 80, 24,
              {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C"}, {"TERM", "xterm-256color"}});
    Keys(P, "\r");
    EXPECT_TRUE(Shows(P, Screen(testsupport::StartPicture(), 80, 24, Glyphs::Ascii)));
    Keys(P, "1");
    EXPECT_TRUE(Shows(P, Screen(PictureAfter("1"), 80, 24, Glyphs::Ascii)));
    Keys(P, "\033");
    EXPECT_EQ(Status(P), "0");
}

TEST_F(Terminal, EachColourAsCloseAsTheTerminalCanShowIt) {
    struct Case {
        const char *Term;
        ColourDepth Depth;
    };
    const Case Cases[] = {
        {"xterm-direct", ColourDepth::Direct},
        {"xterm-256color", ColourDepth::Indexed256},
        {"xterm-16color", ColourDepth::Ansi16},
        {"xterm", ColourDepth::Ansi8},
        // No colours at all: the bright ones in bold.
        {"xterm-mono", ColourDepth::None},
    };
    std::vector<Pane> Panes;
    for (const Case &C : Cases) {
        Panes.push_back(
            Start(C.Term, 80, 24,
                  {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C.UTF-8"}, {"TERM", C.Term}}));
    }
    for (const Pane &Pane : Panes) {
        Keys(Pane, "\r");
    }
    const graph::Framebuffer Picture = testsupport::StartPicture();
    const terminal::CellGrid Grid = terminal::ToCells(
        Picture.data(), graph::Width, graph::Height,
        terminal::FitPicture(graph::Width, graph::Height, 80, 24, Glyphs::Braille));
    for (std::size_t I = 0; I < Panes.size(); ++I) {
        SCOPED_TRACE(Cases[I].Term);
        ASSERT_TRUE(Shows(Panes[I], StartScreen));
        const auto Rows = ParseStyled(Capture(Panes[I], true));
        int Checked = 0;
        // The screen's black, as the terminal holds it (tmux may keep a colour in a form of
        // its own): the same for every cell, and not the terminal's default where there are
        // colours at all.
        // (Blanks at the end of a row are left out of the capture.)
        std::string Background;
        for (const auto &Cells : Rows) {
            if (!Cells.empty()) {
                Background = Cells[0].Background;
                break;
            }
        }
        EXPECT_EQ(Background.empty(), Cases[I].Depth == ColourDepth::None) << Background;
        for (int Row = 0; Row < 24; ++Row) {
            for (int Col = 0; Col < 80; ++Col) {
                const terminal::Cell &Cell = Grid.At(Col, Row);
                // Every cell, lit or blank, is on the screen's black.
                if (static_cast<std::size_t>(Row) < Rows.size() &&
                    static_cast<std::size_t>(Col) < Rows[Row].size()) {
                    EXPECT_EQ(Rows[Row][Col].Background, Background)
                        << "cell " << Col << "," << Row;
                }
                if (Cell.Dots == 0) {
                    continue;
                }
                ASSERT_LT(static_cast<std::size_t>(Row), Rows.size());
                ASSERT_LT(static_cast<std::size_t>(Col), Rows[Row].size());
                const Styled &Got = Rows[Row][Col];
                const auto &Rgb = graph::DefaultPalette[Cell.Colour];
                const terminal::TermColour Want =
                    terminal::ToTerminal(Rgb[0], Rgb[1], Rgb[2], Cases[I].Depth);
                std::string Expected;
                switch (Cases[I].Depth) {
                case ColourDepth::Direct:
                    Expected = "rgb " + std::to_string(Rgb[0]) + " " + std::to_string(Rgb[1]) +
                               " " + std::to_string(Rgb[2]);
                    break;
                case ColourDepth::Indexed256:
                    Expected = "idx " + std::to_string(Want.Number);
                    break;
                case ColourDepth::None:
                    break;
                default:
                    Expected = "ansi " + std::to_string(Want.Number);
                    break;
                }
                EXPECT_EQ(Got.Colour, Expected) << "cell " << Col << "," << Row;
                EXPECT_EQ(Got.Bold, Want.Bold) << "cell " << Col << "," << Row;
                ++Checked;
            }
        }
        EXPECT_GE(Checked, 30);
        // Blanks left where the edges were are on the same black.
        Keys(Panes[I], "1357");
        ASSERT_TRUE(Shows(Panes[I], Screen(PictureAfter("1357"), 80, 24, Glyphs::Braille)));
        for (const auto &Cells : ParseStyled(Capture(Panes[I], true))) {
            for (const Styled &Cell : Cells) {
                EXPECT_EQ(Cell.Background, Background);
            }
        }
        Keys(Panes[I], "\033");
        EXPECT_EQ(Status(Panes[I]), "0");
    }
}

TEST_F(Terminal, DoesNotOpenOnATerminalThatCannotPlaceTheCursor) {
    const Pane P = Start("dumb", 80, 24,
                         {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "dumb"}});
    Keys(P, "\r");
    EXPECT_EQ(Status(P), "1");
    EXPECT_NE(Capture(P).find(testsupport::GraphError), std::string::npos);
    // The reason is that one (terminfo gives dumb no number of lines either).
    EXPECT_NE(testsupport::ReadFile(P.Folder / "output")
                  .find("terminal: the terminal type \"dumb\" cannot place the cursor"),
              std::string::npos)
        << testsupport::ReadFile(P.Folder / "output");
    ExpectTerminalGivenBack(P, "after");
}

TEST(TerminalAdapter, DoesNotOpenWhenStandardOutputIsNotATerminal) {
    const testsupport::Run Run =
        testsupport::RunProgram(Program, "\n", {{"CUBE3D_ADAPTER", "terminal"}});
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_NE(Run.Stdout.find(testsupport::GraphError), std::string::npos);
    EXPECT_NE(Run.Stderr.find("not a terminal"), std::string::npos) << Run.Stderr;
}

} // namespace
