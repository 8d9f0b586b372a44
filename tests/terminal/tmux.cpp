#include "tests/terminal/tmux.h"

#include "tests/support/files.h"
#include "tests/support/texts.h"
#include "tests/support/wait.h"

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace tmuxtest {

namespace {

const std::string Program = CUBE3D_PROGRAM;
const std::string PaneScript = CUBE3D_TMUX_PANE_SCRIPT;

std::string WithoutLineEnds(std::string Text) {
    while (!Text.empty() && Text.back() == '\n') {
        Text.pop_back();
    }
    return Text;
}

} // namespace

void TmuxTest::TearDown() {
    Tmux({"kill-server"});
}

std::string TmuxTest::Tmux(std::vector<std::string> Arguments, int *ExitCode) {
    Arguments.insert(Arguments.begin(),
                     {"tmux", "-u", "-f", "/dev/null", "-S", (Folder_.Path() / "socket").string()});
    return testsupport::RunCommand(Arguments, ExitCode, {{"LC_ALL", "C.UTF-8"}});
}

Pane TmuxTest::Start(const std::string &Name, int Cols, int Rows,
                     const testsupport::Environment &Changes) {
    Pane P{Name, Folder_.Path() / Name};
    fs::create_directories(P.Folder);
    std::vector<std::string> Command = {
        "new-session",        "-d",  "-s", Name,      "-x", std::to_string(Cols), "-y",
        std::to_string(Rows), "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
    // env takes its options (-u) before the first assignment only.
    for (const auto &[Variable, Value] : Changes) {
        if (Value.empty()) {
            Command.emplace_back("-u");
            Command.push_back(Variable);
        }
    }
    for (const auto &[Variable, Value] : Changes) {
        if (!Value.empty()) {
            Command.push_back(Variable);
            Command.back().append("=").append(Value);
        }
    }
    for (const std::string &Part :
         {std::string("bash"), std::string("--norc"), std::string("--noprofile"), PaneScript,
          P.Folder.string(), Program}) {
        Command.push_back(Part);
    }
    int ExitCode = 0;
    Tmux(Command, &ExitCode);
    EXPECT_EQ(ExitCode, 0) << "tmux could not start";
    Tmux({"pipe-pane", "-O", "-t", Name, "cat > '" + (P.Folder / "output").string() + "'"});
    Keys(P, "\r");
    // An Enter typed before the legend is out would be echoed in the middle of it.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Capture(P).rfind(testsupport::Legend, 0) == 0; }))
        << "no legend in " << Name;
    return P;
}

void TmuxTest::Keys(const Pane &P, const std::string &Bytes) {
    std::vector<std::string> Command = {"send-keys", "-t", P.Name, "-H"};
    for (const unsigned char Byte : Bytes) {
        char Hex[3];
        std::snprintf(Hex, sizeof Hex, "%02x", Byte);
        Command.emplace_back(Hex);
    }
    Tmux(Command);
}

std::string TmuxTest::Capture(const Pane &P, bool Styled) {
    std::vector<std::string> Command = {"capture-pane", "-p", "-t", P.Name};
    if (Styled) {
        Command.emplace_back("-e");
    }
    return Tmux(Command);
}

std::string TmuxTest::Format(const Pane &P, const std::string &Text) {
    return WithoutLineEnds(Tmux({"display-message", "-p", "-t", P.Name, Text}));
}

bool TmuxTest::OnAlternateScreen(const Pane &P) {
    return Format(P, "#{alternate_on}") == "1";
}

bool TmuxTest::Shows(const Pane &P, const std::string &Screen, bool AnyScreen) {
    if (testsupport::WaitFor(
            [&] { return (AnyScreen || OnAlternateScreen(P)) && Capture(P) == Screen; })) {
        return true;
    }
    ADD_FAILURE() << "the pane shows\n" << Capture(P) << "instead of\n" << Screen;
    return false;
}

std::string TmuxTest::Status(const Pane &P) {
    testsupport::WaitFor([&] { return fs::exists(P.Folder / "status"); });
    return WithoutLineEnds(testsupport::ReadFile(P.Folder / "status"));
}

pid_t TmuxTest::ProgramPid(const Pane &P) {
    const std::string Shell = Format(P, "#{pane_pid}");
    const std::string Children =
        testsupport::ReadFile("/proc/" + Shell + "/task/" + Shell + "/children");
    return static_cast<pid_t>(std::atoi(Children.c_str()));
}

void TmuxTest::ExpectTerminalGivenBack(const Pane &P, const char *SettingsFile, bool WasAlternate) {
    EXPECT_EQ(testsupport::ReadFile(P.Folder / SettingsFile),
              testsupport::ReadFile(P.Folder / "before"))
        << "stty -g differs";
    EXPECT_EQ(Format(P, "#{alternate_on}"), "0");
    EXPECT_EQ(Format(P, "#{cursor_flag}"), "1");
    if (WasAlternate) {
        EXPECT_EQ(Capture(P).substr(0, testsupport::Legend.size()), testsupport::Legend);
    }
}

} // namespace tmuxtest
