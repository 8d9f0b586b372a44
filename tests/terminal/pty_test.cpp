// The real program on a pseudo-terminal of our own, for what tmux cannot do: sizes tmux does
// not allow, a terminal that goes away, output that stalls.
#include "tests/support/process.h"
#include "tests/support/texts.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string Program = CUBE3D_PROGRAM;

// Where the program switches to the picture and back.
const std::string EnterPicture = "\x1b[?1049h";
const std::string LeavePicture = "\x1b[?1049l";

// A process using more than this is taking memory in proportion to the terminal's size.
constexpr long MemoryLimitKb = 400 * 1024;

// The program on a new pseudo-terminal; the test holds the master side.
class PtyRun {
  public:
    // controlling: the terminal is the program's controlling terminal, as in a terminal
    // emulator; otherwise it is only its standard input and output, and standard error is
    // kept apart.
    PtyRun(int Cols, int Rows, const testsupport::Environment &Environment,
           bool Controlling = true) {
        winsize Size{};
        Size.ws_col = static_cast<unsigned short>(Cols);
        Size.ws_row = static_cast<unsigned short>(Rows);
        int Slave = -1;
        if (openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        // The program holds the slave side only, so that closing the master ends the terminal.
        fcntl(Master, F_SETFD, FD_CLOEXEC);
        fcntl(Slave, F_SETFD, FD_CLOEXEC);
        tcgetattr(Master, &Before);
        testsupport::Environment Changes = {{"DISPLAY", ""},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"CUBE3D_ADAPTER", "terminal"},
                                            {"TERM", "xterm-256color"},
                                            {"LC_ALL", "C.UTF-8"}};
        for (const auto &[name, value] : Environment) {
            Changes[name] = value;
        }
        testsupport::Session::Streams With;
        With.Terminal = Slave;
        With.ControllingTerminal = Controlling;
        With.ErrorsApart = !Controlling;
        Started.emplace(Program, Changes, With);
        close(Slave);
        fcntl(Master, F_SETFL, O_NONBLOCK);
    }

    ~PtyRun() {
        Started.reset();
        CloseMaster();
    }

    void Send(const std::string &Bytes) {
        ASSERT_EQ(write(Master, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
    }

    // Reads what is there; keeps an eye on the program's memory.
    void Pump() {
        char Buffer[65536];
        for (ssize_t N; Master >= 0 && (N = read(Master, Buffer, sizeof Buffer)) > 0;) {
            Out.append(Buffer, static_cast<std::size_t>(N));
        }
        if (Started->Running()) {
            PeakKbSeen = std::max(PeakKbSeen, ResidentKb());
            if (PeakKbSeen > MemoryLimitKb) {
                kill(Started->Pid(), SIGKILL);
            }
        }
    }

    // Waits, reading all the while (unless told not to), until done holds.
    bool WaitFor(const std::function<bool()> &Done, std::chrono::milliseconds Limit = 20s,
                 bool ReadOutput = true) {
        return testsupport::WaitFor(
            [&] {
                if (ReadOutput) {
                    Pump();
                }
                return Done();
            },
            Limit);
    }

    bool Shows(const std::string &Text, std::size_t From = 0) {
        return WaitFor([&] { return Out.find(Text, From) != std::string::npos; });
    }

    // Starts the picture: Enter after the legend.
    bool StartPicture() {
        // The last line of the legend.
        if (!Shows("7-8")) {
            return false;
        }
        Send("\r");
        return Shows(EnterPicture);
    }

    bool Ended(std::chrono::milliseconds Limit = 20s, bool ReadOutput = true) {
        return WaitFor([&] { return !Started->Running(); }, Limit, ReadOutput);
    }

    void Resize(int Cols, int Rows) {
        winsize Size{};
        Size.ws_col = static_cast<unsigned short>(Cols);
        Size.ws_row = static_cast<unsigned short>(Rows);
        ioctl(Master, TIOCSWINSZ, &Size);
    }

    void CloseMaster() {
        if (Master >= 0) {
            close(Master);
            Master = -1;
        }
    }

    // The terminal's settings are those it had before the program started.
    bool SettingsGivenBack() const {
        termios Now{};
        tcgetattr(Master, &Now);
        return Now.c_iflag == Before.c_iflag && Now.c_oflag == Before.c_oflag &&
               Now.c_cflag == Before.c_cflag && Now.c_lflag == Before.c_lflag &&
               std::memcmp(Now.c_cc, Before.c_cc, sizeof Now.c_cc) == 0;
    }

    // The system call the program waits in, by number; -1 when not known.
    long WaitingIn() const {
        std::ifstream In("/proc/" + std::to_string(Started->Pid()) + "/syscall");
        long Number = -1;
        In >> Number;
        return Number;
    }

    pid_t Pid() const {
        return Started->Pid();
    }
    // How it ended, once it has: "exit N" or "signal NAME".
    std::string Exit() {
        const std::optional<testsupport::Run> Run = Started->Result();
        if (!Run) {
            return "still running";
        }
        return Run->Signal != 0 ? std::string("signal ") + strsignal(Run->Signal)
                                : "exit " + std::to_string(Run->ExitCode);
    }
    const std::string &Output() const {
        return Out;
    }
    std::string Errors() const {
        return Started->Errors();
    }
    long PeakKb() const {
        return PeakKbSeen;
    }

  private:
    long ResidentKb() const {
        std::ifstream In("/proc/" + std::to_string(Started->Pid()) + "/status");
        std::string Line;
        while (std::getline(In, Line)) {
            if (Line.rfind("VmRSS:", 0) == 0) {
                return std::atol(Line.c_str() + 6);
            }
        }
        return 0;
    }

    int Master = -1;
    termios Before{};
    std::optional<testsupport::Session> Started;
    std::string Out;
    long PeakKbSeen = 0;
};

// The farthest row and column the program placed the cursor at.
std::pair<int, int> FarthestCursor(const std::string &Output) {
    static const std::regex Cup("\x1b\\[([0-9]+);([0-9]+)H");
    int Rows = 0;
    int Cols = 0;
    for (auto It = std::sregex_iterator(Output.begin(), Output.end(), Cup);
         It != std::sregex_iterator(); ++It) {
        Rows = std::max(Rows, std::stoi((*It)[1]));
        Cols = std::max(Cols, std::stoi((*It)[2]));
    }
    return {Rows, Cols};
}

// However large the terminal says it is, the program keeps to the cells the picture needs
// (320x120 braille cells; 640x240 where each cell is one of ' . : ), and the terminal is
// given back.
TEST(TerminalPty, AHugeTerminalGetsThePictureAtTheSizeItNeeds) {
    struct Case {
        int Cols;
        int Rows;
        bool AtStart; // the size the terminal has at start, or one it is resized to
        const char *Locale = "C.UTF-8";
        int MaxCols = 320;
        int MaxRows = 120;
    };
    const Case Cases[] = {
        {30000, 30000, true},
        {65535, 65535, true},
        {30000, 30000, false},
        {65535, 65535, false},
        {65535, 24, false},
        {80, 65535, false},
        {65535, 65535, false, "C", 640, 240},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << C.Cols << "x" << C.Rows << (C.AtStart ? " at start" : " after start")
                     << " in " << C.Locale);
        PtyRun Run(C.AtStart ? C.Cols : 80, C.AtStart ? C.Rows : 24, {{"LC_ALL", C.Locale}});
        ASSERT_TRUE(Run.StartPicture()) << Run.Output();
        if (!C.AtStart) {
            const std::size_t Shown = Run.Output().size();
            Run.Resize(C.Cols, C.Rows);
            // The whole screen is drawn again after a resize: the cursor goes home first.
            ASSERT_TRUE(Run.Shows("\x1b[H", Shown) || Run.Shows("\x1b[1;1H", Shown));
        }
        Run.Send("1");
        Run.Send("\x1b");
        ASSERT_TRUE(Run.Ended()) << "still running at " << Run.PeakKb() << " kB";
        EXPECT_EQ(Run.Exit(), "exit 0");
        EXPECT_LE(Run.PeakKb(), MemoryLimitKb);
        const auto [rows, cols] = FarthestCursor(Run.Output());
        EXPECT_LE(rows, C.MaxRows);
        EXPECT_LE(cols, C.MaxCols);
        EXPECT_NE(Run.Output().rfind(LeavePicture), std::string::npos);
        EXPECT_TRUE(Run.SettingsGivenBack());
    }
}

// LINES and COLUMNS may say anything; the terminal's own size is what counts.
TEST(TerminalPty, HugeLinesAndColumnsDoNotStopThePicture) {
    PtyRun Run(80, 24, {{"LINES", "99999"}, {"COLUMNS", "99999"}});
    ASSERT_TRUE(Run.StartPicture()) << Run.Output();
    Run.Send("\x1b");
    ASSERT_TRUE(Run.Ended());
    EXPECT_EQ(Run.Exit(), "exit 0") << Run.Output();
    EXPECT_EQ(Run.Output().find("not known"), std::string::npos);
    const auto [rows, cols] = FarthestCursor(Run.Output());
    EXPECT_LE(rows, 24);
    EXPECT_LE(cols, 80);
}

// A terminal that goes away without a hangup (it was not the controlling terminal) fails its
// reads: that is a lost terminal, not the end of input.
TEST(TerminalPty, ATerminalThatGoesAwayIsAFailureNotTheEnd) {
    PtyRun Run(80, 24, {}, false);
    ASSERT_TRUE(Run.StartPicture()) << Run.Output();
    Run.CloseMaster();
    ASSERT_TRUE(Run.Ended());
    EXPECT_EQ(Run.Exit(), "exit 1");
    EXPECT_EQ(Run.Errors(), "cube3d: cannot read the terminal: Input/output error\n");
}

// A signal that ends the program ends it even while its output is stalled (XOFF, nobody
// reading), without waiting for the output to drain.
TEST(TerminalPty, SignalsEndItWhileOutputIsStalled) {
    struct Case {
        const char *Name;
        int Signal;      // sent to the program, or
        const char *Key; // typed on the terminal
        int EndsBy;
    };
    const Case Cases[] = {
        {"SIGTERM", SIGTERM, nullptr, SIGTERM},
        {"Ctrl+C", 0, "\x03", SIGINT},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        PtyRun Run(160, 50, {});
        ASSERT_TRUE(Run.StartPicture()) << Run.Output();
        // XOFF, then commands until the program's output no longer fits in the terminal.
        Run.Send("\x13");
        for (int I = 0; I < 200; ++I) {
            Run.Send(I % 2 == 0 ? "1" : "3");
        }
        constexpr long Write = 1;
        const bool Stalled = Run.WaitFor([&] { return Run.WaitingIn() == Write; }, 20s, false);
        if (!Stalled && Run.WaitingIn() == -1) {
            GTEST_SKIP() << "cannot see where the program waits (/proc/<pid>/syscall)";
        }
        ASSERT_TRUE(Stalled) << "the program never waited to write";
        if (C.Key != nullptr) {
            Run.Send(C.Key);
        } else {
            kill(Run.Pid(), C.Signal);
        }
        EXPECT_TRUE(Run.Ended(3s, false)) << "still running after the signal";
        EXPECT_EQ(Run.Exit(), std::string("signal ") + strsignal(C.EndsBy));
        EXPECT_TRUE(Run.SettingsGivenBack());
    }
}

// A terminal type terminfo does not know is refused, and what curses took for it is not left
// as a leak.
TEST(TerminalPty, AnUnknownTerminalTypeIsRefusedCleanly) {
    PtyRun Run(80, 24, {{"TERM", "no-such-terminal"}});
    ASSERT_TRUE(Run.Shows("7-8"));
    Run.Send("\r");
    ASSERT_TRUE(Run.Ended());
    EXPECT_EQ(Run.Exit(), "exit 1") << Run.Output();
    EXPECT_NE(
        Run.Output().find(testsupport::GraphError.substr(0, testsupport::GraphError.size() - 1)),
        std::string::npos)
        << Run.Output();
    EXPECT_NE(Run.Output().find("\"no-such-terminal\" is not known to terminfo"), std::string::npos)
        << Run.Output();
    EXPECT_EQ(Run.Output().find("LeakSanitizer"), std::string::npos) << Run.Output();
    EXPECT_TRUE(Run.SettingsGivenBack());
}

} // namespace
