// Terminal types as the terminfo database has them, run in tmux: every type whose entry gives
// no size (the Linux console's among them) opens at the terminal's own size and shows the
// picture exactly, and a type curses cannot drive is refused for what it is. The types are
// read from the database as the tests are listed, not named here.
#include "platform/drivers/terminal/cells.h"
#include "platform/drivers/terminal/screen_update.h"
#include "platform/drivers/terminal/terminfo.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/program.h"
#include "tests/support/texts.h"
#include "tests/terminal/screen.h"
#include "tests/terminal/tmux.h"

#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using terminal::Glyphs;
using testsupport::PictureAfter;
using tmuxtest::Pane;
using tmuxtest::Screen;

// A pane of a size no terminfo entry gives, so that a picture at the right place shows that
// the size came from the terminal.
constexpr int Cols = 100;
constexpr int Rows = 30;

// The names `toe -a` lists, each once, in order.
std::vector<std::string> TerminfoNames() {
    std::istringstream Listing(testsupport::RunCommand({"toe", "-a"}));
    std::set<std::string> Names;
    for (std::string Line; std::getline(Listing, Line);) {
        const std::string Name = Line.substr(0, Line.find_first_of(" \t"));
        if (!Name.empty()) {
            Names.insert(Name);
        }
    }
    return {Names.begin(), Names.end()};
}

// A terminfo entry as the database has it, for the life of the object.
class Entry {
  public:
    explicit Entry(const std::string &Name) {
        // The entry's own numbers, not the size curses would work out for a terminal.
        use_env(FALSE);
        const int Null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int Found = 0;
        Read_ = setupterm(Name.c_str(), Null, &Found) == OK;
        close(Null);
    }
    // curses keeps what it read of a type it rejected (a hard-copy one) too.
    ~Entry() {
        if (cur_term != nullptr) {
            del_curterm(cur_term);
        }
    }
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;

    // The entry was found and curses takes it.
    bool Usable() const {
        return Read_;
    }
    bool HasSize() const {
        return tigetnum("lines") >= 0 && tigetnum("cols") >= 0;
    }
    // The bytes that put the cursor at row 4, column 6; empty where it cannot be placed.
    std::string CursorAt4And6() const {
        const char *Cup = tigetstr("cup");
        if (Cup == nullptr || Cup == reinterpret_cast<char *>(-1)) {
            return {};
        }
        const char *Bytes = tiparm(Cup, 4, 6);
        return Bytes == nullptr ? std::string() : Bytes;
    }

  private:
    bool Read_ = false;
};

// Every move of every type in the database that the driver prints itself comes out as curses
// expands it, for values of one to four digits, and as long as it says.
TEST(DecimalForm, PrintsWhatCursesPrintsForEveryMoveOfEveryType) {
    const char *const Moves[] = {"cup", "vpa", "hpa", "cud", "cuu", "cuf", "cub", "ech"};
    const int Values[] = {0, 1, 9, 10, 99, 159, 1000};
    bool XtermsPrinted = false;
    for (const std::string &Name : TerminfoNames()) {
        const Entry E(Name);
        if (!E.Usable()) {
            continue;
        }
        for (const char *Move : Moves) {
            const std::string Capability = terminal::Capability(Move);
            const std::optional<terminal::DecimalForm> Form = terminal::DecimalForm::Of(Capability);
            if (!Form) {
                continue;
            }
            XtermsPrinted = XtermsPrinted || (Name == "xterm-256color" && Move == Moves[0]);
            for (const int First : Values) {
                for (const int Second : Values) {
                    std::string Printed;
                    Form->AppendTo(Printed, First, Second);
                    ASSERT_EQ(Printed, terminal::WithParameters(Capability, First, Second))
                        << Name << " " << Move << " " << First << "," << Second << ": "
                        << testing::PrintToString(Capability);
                    ASSERT_EQ(Form->Size(First, Second), Printed.size());
                }
            }
        }
    }
    // The most common type's moves are the driver's own.
    EXPECT_TRUE(XtermsPrinted);
}

// The types whose entry lacks lines# or cols# and that place the cursor as tmux does (the
// same bytes as tmux's own entry), so that tmux shows what they draw: those of another
// language (mgr, mterm) cannot be shown exactly in tmux.
std::vector<std::string> TypesWithoutASize() {
    const std::string TmuxCursor = Entry("tmux").CursorAt4And6();
    std::vector<std::string> Types;
    for (const std::string &Name : TerminfoNames()) {
        const Entry E(Name);
        if (E.Usable() && !E.HasSize() && !TmuxCursor.empty() && E.CursorAt4And6() == TmuxCursor) {
            Types.push_back(Name);
        }
    }
    return Types;
}

// A test name for a terminfo name: letters and digits stay, the marks become words.
std::string TestName(const std::string &Name) {
    std::string Out;
    for (const char C : Name) {
        if (std::isalnum(static_cast<unsigned char>(C)) != 0) {
            Out += C;
        } else if (C == '-') {
            Out += '_';
        } else if (C == '+') {
            Out += "_plus_";
        } else if (C == '.') {
            Out += "_dot_";
        } else {
            char Hex[8];
            std::snprintf(Hex, sizeof Hex, "_%02x_", static_cast<unsigned char>(C));
            Out += Hex;
        }
    }
    return Out;
}

class WithoutASize : public tmuxtest::TmuxTest, public testing::WithParamInterface<std::string> {};

TEST_P(WithoutASize, OpensAtThePanesSizeAndShowsThePictureExactly) {
    const Pane P =
        Start("sizeless", Cols, Rows,
              {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C.UTF-8"}, {"TERM", GetParam()}});
    Keys(P, "\r");
    // Not every type has an alternate screen (the Linux console has none; smcup may only save
    // the cursor), so the picture is looked for on either.
    ASSERT_TRUE(Shows(P, Screen(testsupport::StartPicture(), Cols, Rows, Glyphs::Braille), true))
        << testsupport::ReadFile(P.Folder / "output");
    const bool Alternate = OnAlternateScreen(P);
    Keys(P, "1");
    EXPECT_TRUE(Shows(P, Screen(PictureAfter("1"), Cols, Rows, Glyphs::Braille), true));
    Keys(P, "\033");
    EXPECT_EQ(Status(P), "0");
    ExpectTerminalGivenBack(P, "after", Alternate);
}

INSTANTIATE_TEST_SUITE_P(Terminfo, WithoutASize, testing::ValuesIn(TypesWithoutASize()),
                         [](const testing::TestParamInfo<std::string> &Info) {
                             return TestName(Info.param);
                         });

// The first hard-copy type of the database (hc): terminfo has it, and curses does not take it.
std::string AHardCopyType() {
    for (const std::string &Name : TerminfoNames()) {
        std::istringstream Description(testsupport::RunCommand({"infocmp", "-1", Name}));
        for (std::string Line; std::getline(Description, Line);) {
            if (Line == "\thc,") {
                return Name;
            }
        }
    }
    return {};
}

class Refused : public tmuxtest::TmuxTest {};

TEST_F(Refused, AHardCopyTerminalTypeIsRefusedForWhatItIs) {
    const std::string Type = AHardCopyType();
    ASSERT_FALSE(Type.empty()) << "the terminfo database has no hard-copy type";
    const Pane P = Start("hardcopy", 80, 24,
                         {{"CUBE3D_ADAPTER", "terminal"}, {"LC_ALL", "C.UTF-8"}, {"TERM", Type}});
    Keys(P, "\r");
    EXPECT_EQ(Status(P), "1");
    EXPECT_NE(testsupport::ReadFile(P.Folder / "output")
                  .find("terminal: terminfo describes the terminal type \"" + Type +
                        "\" as a hard-copy or generic terminal, which curses cannot drive"),
              std::string::npos)
        << testsupport::ReadFile(P.Folder / "output");
    ExpectTerminalGivenBack(P, "after");
}

} // namespace
