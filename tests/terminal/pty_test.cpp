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
    PtyRun(int cols, int rows, const testsupport::Environment &environment,
           bool controlling = true) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        // The program holds the slave side only, so that closing the master ends the terminal.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        tcgetattr(master_, &before_);
        testsupport::Environment changes = {{"DISPLAY", ""},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"CUBE3D_ADAPTER", "terminal"},
                                            {"TERM", "xterm-256color"},
                                            {"LC_ALL", "C.UTF-8"}};
        for (const auto &[name, value] : environment) {
            changes[name] = value;
        }
        testsupport::Session::Streams with;
        with.Terminal = slave;
        with.ControllingTerminal = controlling;
        with.ErrorsApart = !controlling;
        program_.emplace(Program, changes, with);
        close(slave);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }

    ~PtyRun() {
        program_.reset();
        CloseMaster();
    }

    void Send(const std::string &bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads what is there; keeps an eye on the program's memory.
    void Pump() {
        char buffer[65536];
        for (ssize_t n; master_ >= 0 && (n = read(master_, buffer, sizeof buffer)) > 0;) {
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        if (program_->Running()) {
            peak_kb_ = std::max(peak_kb_, ResidentKb());
            if (peak_kb_ > MemoryLimitKb) {
                kill(program_->Pid(), SIGKILL);
            }
        }
    }

    // Waits, reading all the while (unless told not to), until done holds.
    bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s,
                 bool read_output = true) {
        return testsupport::WaitFor(
            [&] {
                if (read_output) {
                    Pump();
                }
                return done();
            },
            limit);
    }

    bool Shows(const std::string &text, std::size_t from = 0) {
        return WaitFor([&] { return output_.find(text, from) != std::string::npos; });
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

    bool Ended(std::chrono::milliseconds limit = 20s, bool read_output = true) {
        return WaitFor([&] { return !program_->Running(); }, limit, read_output);
    }

    void Resize(int cols, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    void CloseMaster() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

    // The terminal's settings are those it had before the program started.
    bool SettingsGivenBack() const {
        termios now{};
        tcgetattr(master_, &now);
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
               now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }

    // The system call the program waits in, by number; -1 when not known.
    long WaitingIn() const {
        std::ifstream in("/proc/" + std::to_string(program_->Pid()) + "/syscall");
        long number = -1;
        in >> number;
        return number;
    }

    pid_t Pid() const {
        return program_->Pid();
    }
    // How it ended, once it has: "exit N" or "signal NAME".
    std::string Exit() {
        const std::optional<testsupport::Run> run = program_->Result();
        if (!run) {
            return "still running";
        }
        return run->Signal != 0 ? std::string("signal ") + strsignal(run->Signal)
                                : "exit " + std::to_string(run->ExitCode);
    }
    const std::string &Output() const {
        return output_;
    }
    std::string Errors() const {
        return program_->Errors();
    }
    long PeakKb() const {
        return peak_kb_;
    }

  private:
    long ResidentKb() const {
        std::ifstream in("/proc/" + std::to_string(program_->Pid()) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::atol(line.c_str() + 6);
            }
        }
        return 0;
    }

    int master_ = -1;
    termios before_{};
    std::optional<testsupport::Session> program_;
    std::string output_;
    long peak_kb_ = 0;
};

// The farthest row and column the program placed the cursor at.
std::pair<int, int> FarthestCursor(const std::string &output) {
    static const std::regex Cup("\x1b\\[([0-9]+);([0-9]+)H");
    int rows = 0;
    int cols = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), Cup);
         it != std::sregex_iterator(); ++it) {
        rows = std::max(rows, std::stoi((*it)[1]));
        cols = std::max(cols, std::stoi((*it)[2]));
    }
    return {rows, cols};
}

// However large the terminal says it is, the program keeps to the cells the picture needs
// (320x120 braille cells; 640x240 where each cell is one of ' . : ), and the terminal is
// given back.
TEST(TerminalPty, AHugeTerminalGetsThePictureAtTheSizeItNeeds) {
    struct Case {
        int cols;
        int rows;
        bool at_start; // the size the terminal has at start, or one it is resized to
        const char *locale = "C.UTF-8";
        int max_cols = 320;
        int max_rows = 120;
    };
    const Case cases[] = {
        {30000, 30000, true},
        {65535, 65535, true},
        {30000, 30000, false},
        {65535, 65535, false},
        {65535, 24, false},
        {80, 65535, false},
        {65535, 65535, false, "C", 640, 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.cols << "x" << c.rows << (c.at_start ? " at start" : " after start")
                     << " in " << c.locale);
        PtyRun run(c.at_start ? c.cols : 80, c.at_start ? c.rows : 24, {{"LC_ALL", c.locale}});
        ASSERT_TRUE(run.StartPicture()) << run.Output();
        if (!c.at_start) {
            const std::size_t shown = run.Output().size();
            run.Resize(c.cols, c.rows);
            // The whole screen is drawn again after a resize: the cursor goes home first.
            ASSERT_TRUE(run.Shows("\x1b[H", shown) || run.Shows("\x1b[1;1H", shown));
        }
        run.Send("1");
        run.Send("\x1b");
        ASSERT_TRUE(run.Ended()) << "still running at " << run.PeakKb() << " kB";
        EXPECT_EQ(run.Exit(), "exit 0");
        EXPECT_LE(run.PeakKb(), MemoryLimitKb);
        const auto [rows, cols] = FarthestCursor(run.Output());
        EXPECT_LE(rows, c.max_rows);
        EXPECT_LE(cols, c.max_cols);
        EXPECT_NE(run.Output().rfind(LeavePicture), std::string::npos);
        EXPECT_TRUE(run.SettingsGivenBack());
    }
}

// LINES and COLUMNS may say anything; the terminal's own size is what counts.
TEST(TerminalPty, HugeLinesAndColumnsDoNotStopThePicture) {
    PtyRun run(80, 24, {{"LINES", "99999"}, {"COLUMNS", "99999"}});
    ASSERT_TRUE(run.StartPicture()) << run.Output();
    run.Send("\x1b");
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.Exit(), "exit 0") << run.Output();
    EXPECT_EQ(run.Output().find("not known"), std::string::npos);
    const auto [rows, cols] = FarthestCursor(run.Output());
    EXPECT_LE(rows, 24);
    EXPECT_LE(cols, 80);
}

// A terminal that goes away without a hangup (it was not the controlling terminal) fails its
// reads: that is a lost terminal, not the end of input.
TEST(TerminalPty, ATerminalThatGoesAwayIsAFailureNotTheEnd) {
    PtyRun run(80, 24, {}, false);
    ASSERT_TRUE(run.StartPicture()) << run.Output();
    run.CloseMaster();
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.Exit(), "exit 1");
    EXPECT_EQ(run.Errors(), "cube3d: cannot read the terminal: Input/output error\n");
}

// A signal that ends the program ends it even while its output is stalled (XOFF, nobody
// reading), without waiting for the output to drain.
TEST(TerminalPty, SignalsEndItWhileOutputIsStalled) {
    struct Case {
        const char *name;
        int signal;      // sent to the program, or
        const char *key; // typed on the terminal
        int ends_by;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, nullptr, SIGTERM},
        {"Ctrl+C", 0, "\x03", SIGINT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PtyRun run(160, 50, {});
        ASSERT_TRUE(run.StartPicture()) << run.Output();
        // XOFF, then commands until the program's output no longer fits in the terminal.
        run.Send("\x13");
        for (int i = 0; i < 200; ++i) {
            run.Send(i % 2 == 0 ? "1" : "3");
        }
        constexpr long Write = 1;
        const bool stalled = run.WaitFor([&] { return run.WaitingIn() == Write; }, 20s, false);
        if (!stalled && run.WaitingIn() == -1) {
            GTEST_SKIP() << "cannot see where the program waits (/proc/<pid>/syscall)";
        }
        ASSERT_TRUE(stalled) << "the program never waited to write";
        if (c.key != nullptr) {
            run.Send(c.key);
        } else {
            kill(run.Pid(), c.signal);
        }
        EXPECT_TRUE(run.Ended(3s, false)) << "still running after the signal";
        EXPECT_EQ(run.Exit(), std::string("signal ") + strsignal(c.ends_by));
        EXPECT_TRUE(run.SettingsGivenBack());
    }
}

// A terminal type terminfo does not know is refused, and what curses took for it is not left
// as a leak.
TEST(TerminalPty, AnUnknownTerminalTypeIsRefusedCleanly) {
    PtyRun run(80, 24, {{"TERM", "no-such-terminal"}});
    ASSERT_TRUE(run.Shows("7-8"));
    run.Send("\r");
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.Exit(), "exit 1") << run.Output();
    EXPECT_NE(
        run.Output().find(testsupport::GraphError.substr(0, testsupport::GraphError.size() - 1)),
        std::string::npos)
        << run.Output();
    EXPECT_NE(run.Output().find("\"no-such-terminal\" is not known to terminfo"), std::string::npos)
        << run.Output();
    EXPECT_EQ(run.Output().find("LeakSanitizer"), std::string::npos) << run.Output();
    EXPECT_TRUE(run.SettingsGivenBack());
}

} // namespace
