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
#include <map>
#include <optional>
#include <ostream>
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
// The most a run that shows the largest picture (5120x3840, and less than a cell of 1024x1024
// pixels around it) in sixel may use, and write for its first two pictures.
constexpr long SizeClaimLimitKb = 200 * 1024;
constexpr std::size_t SizeClaimLimitBytes = 1024 * 1024;

// The first drawing of the whole screen from `From` on: from the clear in the background
// colour to the reset of the attributes that ends it (with 256 colours nothing is reset in
// between); empty until all of it is there.
std::string FirstDrawing(const std::string &Output, std::size_t From) {
    const std::string Reset = "\x1b[39;49m\x1b(B\x1b[m";
    const std::size_t Start = Output.find(Reset + "\x1b[48;5;16m\x1b[H\x1b[2J", From);
    if (Start == std::string::npos) {
        return {};
    }
    const std::size_t End = Output.find(Reset, Start + Reset.size());
    return End == std::string::npos ? std::string() : Output.substr(Start, End - Start);
}

// What xterm shows after those bytes, as far as the cells go: the characters that are not
// blank, by 0-based {row, column}. Colours and modes are passed over.
using Shown = std::map<std::pair<int, int>, std::string>;
Shown ShownBy(const std::string &Bytes) {
    Shown Cells;
    int Row = 0;
    int Col = 0;
    auto Put = [&](const std::string &Text) {
        if (Text == " ") {
            Cells.erase({Row, Col});
        } else {
            Cells[{Row, Col}] = Text;
        }
        ++Col;
    };
    for (std::size_t I = 0; I < Bytes.size();) {
        const auto C = static_cast<unsigned char>(Bytes[I]);
        if (C == 0x1B && I + 1 < Bytes.size() && Bytes[I + 1] == '[') {
            std::size_t End = I + 2;
            while (End < Bytes.size() && (Bytes[End] < 0x40 || Bytes[End] > 0x7E)) {
                ++End;
            }
            if (End >= Bytes.size()) {
                break;
            }
            const std::string Parameters = Bytes.substr(I + 2, End - I - 2);
            std::vector<int> P;
            std::stringstream In(Parameters);
            for (std::string Item; std::getline(In, Item, ';');) {
                P.push_back(Item.empty() ? 0 : std::atoi(Item.c_str()));
            }
            auto At = [&](std::size_t K) { return K < P.size() && P[K] > 0 ? P[K] : 1; };
            const bool Private = !Parameters.empty() && Parameters[0] == '?';
            switch (Private ? '\0' : Bytes[End]) {
            case 'H':
                Row = At(0) - 1;
                Col = At(1) - 1;
                break;
            case 'd':
                Row = At(0) - 1;
                break;
            case 'G':
                Col = At(0) - 1;
                break;
            case 'A':
                Row = std::max(0, Row - At(0));
                break;
            case 'B':
                Row += At(0);
                break;
            case 'C':
                Col += At(0);
                break;
            case 'D':
                Col = std::max(0, Col - At(0));
                break;
            case 'X':
                for (int K = 0; K < At(0); ++K) {
                    Cells.erase({Row, Col + K});
                }
                break;
            case 'J':
                if (!P.empty() && P[0] == 2) {
                    Cells.clear();
                }
                break;
            default:
                break;
            }
            I = End + 1;
        } else if (C == 0x1B && I + 1 < Bytes.size() &&
                   (Bytes[I + 1] == '_' || Bytes[I + 1] == 'P')) {
            const std::size_t End = Bytes.find("\x1b\\", I + 2);
            I = End == std::string::npos ? Bytes.size() : End + 2;
        } else if (C == 0x1B) {
            // Character sets take one byte more (ESC ( B); the rest are two bytes (ESC >).
            I += I + 1 < Bytes.size() && Bytes[I + 1] == '(' ? 3 : 2;
        } else if (C == '\r') {
            Col = 0;
            ++I;
        } else if (C == '\n') {
            ++Row;
            ++I;
        } else if (C == '\b') {
            Col = std::max(0, Col - 1);
            ++I;
        } else if (C < 0x20) {
            ++I;
        } else {
            const std::size_t Length = C < 0x80 ? 1 : C < 0xE0 ? 2 : C < 0xF0 ? 3 : 4;
            Put(Bytes.substr(I, Length));
            I += Length;
        }
    }
    return Cells;
}

// The program on a new pseudo-terminal; the test holds the master side.
class PtyRun {
  public:
    // controlling: the terminal is the program's controlling terminal, as in a terminal
    // emulator; otherwise it is only its standard input and output, and standard error is
    // kept apart.
    // pixel_width, pixel_height: the window's size in pixels as the terminal reports it.
    PtyRun(int Cols, int Rows, const testsupport::Environment &Environment, bool Controlling = true,
           int PixelWidth = 0, int PixelHeight = 0) {
        winsize Size{};
        Size.ws_col = static_cast<unsigned short>(Cols);
        Size.ws_row = static_cast<unsigned short>(Rows);
        Size.ws_xpixel = static_cast<unsigned short>(PixelWidth);
        Size.ws_ypixel = static_cast<unsigned short>(PixelHeight);
        int Slave = -1;
        if (openpty(&Master_, &Slave, nullptr, nullptr, &Size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        // The program holds the slave side only, so that closing the master ends the terminal.
        fcntl(Master_, F_SETFD, FD_CLOEXEC);
        fcntl(Slave, F_SETFD, FD_CLOEXEC);
        tcgetattr(Master_, &Before_);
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
        Started_.emplace(Program, Changes, With);
        close(Slave);
        fcntl(Master_, F_SETFL, O_NONBLOCK);
    }

    ~PtyRun() {
        Started_.reset();
        CloseMaster();
    }

    void Send(const std::string &Bytes) {
        ASSERT_EQ(write(Master_, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
    }

    // Reads what is there; keeps an eye on the program's memory.
    void Pump() {
        char Buffer[65536];
        for (ssize_t N; Master_ >= 0 && (N = read(Master_, Buffer, sizeof Buffer)) > 0;) {
            Out_.append(Buffer, static_cast<std::size_t>(N));
        }
        if (Started_->Running()) {
            PeakKbSeen_ = std::max(PeakKbSeen_, ResidentKb());
            if (PeakKbSeen_ > MemoryLimitKb) {
                kill(Started_->Pid(), SIGKILL);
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
        return WaitFor([&] { return Out_.find(Text, From) != std::string::npos; });
    }

    // The first drawing of the whole screen from `From` on, once it has all come; empty when
    // none came in time.
    std::string Drawing(std::size_t From) {
        std::string Found;
        WaitFor([&] { return !(Found = FirstDrawing(Out_, From)).empty(); });
        return Found;
    }

    // Starts the picture: Enter after the legend; then Answers, which wait in the terminal
    // (after the line the legend reads) for the program to read them as the terminal's
    // answers to its questions.
    bool StartPicture(const std::string &Answers = "") {
        // The last line of the legend.
        if (!Shows("7-8")) {
            return false;
        }
        Send("\r" + Answers);
        return Shows(EnterPicture);
    }

    bool Ended(std::chrono::milliseconds Limit = 20s, bool ReadOutput = true) {
        const bool Done = WaitFor([&] { return !Started_->Running(); }, Limit, ReadOutput);
        // What it wrote just before it ended.
        if (Done && ReadOutput) {
            Pump();
        }
        return Done;
    }

    void Resize(int Cols, int Rows) {
        winsize Size{};
        Size.ws_col = static_cast<unsigned short>(Cols);
        Size.ws_row = static_cast<unsigned short>(Rows);
        ioctl(Master_, TIOCSWINSZ, &Size);
    }

    void CloseMaster() {
        if (Master_ >= 0) {
            close(Master_);
            Master_ = -1;
        }
    }

    // The terminal's settings are those it had before the program started.
    bool SettingsGivenBack() const {
        termios Now{};
        tcgetattr(Master_, &Now);
        return Now.c_iflag == Before_.c_iflag && Now.c_oflag == Before_.c_oflag &&
               Now.c_cflag == Before_.c_cflag && Now.c_lflag == Before_.c_lflag &&
               std::memcmp(Now.c_cc, Before_.c_cc, sizeof Now.c_cc) == 0;
    }

    // The system call the program waits in, by number; -1 when not known.
    long WaitingIn() const {
        std::ifstream In("/proc/" + std::to_string(Started_->Pid()) + "/syscall");
        long Number = -1;
        In >> Number;
        return Number;
    }

    pid_t Pid() const {
        return Started_->Pid();
    }
    // How it ended, once it has: "exit N" or "signal NAME".
    std::string Exit() {
        const std::optional<testsupport::Run> Run = Started_->Result();
        if (!Run) {
            return "still running";
        }
        return Run->Signal != 0 ? std::string("signal ") + strsignal(Run->Signal)
                                : "exit " + std::to_string(Run->ExitCode);
    }
    const std::string &Output() const {
        return Out_;
    }
    std::string Errors() const {
        return Started_->Errors();
    }
    long PeakKb() const {
        return PeakKbSeen_;
    }

  private:
    long ResidentKb() const {
        std::ifstream In("/proc/" + std::to_string(Started_->Pid()) + "/status");
        std::string Line;
        while (std::getline(In, Line)) {
            if (Line.rfind("VmRSS:", 0) == 0) {
                return std::atol(Line.c_str() + 6);
            }
        }
        return 0;
    }

    int Master_ = -1;
    termios Before_{};
    std::optional<testsupport::Session> Started_;
    std::string Out_;
    long PeakKbSeen_ = 0;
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

// The part of the output that draws the picture: from `From` on to where the cursor is shown
// again as the terminal is given back, before curses moves it to the bottom of its own lines.
std::string PicturePart(const std::string &Output, std::size_t From) {
    const std::size_t End = Output.rfind("\x1b[?25h");
    return End == std::string::npos || End < From ? std::string() : Output.substr(From, End - From);
}

// Every place the cursor is put, 1-based, as {row, column}.
std::vector<std::pair<int, int>> CursorPlaces(const std::string &Output) {
    static const std::regex Cup("\x1b\\[([0-9]+);([0-9]+)H");
    std::vector<std::pair<int, int>> Places;
    for (auto It = std::sregex_iterator(Output.begin(), Output.end(), Cup);
         It != std::sregex_iterator(); ++It) {
        Places.emplace_back(std::stoi((*It)[1]), std::stoi((*It)[2]));
    }
    return Places;
}

// However large the terminal says it is, the program keeps to the cells the picture needs
// (320x120 braille cells; 640x240 where each cell is one of ' . : ), in the middle of the
// terminal, and the terminal is given back.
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
        std::size_t From = Run.Output().rfind(EnterPicture);
        if (!C.AtStart) {
            From = Run.Output().size();
            Run.Resize(C.Cols, C.Rows);
            // The whole screen is drawn again after a resize: the cursor goes home first.
            ASSERT_TRUE(Run.Shows("\x1b[H", From) || Run.Shows("\x1b[1;1H", From));
        }
        ASSERT_FALSE(Run.Drawing(From).empty());
        Run.Send("1");
        Run.Send("\x1b");
        ASSERT_TRUE(Run.Ended()) << "still running at " << Run.PeakKb() << " kB";
        EXPECT_EQ(Run.Exit(), "exit 0");
        EXPECT_LE(Run.PeakKb(), MemoryLimitKb);
        // The cells the picture needs, in the middle of the terminal.
        const int Top = std::max(0, (C.Rows - C.MaxRows) / 2);
        const int Left = std::max(0, (C.Cols - C.MaxCols) / 2);
        const std::vector<std::pair<int, int>> Places =
            CursorPlaces(PicturePart(Run.Output(), From));
        EXPECT_FALSE(Places.empty());
        for (const auto &[row, col] : Places) {
            ASSERT_GT(row, Top);
            ASSERT_LE(row, Top + C.MaxRows);
            ASSERT_GT(col, Left);
            ASSERT_LE(col, Left + C.MaxCols);
        }
        EXPECT_NE(Run.Output().rfind(LeavePicture), std::string::npos);
        EXPECT_TRUE(Run.SettingsGivenBack());
    }
}

// A terminal larger than the picture needs shows the same cells as one just large enough,
// moved to its middle; one smaller in a direction shows them where they are in that direction.
TEST(TerminalPty, ALargerTerminalShowsThePictureInItsMiddle) {
    struct Case {
        int Cols;
        int Rows;
        bool AtStart;
        const char *Locale = "C.UTF-8";
        int MaxCols = 320;
        int MaxRows = 120;
    };
    const Case Cases[] = {
        {400, 200, true},
        {400, 200, false},
        {1001, 24, true},
        {100, 501, false},
        {700, 300, true, "C", 640, 240},
        {400, 200, true, "C", 640, 240},
    };
    // What the first picture shows on a terminal of cols x rows, at start or after a resize.
    auto Picture = [](int Cols, int Rows, bool AtStart, const char *Locale) {
        PtyRun Run(AtStart ? Cols : 80, AtStart ? Rows : 24, {{"LC_ALL", Locale}});
        EXPECT_TRUE(Run.StartPicture()) << Run.Output();
        std::size_t From = Run.Output().rfind(EnterPicture);
        if (!AtStart) {
            From = Run.Output().size();
            Run.Resize(Cols, Rows);
            EXPECT_TRUE(Run.Shows("\x1b[H", From));
        }
        Shown Cells = ShownBy(Run.Drawing(From));
        Run.Send("\x1b");
        EXPECT_TRUE(Run.Ended());
        return Cells;
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << C.Cols << "x" << C.Rows << (C.AtStart ? " at start" : " after start")
                     << " in " << C.Locale);
        const int Cols = std::min(C.Cols, C.MaxCols);
        const int Rows = std::min(C.Rows, C.MaxRows);
        const Shown JustLargeEnough = Picture(Cols, Rows, true, C.Locale);
        ASSERT_FALSE(JustLargeEnough.empty());
        const int Top = (C.Rows - Rows) / 2;
        const int Left = (C.Cols - Cols) / 2;
        Shown Moved;
        for (const auto &[place, text] : JustLargeEnough) {
            Moved[{place.first + Top, place.second + Left}] = text;
        }
        EXPECT_TRUE(Picture(C.Cols, C.Rows, C.AtStart, C.Locale) == Moved);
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

// The Linux console's terminfo gives no size, so curses takes the one it is given: the
// terminal's own, at most what the picture needs, or curses' own 80x24 where the terminal tells
// none; never LINES and COLUMNS.
struct SizeCase {
    const char *Name;
    int Cols; // the terminal's size; 0x0 where it tells none
    int Rows;
    int ShownCols; // the cells drawn in, in the middle of the terminal
    int ShownRows;
};

void PrintTo(const SizeCase &C, std::ostream *Os) {
    *Os << C.Name;
}

const SizeCase SizeCases[] = {
    {"Small", 80, 24, 80, 24},
    {"TellsNoSize", 0, 0, 80, 24},
    {"Huge", 65535, 65535, 320, 120},
};

class LinuxConsole : public testing::TestWithParam<SizeCase> {};

TEST_P(LinuxConsole, OpensAtTheTerminalsOwnSizeWhateverLinesAndColumnsSay) {
    const SizeCase &C = GetParam();
    PtyRun Run(C.Cols, C.Rows, {{"TERM", "linux"}, {"LINES", "99999"}, {"COLUMNS", "99999"}});
    ASSERT_TRUE(Run.Shows("7-8"));
    const std::size_t From = Run.Output().size();
    Run.Send("\r");
    // The first picture has begun (it is written whole); keys typed before it would be
    // worked through before any picture is shown.
    ASSERT_TRUE(Run.WaitFor([&] { return !CursorPlaces(Run.Output().substr(From)).empty(); }))
        << Run.Output();
    Run.Send("1");
    Run.Send("\x1b");
    ASSERT_TRUE(Run.Ended()) << "still running at " << Run.PeakKb() << " kB";
    EXPECT_EQ(Run.Exit(), "exit 0") << Run.Output();
    EXPECT_LE(Run.PeakKb(), MemoryLimitKb);
    const int Top = std::max(0, (C.Rows - C.ShownRows) / 2);
    const int Left = std::max(0, (C.Cols - C.ShownCols) / 2);
    const std::vector<std::pair<int, int>> Places = CursorPlaces(PicturePart(Run.Output(), From));
    EXPECT_FALSE(Places.empty());
    for (const auto &[row, col] : Places) {
        ASSERT_GT(row, Top);
        ASSERT_LE(row, Top + C.ShownRows);
        ASSERT_GT(col, Left);
        ASSERT_LE(col, Left + C.ShownCols);
    }
    EXPECT_TRUE(Run.SettingsGivenBack());
}

INSTANTIATE_TEST_SUITE_P(TerminalPty, LinuxConsole, testing::ValuesIn(SizeCases),
                         [](const testing::TestParamInfo<SizeCase> &Info) {
                             return std::string(Info.param.Name);
                         });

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

// A mode forced on a terminal that did not say it shows it is said on standard error once, as
// the terminal is given back, by Esc or by a signal.
struct ForcedCase {
    const char *Name;
    const char *Setting;
    int Signal; // that ends the run, or 0 for Esc
    const char *Exit;
    const char *Said;
};

void PrintTo(const ForcedCase &C, std::ostream *Os) {
    *Os << C.Name;
}

const ForcedCase ForcedCases[] = {
    {"SixelEndedByEsc", "sixel", 0, "exit 0",
     "cube3d: the terminal did not say it can show sixel pictures "
     "(CUBE3D_TERMINAL_GRAPHICS=sixel sends them all the same)\n"},
    {"KittyEndedByEsc", "kitty", 0, "exit 0",
     "cube3d: the terminal did not say it can show kitty graphics "
     "(CUBE3D_TERMINAL_GRAPHICS=kitty sends them all the same)\n"},
    {"SixelEndedBySigterm", "sixel", SIGTERM, "signal Terminated",
     "cube3d: the terminal did not say it can show sixel pictures "
     "(CUBE3D_TERMINAL_GRAPHICS=sixel sends them all the same)\n"},
};

class ForcedGraphics : public testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedGraphics, ThatTheTerminalDidNotSayItShowsIsSaidOnce) {
    const ForcedCase &C = GetParam();
    // The test is the terminal, and answers nothing.
    PtyRun Run(80, 24, {{"CUBE3D_TERMINAL_GRAPHICS", C.Setting}}, false);
    ASSERT_TRUE(Run.StartPicture()) << Run.Output();
    ASSERT_FALSE(Run.Drawing(Run.Output().rfind(EnterPicture)).empty());
    if (C.Signal != 0) {
        kill(Run.Pid(), C.Signal);
    } else {
        Run.Send("\x1b");
    }
    ASSERT_TRUE(Run.Ended());
    EXPECT_EQ(Run.Exit(), C.Exit);
    EXPECT_EQ(Run.Errors(), C.Said);
    EXPECT_TRUE(Run.SettingsGivenBack());
}

INSTANTIATE_TEST_SUITE_P(TerminalPty, ForcedGraphics, testing::ValuesIn(ForcedCases),
                         [](const testing::TestParamInfo<ForcedCase> &Info) {
                             return std::string(Info.param.Name);
                         });

// What a terminal says of its size costs no more than the largest picture, whatever it says:
// cells of 100000x100000 pixels, a window of 65535x65535 pixels on a few cells, a text area
// of a billion pixels. The first picture and a command's go out as sixel, within the memory
// bound, in bytes of the size a picture has, and the run ends as usual.
TEST(TerminalPty, ClaimedSizesCostNoMoreThanTheLargestPicture) {
    struct Case {
        const char *Name;
        int Cols;
        int Rows;
        int PixelWidth; // the window size report
        int PixelHeight;
        std::string Answers;
    };
    const Case Cases[] = {
        {"a window of 65535x65535 pixels on 3x2 cells", 3, 2, 65535, 65535, ""},
        {"a window of 65535x65535 pixels on 80x24 cells", 80, 24, 65535, 65535, ""},
        {"cells of 100000x100000 pixels", 80, 24, 0, 0, "\x1b[6;100000;100000t\x1b[?62;4c"},
        {"cells of 100000 pixels on 30000 columns", 30000, 24, 0, 0,
         "\x1b[6;100000;100000t\x1b[?62;4c"},
        {"a text area of a billion pixels", 80, 24, 0, 0, "\x1b[4;999999999;999999999t\x1b[?62;4c"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        PtyRun Run(C.Cols, C.Rows, {{"CUBE3D_TERMINAL_GRAPHICS", "sixel"}}, true, C.PixelWidth,
                   C.PixelHeight);
        ASSERT_TRUE(Run.StartPicture(C.Answers)) << Run.Output();
        const std::size_t From = Run.Output().rfind(EnterPicture);
        // A sixel picture, whole (its string terminator), then a command's.
        ASSERT_TRUE(Run.Shows("\x1bP", From)) << Run.Output().substr(From, 2000);
        ASSERT_TRUE(Run.Shows("\x1b\\", Run.Output().find("\x1bP", From)));
        Run.Send("1");
        Run.Send("\x1b");
        ASSERT_TRUE(Run.Ended()) << "still running at " << Run.PeakKb() << " kB";
        EXPECT_EQ(Run.Exit(), "exit 0");
        EXPECT_LE(Run.PeakKb(), SizeClaimLimitKb);
        EXPECT_LE(Run.Output().size() - From, SizeClaimLimitBytes);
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
