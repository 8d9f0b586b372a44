// Measures the terminal adapter's pictures in a pseudo-terminal this program plays the terminal
// of (cells of 8x16 pixels), and sets each figure beside what it must cost at least, in one run,
// over two sets of 40 command keys: turns that cycle through the axes, and turns mixed with
// zooms (only the modes the goals are set for):
//
// - by mode (cells, sixel, kitty, at scale 1, 2 and 4): Enter to the first picture (its last
//   byte) and its bytes, then the 40 keys one at a time (bytes, time to the last byte,
//   processor time), then a burst of 10,000 keys;
// - kitty's and sixel's bytes a key, and kitty's first picture, against limits worked out from
//   the image adapter's frames of the same keys (limits.h: the smallest plain PNG of each
//   changed rectangle);
// - the cells' bytes a key against the fewest bytes that show the cells each key changed,
//   worked out by braille-minimum.py from the screens that pyte, a terminal emulator of its
//   own, replays from the program's bytes, and replayed by it too to check they show the same;
// - the processor time a key against a plain writer that reads the same keys in a terminal of
//   the same size and writes the bytes the program wrote for each, computing nothing;
// - the processor time a key recording into a GIF (CUBE3D_RECORD) against the same run not
//   recording, kitty and cells;
// - kitty at scale 4: the first picture's time and the peak resident memory;
// - the image adapter replaying 10,000 keys, recorded and not, and against a plain writer of the
//   same PNGs (replay.h);
// - Enter to the first picture in a terminal that answers as xterm does (160x50, cells, the
//   adapter detected) against a plain curses program drawing the same cells
//   (cube3d-plain-curses), and the peak memory of each.
//
// Then the goals, each with its figure, its limit and whether it is met.
//
//   build/default/cube3d-terminal-graphics-bench [path/to/cube3d] [--only TEXT]
//
// With --only, just the parts whose name holds TEXT ("kitty, scale 4", "cells, 160x50 (zooming)",
// "replay", "start"), for working on one of them; the goals need the whole run.
#include "tests/bench/limits.h"
#include "tests/bench/replay.h"
#include "tests/support/pictures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// 40 command keys, each of which changes the picture: turns about each axis both ways, and
// turns mixed with zooms in and out.
struct KeySet {
    const char *Name;
    std::string Keys;
};
const KeySet Cycling{"cycling", "1357246813572468135724681357246813572468"};
const KeySet Zooming{"zooming", "6371226141277242712417141357325324622148"};

const char *const KittyAnswer = "\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
const char *const Vt340Answer = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
const char *const PlainAnswer = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// xterm's answer by default, which shows no pictures.
const char *const XtermAnswer = "\x1b[?1;2c";

struct Scenario {
    const char *Name;
    const char *Setting;       // CUBE3D_TERMINAL_GRAPHICS
    const char *Answer;        // what the terminal says to the questions; null: nothing
    unsigned short Cols, Rows; // in cells of 8x16 pixels
    bool Record = false;       // CUBE3D_RECORD set, to a file of the run's own
};

double Ms(Clock::duration Span) {
    return std::chrono::duration<double, std::milli>(Span).count();
}

// A process in a pseudo-terminal of its own, read and answered by this one.
class Pty {
  public:
    // Runs Command (a program and its arguments) with the environment changes given (an empty
    // value unsets), in a terminal of Cols x Rows cells; with pixels, of 8x16 pixels each.
    Pty(const std::vector<std::string> &Command,
        const std::vector<std::pair<std::string, std::string>> &Changes, unsigned short Cols,
        unsigned short Rows, bool Pixels, const char *Answer)
        : AnswerBytes_(Answer) {
        winsize Size{};
        Size.ws_col = Cols;
        Size.ws_row = Rows;
        if (Pixels) {
            Size.ws_xpixel = static_cast<unsigned short>(Cols * 8);
            Size.ws_ypixel = static_cast<unsigned short>(Rows * 16);
        }
        Pid_ = forkpty(&Master_, nullptr, nullptr, &Size);
        if (Pid_ == 0) {
            for (const auto &[Name, Value] : Changes) {
                if (Value.empty()) {
                    unsetenv(Name.c_str());
                } else {
                    setenv(Name.c_str(), Value.c_str(), 1);
                }
            }
            std::vector<char *> Args;
            Args.reserve(Command.size() + 1);
            for (const std::string &Arg : Command) {
                Args.push_back(const_cast<char *>(Arg.c_str()));
            }
            Args.push_back(nullptr);
            execv(Args[0], Args.data());
            _exit(127);
        }
        fcntl(Master_, F_SETFL, O_NONBLOCK);
    }
    // A process of this one's making in the terminal: Body runs in it.
    template <typename Function> Pty(Function Body, unsigned short Cols, unsigned short Rows) {
        winsize Size{};
        Size.ws_col = Cols;
        Size.ws_row = Rows;
        Pid_ = forkpty(&Master_, nullptr, nullptr, &Size);
        if (Pid_ == 0) {
            Body();
            _exit(0);
        }
        fcntl(Master_, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        if (Pid_ > 0) {
            kill(Pid_, SIGTERM);
            waitpid(Pid_, nullptr, 0);
        }
        close(Master_);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // Reads and answers until nothing came for Quiet (and Input is all written); returns when
    // the last byte came.
    Clock::time_point Settle(milliseconds Quiet, const std::string *Input = nullptr) {
        Clock::time_point Last = Clock::now();
        std::size_t Sent = 0;
        for (;;) {
            short Events = POLLIN;
            if (Input != nullptr && Sent < Input->size()) {
                Events |= POLLOUT;
            }
            pollfd Fd{Master_, Events, 0};
            const auto Left = Quiet - std::chrono::duration_cast<milliseconds>(Clock::now() - Last);
            if (Left.count() <= 0 && (Input == nullptr || Sent == Input->size())) {
                return Last;
            }
            poll(&Fd, 1, static_cast<int>(std::max<long>(Left.count(), 1)));
            if ((Fd.revents & POLLOUT) != 0) {
                const ssize_t N = write(Master_, Input->data() + Sent, Input->size() - Sent);
                if (N > 0) {
                    Sent += static_cast<std::size_t>(N);
                }
            }
            if ((Fd.revents & (POLLIN | POLLHUP)) != 0) {
                char Buffer[65536];
                const ssize_t N = read(Master_, Buffer, sizeof Buffer);
                if (N <= 0) {
                    return Last;
                }
                Last = Clock::now();
                Output_.append(Buffer, static_cast<std::size_t>(N));
                if (!Answered_ && Output_.find("\x1b[c") != std::string::npos) {
                    Answered_ = true;
                    if (AnswerBytes_ != nullptr) {
                        const std::string Answer = AnswerBytes_;
                        Settle(milliseconds(0), &Answer);
                    }
                }
            }
        }
    }
    // Waits until Text has been written, for at most Limit.
    bool WaitFor(const char *Text, std::chrono::seconds Limit = std::chrono::seconds(10)) {
        const auto By = Clock::now() + Limit;
        while (Output_.find(Text) == std::string::npos && Clock::now() < By) {
            Settle(milliseconds(20));
        }
        return Output_.find(Text) != std::string::npos;
    }
    void Write(const std::string &Bytes) {
        Settle(milliseconds(0), &Bytes);
    }
    std::size_t Bytes() const {
        return Output_.size();
    }
    const std::string &Written() const {
        return Output_;
    }
    pid_t Process() const {
        return Pid_;
    }

  private:
    const char *AnswerBytes_ = nullptr;
    pid_t Pid_ = -1;
    int Master_ = -1;
    std::string Output_;
    bool Answered_ = false;
};

// Nanoseconds of processor time the process has used (user and system).
long long ProcessorNs(pid_t Pid) {
    std::ifstream In("/proc/" + std::to_string(Pid) + "/schedstat");
    long long Ns = 0;
    In >> Ns;
    return Ns;
}

// The process's peak resident memory, in MB.
double PeakMb(pid_t Pid) {
    std::ifstream In("/proc/" + std::to_string(Pid) + "/status");
    for (std::string Line; std::getline(In, Line);) {
        if (Line.rfind("VmHWM:", 0) == 0) {
            return std::atof(Line.c_str() + 6) / 1024;
        }
    }
    return 0;
}

struct ModeFigures {
    std::string Start;       // everything before the first key
    std::string FirstOutput; // what Enter wrote
    double FirstMs = 0;
    std::size_t FirstBytes = 0;
    double FirstPeakMb = 0;
    std::vector<std::string> KeyOutput; // what was written for each key
    double KeyMs = 0;                   // average, to the last byte
    double KeyProcessorMs = 0;          // average
    double BurstMs = 0;
    std::size_t BurstBytes = 0;
    double PeakMb = 0;
};

const milliseconds KeyQuiet(50);

// Where a recording goes, one file for the whole run, removed before each start.
std::string RecordingPath() {
    static const std::string Path = (std::filesystem::temp_directory_path() /
                                     ("cube3d-bench-" + std::to_string(getpid()) + ".gif"))
                                        .string();
    return Path;
}

// The program in a terminal as the scenario has it.
std::unique_ptr<Pty> StartProgram(const std::string &Program, const Scenario &Case) {
    std::error_code Ignored;
    std::filesystem::remove(RecordingPath(), Ignored);
    return std::make_unique<Pty>(std::vector<std::string>{Program},
                                 std::vector<std::pair<std::string, std::string>>{
                                     {"CUBE3D_ADAPTER", "terminal"},
                                     {"TERM", "xterm-256color"},
                                     {"LC_ALL", "C.UTF-8"},
                                     {"CUBE3D_TERMINAL_GRAPHICS", Case.Setting},
                                     {"CUBE3D_RECORD", Case.Record ? RecordingPath() : ""}},
                                 Case.Cols, Case.Rows, true, Case.Answer);
}

// The program's processor time a key over the 40 keys, from a start of its own.
double ProgramMs(const std::string &Program, const Scenario &Case, const std::string &Keys) {
    const std::unique_ptr<Pty> Terminal = StartProgram(Program, Case);
    Terminal->WaitFor("OZ");
    Terminal->Settle(milliseconds(20));
    Terminal->Write("\r");
    Terminal->Settle(milliseconds(200));
    const long long Processor = ProcessorNs(Terminal->Process());
    for (const char Key : Keys) {
        Terminal->Write(std::string(1, Key));
        Terminal->Settle(KeyQuiet);
    }
    const double Ms =
        static_cast<double>(ProcessorNs(Terminal->Process()) - Processor) / 1e6 / Keys.size();
    Terminal->Write("\x1b");
    Terminal->Settle(milliseconds(100));
    return Ms;
}

ModeFigures MeasureMode(const std::string &Program, const Scenario &Case, const std::string &Keys) {
    ModeFigures Out;
    const std::unique_ptr<Pty> Started = StartProgram(Program, Case);
    Pty &Terminal = *Started;
    Terminal.WaitFor("OZ");
    Terminal.Settle(milliseconds(20));
    const std::size_t Before = Terminal.Bytes();
    const auto Enter = Clock::now();
    Terminal.Write("\r");
    Out.FirstMs = Ms(Terminal.Settle(milliseconds(400)) - Enter);
    Out.FirstBytes = Terminal.Bytes() - Before;
    Out.FirstOutput = Terminal.Written().substr(Before);
    Out.Start = Terminal.Written();
    Out.FirstPeakMb = PeakMb(Terminal.Process());

    const long long Processor = ProcessorNs(Terminal.Process());
    for (const char Key : Keys) {
        const std::size_t Start = Terminal.Bytes();
        const auto Sent = Clock::now();
        Terminal.Write(std::string(1, Key));
        Out.KeyMs += Ms(Terminal.Settle(KeyQuiet) - Sent);
        Out.KeyOutput.push_back(Terminal.Written().substr(Start));
    }
    Out.KeyProcessorMs =
        static_cast<double>(ProcessorNs(Terminal.Process()) - Processor) / 1e6 / Keys.size();
    Out.KeyMs /= static_cast<double>(Keys.size());

    const std::string Burst =
        std::string(6000, '1') + std::string(3000, '3') + std::string(1000, '5');
    const std::size_t Start = Terminal.Bytes();
    const auto Began = Clock::now();
    Out.BurstMs = Ms(Terminal.Settle(milliseconds(500), &Burst) - Began);
    Out.BurstBytes = Terminal.Bytes() - Start;
    Out.PeakMb = PeakMb(Terminal.Process());
    Terminal.Write("\x1b");
    Terminal.Settle(milliseconds(100));
    return Out;
}

// The processor time a key of a process that reads the same keys in a terminal of the same size
// and writes for each the bytes the program wrote for it, computing nothing.
double PlainWriterMs(const std::vector<std::string> &KeyOutput, const Scenario &Case,
                     const std::string &Keys) {
    Pty Terminal(
        [&KeyOutput] {
            termios Raw{};
            tcgetattr(STDIN_FILENO, &Raw);
            cfmakeraw(&Raw);
            tcsetattr(STDIN_FILENO, TCSANOW, &Raw);
            (void)!write(STDOUT_FILENO, "ready", 5);
            for (const std::string &Bytes : KeyOutput) {
                char Key = 0;
                if (read(STDIN_FILENO, &Key, 1) != 1) {
                    return;
                }
                for (std::size_t At = 0; At < Bytes.size();) {
                    const ssize_t N = write(STDOUT_FILENO, Bytes.data() + At, Bytes.size() - At);
                    if (N <= 0) {
                        return;
                    }
                    At += static_cast<std::size_t>(N);
                }
            }
            char Key = 0;
            while (read(STDIN_FILENO, &Key, 1) == 1 && Key != '\x1b') {
            }
        },
        Case.Cols, Case.Rows);
    Terminal.WaitFor("ready");
    const long long Processor = ProcessorNs(Terminal.Process());
    for (const char Key : Keys) {
        Terminal.Write(std::string(1, Key));
        Terminal.Settle(KeyQuiet);
    }
    const double Ms =
        static_cast<double>(ProcessorNs(Terminal.Process()) - Processor) / 1e6 / Keys.size();
    Terminal.Write("\x1b");
    return Ms;
}

double Average(const std::vector<std::size_t> &Values) {
    return Values.empty() ? 0
                          : static_cast<double>(
                                std::accumulate(Values.begin(), Values.end(), std::size_t{0})) /
                                static_cast<double>(Values.size());
}

std::vector<std::size_t> Sizes(const std::vector<std::string> &Outputs) {
    std::vector<std::size_t> Out;
    Out.reserve(Outputs.size());
    for (const std::string &Bytes : Outputs) {
        Out.push_back(Bytes.size());
    }
    return Out;
}

double Median(std::vector<double> Values) {
    if (Values.empty()) {
        return 0;
    }
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

struct StartFigures {
    std::vector<double> Ms;
    double PeakMb = 0;
};

// Enter to the last byte of the first picture in a 160x50 terminal that answers as xterm does,
// and the peak memory then.
void MeasureStart(const std::vector<std::string> &Command, bool Program, StartFigures &Into) {
    Pty Terminal(Command,
                 {{"CUBE3D_ADAPTER", ""},
                  {"DISPLAY", ""},
                  {"WAYLAND_DISPLAY", ""},
                  {"CUBE3D_TERMINAL_GRAPHICS", ""},
                  {"CUBE3D_RECORD", ""},
                  {"TERM", "xterm-256color"},
                  {"LC_ALL", "C.UTF-8"}},
                 160, 50, false, Program ? XtermAnswer : nullptr);
    if (!Terminal.WaitFor("Отдалить объект")) {
        return;
    }
    Terminal.Settle(milliseconds(50));
    const auto Enter = Clock::now();
    Terminal.Write("\r");
    Into.Ms.push_back(Ms(Terminal.Settle(milliseconds(150)) - Enter));
    Into.PeakMb = std::max(Into.PeakMb, PeakMb(Terminal.Process()));
    Terminal.Write("\x1b");
    Terminal.Settle(milliseconds(50));
}

struct Goal {
    std::string What;
    double Figure;
    double Limit; // what the figure is set against; 0 for a bound of its own
    double Most;  // the largest ratio (or figure, without a limit) the goal allows
    const char *Unit;
    bool Checked = true; // false: the limit could not be worked out, and the goal is not met
};

void PrintGoals(const std::vector<Goal> &Goals) {
    std::printf("\n%-58s %12s %12s %7s %6s  %s\n", "goal", "figure", "against", "ratio", "goal",
                "met");
    for (const Goal &G : Goals) {
        const double Ratio = G.Limit > 0 ? G.Figure / G.Limit : G.Figure;
        std::printf("%-58s %10.2f %-2s", G.What.c_str(), G.Figure, G.Unit);
        if (G.Limit > 0) {
            std::printf(" %10.2f %-2s %6.2fx %5.2fx", G.Limit, G.Unit, Ratio, G.Most);
        } else {
            std::printf(" %13s %7s %5.2f%-2s", "", "", G.Most, G.Unit);
        }
        std::printf("  %s\n", !G.Checked        ? "no (the limit did not check out)"
                              : Ratio <= G.Most ? "yes"
                                                : "no");
    }
}

// The bytes of the kitty commands in Output that send a picture (a deletion left out).
std::size_t KittyPictureBytes(const std::string &Output) {
    std::size_t Bytes = 0;
    for (std::size_t At = Output.find("\x1b_G"); At != std::string::npos;
         At = Output.find("\x1b_G", At + 1)) {
        const std::size_t End = Output.find("\x1b\\", At);
        if (End == std::string::npos) {
            break;
        }
        if (Output.compare(At + 3, 3, "a=d") != 0) {
            Bytes += End + 2 - At;
        }
    }
    return Bytes;
}

struct Minimum {
    std::vector<std::size_t> Bytes; // the fewest bytes for each key
    bool Same = false;              // every key's fewest bytes replayed to the program's screen
};

// The fewest bytes that show each key's changed cells, worked out and replayed through a
// terminal emulator by braille-minimum.py from what the program wrote.
Minimum BrailleMinimum(const ModeFigures &Mode, const Scenario &Case) {
    Minimum Out;
    const std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("cube3d-braille-" + std::to_string(getpid()));
    std::filesystem::create_directories(Folder);
    auto Save = [&Folder](const std::string &Name, const std::string &Bytes) {
        std::ofstream(Folder / Name, std::ios::binary) << Bytes;
    };
    Save("start.bin", Mode.Start);
    for (std::size_t K = 0; K < Mode.KeyOutput.size(); ++K) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "key-%03zu.bin", K);
        Save(Name, Mode.KeyOutput[K]);
    }
    const std::string Command = "/usr/bin/python3 " CUBE3D_BENCH_SOURCE "/braille-minimum.py " +
                                std::to_string(Case.Cols) + " " + std::to_string(Case.Rows) + " " +
                                Folder.string();
    std::unique_ptr<FILE, int (*)(FILE *)> Lines(popen(Command.c_str(), "r"), pclose);
    Out.Same = Lines != nullptr;
    char Line[256];
    while (Lines != nullptr && std::fgets(Line, sizeof Line, Lines.get()) != nullptr) {
        std::size_t Sent = 0, Fewest = 0;
        char Verdict[16] = "";
        if (std::sscanf(Line, "%zu %zu %15s", &Sent, &Fewest, Verdict) != 3) {
            Out.Same = false;
            continue;
        }
        Out.Bytes.push_back(Fewest);
        Out.Same = Out.Same && std::strcmp(Verdict, "same") == 0;
    }
    Out.Same = Out.Same && Out.Bytes.size() == Mode.KeyOutput.size();
    std::filesystem::remove_all(Folder);
    return Out;
}

// The program's processor time a key against Against's (another program, or the plain writer
// of the bytes it wrote), taking turns from starts of their own; the median of the pairs'
// ratios, and the medians of each.
struct Paired {
    double Ours = 0;
    double Against = 0;
    double Ratio = 0;
    double Lowest = 0;
    double Highest = 0;
};

template <typename First, typename Second> Paired TakeTurns(int Trials, First Ours, Second Other) {
    std::vector<double> A, B, Ratios;
    for (int Trial = 0; Trial < Trials; ++Trial) {
        A.push_back(Ours(Trial));
        B.push_back(Other(Trial));
        Ratios.push_back(A.back() / B.back());
    }
    return {Median(A), Median(B), Median(Ratios), *std::min_element(Ratios.begin(), Ratios.end()),
            *std::max_element(Ratios.begin(), Ratios.end())};
}

// The image adapter replaying 10,000 keys (replay.h), and its goals.
void MeasureReplay(const std::string &Program, std::vector<Goal> &Goals) {
    const benchreplay::Figures Replay = benchreplay::Measure(Program, 5);
    std::printf("\nreplay of 10,000 keys through the image adapter, %zu frames (medians of %d "
                "rounds, processor time; ratios the medians of the rounds'): %.2f s, %.3f ms a "
                "key; recorded %.2f s (%+.0f %%), a GIF of %zu bytes; a plain writer of the same "
                "PNGs %.2f s (%s), the adapter %.2fx\n",
                Replay.Frames, Replay.Rounds, Replay.Adapter, Replay.Adapter * 1000 / 10000,
                Replay.Recorded, (Replay.RecordedRatio - 1) * 100, Replay.GifBytes,
                Replay.PlainWriter,
                Replay.SameFrames ? "byte for byte the same frames" : "NOT the same frames",
                Replay.PlainRatio);
    Goals.push_back({"recording, a picture every key", Replay.RecordedRatio, 0, 1.2, "x"});
    Goals.push_back({"image adapter against a plain writer", Replay.PlainRatio, 0, 1.15, "x"});
}

// Enter to the first picture against plain curses, and its goal; false when it was not measured.
bool MeasureStarts(const std::string &Program, const std::string &PlainCurses,
                   std::vector<Goal> &Goals) {
    StartFigures Ours, Plain;
    constexpr int Runs = 20;
    std::vector<double> StartRatios;
    for (int Run = 0; Run < Runs; ++Run) {
        MeasureStart({Program}, true, Ours);
        MeasureStart({PlainCurses}, false, Plain);
        if (Ours.Ms.size() == Plain.Ms.size() && !Ours.Ms.empty()) {
            StartRatios.push_back(Ours.Ms.back() / Plain.Ms.back());
        }
    }
    if (Ours.Ms.empty() || Plain.Ms.empty() || StartRatios.empty()) {
        std::fprintf(stderr, "the start was not measured: no legend\n");
        return false;
    }
    std::printf("\nEnter to the first picture (160x50, answering as xterm does, cells, the adapter "
                "detected), %d runs taking turns: median %.1f ms (%.1f to %.1f), peak %.1f MB; "
                "plain curses drawing the same cells %.1f ms (%.1f to %.1f), peak %.1f MB; the "
                "ratio's median over the pairs %.2fx\n",
                Runs, Median(Ours.Ms), *std::min_element(Ours.Ms.begin(), Ours.Ms.end()),
                *std::max_element(Ours.Ms.begin(), Ours.Ms.end()), Ours.PeakMb, Median(Plain.Ms),
                *std::min_element(Plain.Ms.begin(), Plain.Ms.end()),
                *std::max_element(Plain.Ms.begin(), Plain.Ms.end()), Plain.PeakMb,
                Median(StartRatios));
    Goals.push_back(
        {"Enter to the first picture against plain curses", Median(StartRatios), 0, 1.2, "x"});
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> Args(argv + 1, argv + argc);
    std::string Only;
    for (auto At = Args.begin(); At != Args.end();) {
        if (*At == "--only" && At + 1 != Args.end()) {
            Only = *(At + 1);
            At = Args.erase(At, At + 2);
        } else {
            ++At;
        }
    }
    auto Wanted = [&Only](const std::string &Part) {
        return Only.empty() || Part.find(Only) != std::string::npos;
    };
    const std::string Program = Args.empty() ? "build/default/cube3d" : Args[0];
    const std::string PlainCurses =
        (std::filesystem::path(argv[0]).parent_path() / "cube3d-plain-curses").string();
    const Scenario Scenarios[] = {
        {"cells, 120x40, answers at once", "auto", PlainAnswer, 120, 40},
        {"cells, 120x40, never answers", "auto", nullptr, 120, 40},
        {"cells, forced (no asking)", "cells", nullptr, 120, 40},
        {"sixel, scale 1 (120x40 cells)", "auto", Vt340Answer, 120, 40},
        {"sixel, scale 2 (200x70)", "auto", Vt340Answer, 200, 70},
        {"kitty, scale 1 (120x40)", "auto", KittyAnswer, 120, 40},
        {"kitty, scale 2 (200x70)", "auto", KittyAnswer, 200, 70},
        {"kitty, scale 4 (330x122)", "auto", KittyAnswer, 330, 122},
        {"cells, 80x24", "cells", nullptr, 80, 24},
        {"cells, 160x50", "cells", nullptr, 160, 50},
    };
    constexpr std::size_t FirstSixel = 3, FirstKitty = 5, KittyScale4 = 7, Cells80 = 8,
                          Cells160 = 9;
    // The zooming keys are measured in the modes the goals are set for.
    const std::size_t Zoomed[] = {FirstKitty, FirstKitty + 1, KittyScale4, Cells80, Cells160};
    // Processor times are a few tenths of a millisecond, which a busy machine stretches: the
    // program and what it is set against take turns, each from a start of its own, and the
    // ratio is taken pair by pair, its median quoted.
    constexpr int Trials = 11;

    std::vector<Goal> Goals;
    for (const KeySet *Set : {&Cycling, &Zooming}) {
        const std::string &Keys = Set->Keys;
        const std::vector<graph::Framebuffer> Frames =
            testsupport::ImageAdapterFrames(Program, Keys);
        if (Frames.size() != Keys.size() + 2) {
            std::fprintf(stderr, "the image adapter wrote %zu frames for %zu keys, not one a key\n",
                         Frames.size(), Keys.size());
            return 1;
        }
        // The start picture, then one for each key.
        const std::vector<graph::Framebuffer> Pictures(Frames.begin(), Frames.end() - 1);
        const std::string Named = std::string(" (") + Set->Name + ")";

        std::printf("\n%s keys %s\n%-32s %-24s | %-27s %7s %9s | %s\n", Set->Name, Keys.c_str(),
                    "by mode", "first picture", "a key (40 keys)", "", "processor",
                    "10,000 keys at once");
        std::vector<std::size_t> Measured;
        for (std::size_t I = 0; I < std::size(Scenarios); ++I) {
            if ((Set == &Cycling ||
                 std::find(std::begin(Zoomed), std::end(Zoomed), I) != std::end(Zoomed)) &&
                Wanted(Scenarios[I].Name + Named)) {
                Measured.push_back(I);
            }
        }
        std::vector<ModeFigures> Modes(std::size(Scenarios));
        for (const std::size_t I : Measured) {
            const Scenario &Case = Scenarios[I];
            Modes[I] = MeasureMode(Program, Case, Keys);
            const ModeFigures &M = Modes[I];
            const std::vector<std::size_t> Bytes = Sizes(M.KeyOutput);
            std::printf(
                "%-32s %7.1f ms %8zu bytes | %6.0f bytes (at most %6zu) %5.1f ms %6.3f ms | "
                "%5.0f ms %7zu bytes\n",
                Case.Name, M.FirstMs, M.FirstBytes, Average(Bytes),
                *std::max_element(Bytes.begin(), Bytes.end()), M.KeyMs, M.KeyProcessorMs, M.BurstMs,
                M.BurstBytes);
        }
        auto Has = [&Measured](std::size_t I) {
            return std::find(Measured.begin(), Measured.end(), I) != Measured.end();
        };

        std::printf("\nbytes a key against the limit (40 keys, the image adapter's frames)\n");
        // Prints a figure against its limit and sets it as a goal.
        auto Against = [&Goals](const std::string &What, const char *LimitName, double Sent,
                                double Limit, double Most, bool Checked, const char *Note) {
            std::printf("  %-44s %8.0f bytes, the %s %8.0f%s: %.2fx\n", What.c_str(), Sent,
                        LimitName, Limit, Note, Limit > 0 ? Sent / Limit : 0);
            Goals.push_back({What, Sent, Limit, Most, "B", Checked && Limit > 0});
        };
        for (std::size_t I = FirstKitty; I <= KittyScale4; ++I) {
            if (!Has(I)) {
                continue;
            }
            const Scenario &Case = Scenarios[I];
            Against("kitty bytes a key, " + std::string(Case.Name) + Named, "smallest-PNG limit",
                    Average(Sizes(Modes[I].KeyOutput)),
                    Average(benchlimits::KittyLimit(Pictures, {Case.Cols, Case.Rows})), 1.3, true,
                    "");
            if (Set == &Cycling) {
                Against("kitty first picture, " + std::string(Case.Name), "smallest-PNG limit",
                        static_cast<double>(KittyPictureBytes(Modes[I].FirstOutput)),
                        static_cast<double>(
                            benchlimits::KittyFirstLimit(Pictures[0], {Case.Cols, Case.Rows})),
                        1.5, true, "");
            }
        }
        for (std::size_t I = FirstSixel; I < FirstKitty; ++I) {
            if (!Has(I)) {
                continue;
            }
            const Scenario &Case = Scenarios[I];
            Against("sixel bytes a key, " + std::string(Case.Name) + Named, "used-registers limit",
                    Average(Sizes(Modes[I].KeyOutput)),
                    Average(benchlimits::SixelLimit(Pictures, {Case.Cols, Case.Rows})), 1.1, true,
                    "");
        }
        for (const std::size_t I : {Cells80, Cells160}) {
            if (!Has(I)) {
                continue;
            }
            const Scenario &Case = Scenarios[I];
            const Minimum Fewest = BrailleMinimum(Modes[I], Case);
            Against("braille bytes a key, " + std::string(Case.Name) + Named,
                    "changed-cells minimum", Average(Sizes(Modes[I].KeyOutput)),
                    Average(Fewest.Bytes), 1.15, Fewest.Same,
                    Fewest.Same ? " (replayed through pyte to the same screens)"
                                : " (NOT the same screens replayed through pyte)");
        }

        std::printf("\nprocessor time a key against a plain writer of the same bytes (medians of "
                    "%d runs each, taking turns; the ratio the median of the pairs')\n",
                    Trials);
        for (std::size_t I = FirstSixel; I < std::size(Scenarios); ++I) {
            if (!Has(I) || I == Cells80) {
                continue;
            }
            const Scenario &Case = Scenarios[I];
            const Paired P = TakeTurns(
                Trials,
                [&](int Trial) {
                    return Trial == 0 ? Modes[I].KeyProcessorMs : ProgramMs(Program, Case, Keys);
                },
                [&](int) { return PlainWriterMs(Modes[I].KeyOutput, Case, Keys); });
            std::printf("  %-30s %6.3f ms, the plain writer %6.3f ms: %.1fx (%.1f to %.1f)\n",
                        Case.Name, P.Ours, P.Against, P.Ratio, P.Lowest, P.Highest);
            if (I == Cells160) {
                Goals.push_back(
                    {"processor a key, " + std::string(Case.Name) + Named, P.Ratio, 0, 2, "x"});
            } else {
                Goals.push_back(
                    {"processor a key, " + std::string(Case.Name) + Named, P.Ratio, 0, 3, "x"});
            }
        }

        std::printf("\nprocessor time a key recording into a GIF (CUBE3D_RECORD) against the same "
                    "run not recording (%d runs each, taking turns)\n",
                    Trials);
        for (const std::size_t I : {FirstKitty, Cells160}) {
            if (!Has(I)) {
                continue;
            }
            Scenario Recorded = Scenarios[I];
            Recorded.Record = true;
            const Paired P = TakeTurns(
                Trials, [&](int) { return ProgramMs(Program, Recorded, Keys); },
                [&](int) { return ProgramMs(Program, Scenarios[I], Keys); });
            std::printf("  %-30s %6.3f ms, not recording %6.3f ms: %.2fx (%.2f to %.2f)\n",
                        Scenarios[I].Name, P.Ours, P.Against, P.Ratio, P.Lowest, P.Highest);
            Goals.push_back(
                {"recording, " + std::string(Scenarios[I].Name) + Named, P.Ratio, 0, 1.2, "x"});
        }
        std::error_code Ignored;
        std::filesystem::remove(RecordingPath(), Ignored);

        if (Set != &Cycling || !Has(KittyScale4)) {
            continue;
        }
        const ModeFigures &Big = Modes[KittyScale4];
        std::printf("\nkitty at scale 4: first picture %.1f ms, peak resident memory %.1f MB then, "
                    "%.1f MB after the keys and the burst\n",
                    Big.FirstMs, Big.FirstPeakMb, Big.PeakMb);
        Goals.push_back({"kitty scale 4, first picture", Big.FirstMs, 0, 20, "ms"});
        Goals.push_back({"kitty scale 4, peak resident memory", Big.PeakMb, 0, 15, "MB"});
    }

    if (Wanted("replay")) {
        MeasureReplay(Program, Goals);
    }
    if (Wanted("start") && !MeasureStarts(Program, PlainCurses, Goals)) {
        return 1;
    }
    PrintGoals(Goals);
    return 0;
}
