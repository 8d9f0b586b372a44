// The Windows program's terminal adapter in the console under wine, inside tmux as a user's
// terminal: the screen, read back cell by cell, is the Linux program's terminal adapter's for
// the same keys in a pane of the same size beside it, and the console is given back, the
// legend on it, at Esc and at Ctrl+C.
#include "tests/support/program.h"
#include "tests/support/wine.h"
#include "tests/terminal/screen.h"
#include "tests/windows/windows_build.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;
using namespace windowstest;

namespace fs = std::filesystem;

namespace {

constexpr int Cols = 80;
constexpr int Rows = 24;
// Windows' exit code for a process ended by Ctrl+C, as wine hands its low byte on.
constexpr int ControlCExit = 0x3A;

class WindowsConsole : public testing::Test {
  protected:
    void SetUp() override {
        CUBE3D_NEEDS_WINDOWS_BUILD();
        ASSERT_TRUE(Windows_.Ok()) << Windows_.Error();
    }
    void TearDown() override {
        Tmux({"kill-server"});
    }

    std::string Tmux(std::vector<std::string> Arguments) {
        Arguments.insert(Arguments.begin(),
                         {"tmux", "-u", "-f", "/dev/null", "-S", (Temp_.Path() / "tmux").string()});
        return RunCommand(Arguments, nullptr, {{"LC_ALL", "C.UTF-8"}});
    }

    // Starts a program in a pane of its own, as a shell runs it; its exit status and its
    // standard error go to files named after the pane.
    void StartPane(const std::string &Name, const std::vector<std::string> &Command,
                   const Environment &Settings) {
        std::vector<std::string> Line = {"new-session", "-d",
                                         "-s",          Name,
                                         "-x",          std::to_string(Cols),
                                         "-y",          std::to_string(Rows),
                                         "env",         "-u",
                                         "DISPLAY",     "LC_ALL=C.UTF-8"};
        for (const auto &[Variable, Value] : Settings) {
            Line.push_back(Variable);
            Line.back().append("=").append(Value);
        }
        Line.insert(Line.end(), {"sh", "-c",
                                 "trap true INT; \"$@\" 2>\"$0.errors\"; echo $? > \"$0.status\"; "
                                 "exec sleep 1000",
                                 (Temp_.Path() / Name).string()});
        Line.insert(Line.end(), Command.begin(), Command.end());
        Tmux(Line);
        ASSERT_TRUE(WaitFor([&] { return Capture(Name).rfind(Legend, 0) == 0; }))
            << "no legend in " << Name << ":\n"
            << Capture(Name);
    }

    std::string Capture(const std::string &Name, bool Styled = false) {
        std::vector<std::string> Line = {"capture-pane", "-p", "-t", Name};
        if (Styled) {
            Line.emplace_back("-e");
        }
        return Tmux(Line);
    }

    void Keys(const std::string &Name, const std::vector<std::string> &Pressed) {
        std::vector<std::string> Line = {"send-keys", "-t", Name};
        Line.insert(Line.end(), Pressed.begin(), Pressed.end());
        Tmux(Line);
    }

    // Waits for the pane to show this screen; the difference when it never does.
    std::string Shows(const std::string &Name, const std::string &Screen) {
        std::string Last;
        WaitFor([&] { return (Last = Capture(Name)) == Screen; });
        return Last == Screen ? "" : Name + " shows\n" + Last + "instead of\n" + Screen;
    }

    int Status(const std::string &Name) {
        const fs::path File = Temp_.Path() / (Name + ".status");
        WaitFor([&] { return !ReadFile(File).empty(); });
        return ReadFile(File).empty() ? -1 : std::atoi(ReadFile(File).c_str());
    }

    // The colour of each lit cell, row by row. Wine's console draws its default attribute,
    // light grey (7), in the terminal's default colour.
    std::vector<std::string> LitColours(const std::string &Name, bool DefaultIsLightGrey) {
        std::vector<std::string> Colours;
        for (const auto &Row : tmuxtest::ParseStyled(Capture(Name, true))) {
            for (const tmuxtest::Styled &Cell : Row) {
                if (Cell.Text != " ") {
                    Colours.push_back(Cell.Colour.empty() && DefaultIsLightGrey ? "ansi 7"
                                                                                : Cell.Colour);
                }
            }
        }
        return Colours;
    }

    Wine Windows_;
    TempFolder Temp_;
};

std::string ScreenAfter(const std::string &Keys) {
    return tmuxtest::Screen(PictureAfter(Keys), Cols, Rows, terminal::Glyphs::Braille);
}

// Found by detection: no adapter named, no display, standard input and output the console.
TEST_F(WindowsConsole, ShowsTheLinuxTerminalsCellsForTheSameKeys) {
    StartPane("windows", Wine::Command(WindowsProgram), {});
    // The Linux terminal in 16 colours, the console's own number.
    StartPane("linux", {LinuxProgram.string()},
              {{"CUBE3D_ADAPTER", "terminal"}, {"TERM", "xterm-16color"}});
    const struct {
        std::vector<std::string> Pressed;
        std::string Keys; // the bytes read so far
    } Steps[] = {
        {{"Enter"}, ""},
        {{"1"}, "1"},
        {{"3", "5"}, "135"},
        // Alt+N is 1; Right (0, 'M') and F1 (0, ';') are no command.
        {{"M-n", "Right", "F1"}, "1351"},
        {{"7", "8", "8"}, "1351788"},
    };
    for (const auto &Step : Steps) {
        SCOPED_TRACE("after " + Step.Keys);
        Keys("windows", Step.Pressed);
        Keys("linux", Step.Pressed);
        const std::string Expected = ScreenAfter(Step.Keys);
        ASSERT_EQ(Shows("linux", Expected), "");
        ASSERT_EQ(Shows("windows", Expected), "");
        EXPECT_EQ(LitColours("windows", true), LitColours("linux", false));
    }
    Keys("windows", {"Escape"});
    EXPECT_EQ(Status("windows"), 0);
    EXPECT_EQ(Capture("windows").rfind(Legend, 0), 0u) << Capture("windows");
    EXPECT_EQ(Tmux({"display-message", "-p", "-t", "windows", "#{cursor_flag}"}), "1\n");
}

TEST_F(WindowsConsole, CtrlCGivesTheConsoleBackAndEndsTheRun) {
    StartPane("windows", Wine::Command(WindowsProgram), {{"CUBE3D_ADAPTER", "terminal"}});
    Keys("windows", {"Enter", "2"});
    ASSERT_EQ(Shows("windows", ScreenAfter("2")), "");
    Keys("windows", {"C-c"});
    EXPECT_EQ(Status("windows"), ControlCExit);
    EXPECT_EQ(Capture("windows").rfind(Legend, 0), 0u) << Capture("windows");
    EXPECT_EQ(Tmux({"display-message", "-p", "-t", "windows", "#{cursor_flag}"}), "1\n");
}

TEST_F(WindowsConsole, AModeTheConsoleCannotShowIsRefused) {
    StartPane("windows", Wine::Command(WindowsProgram),
              {{"CUBE3D_ADAPTER", "terminal"}, {"CUBE3D_TERMINAL_GRAPHICS", "sixel"}});
    Keys("windows", {"Enter"});
    EXPECT_EQ(Status("windows"), 1);
    const std::string Errors = ReadFile(Temp_.Path() / "windows.errors");
    EXPECT_NE(Errors.find("terminal: CUBE3D_TERMINAL_GRAPHICS is \"sixel\"; the Windows console "
                          "shows cells only"),
              std::string::npos)
        << Errors;
}

} // namespace
