// The real program in a real terminal: each test starts a private tmux server, runs cube3d in
// one of its panes, types keys into it and reads the screen back cell by cell.
#include "app/cube3d.h"
#include "platform/drivers/terminal/cells.h"
#include "platform/drivers/terminal/colours.h"
#include "platform/graph.h"
#include "scene/cube.h"
#include "tests/support/fake_driver.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using terminal::ColourDepth;
using terminal::Glyphs;

const std::string Program = CUBE3D_PROGRAM;

// Runs a command and returns what it wrote on standard output.
std::string Output(const std::vector<std::string> &args, int *status = nullptr) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int st = 0;
    waitpid(child, &st, 0);
    if (status != nullptr) {
        *status = st;
    }
    return text;
}

std::string ReadText(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(30ms);
    }
    return done();
}

void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The screen the terminal should show for a picture: one text line a row, trailing blanks
// dropped as tmux drops them.
std::string Screen(const graph::Framebuffer &pixels, int cols, int rows, Glyphs glyphs) {
    const terminal::CellGrid grid =
        terminal::ToCells(pixels.data(), graph::Width, graph::Height,
                          terminal::FitPicture(graph::Width, graph::Height, cols, rows, glyphs));
    std::string out;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int col = 0; col < cols; ++col) {
            AppendUtf8(line, terminal::Glyph(grid.At(col, row), glyphs));
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// The picture the program shows after these command keys, worked out here with the program's
// own code.
graph::Framebuffer PictureAfter(const std::string &keys) {
    fake::OpenGraph();
    PlaceCube();
    DrawCube();
    for (char k : keys) {
        DispatchCommand(k);
    }
    const graph::Framebuffer pixels = graph::Pixels();
    CloseGraph();
    return pixels;
}

using testsupport::Legend;

// One pane running the program under a small job-control shell script that notes the
// terminal's settings before and after, and the exit status.
struct Pane {
    std::string name;
    fs::path dir;
};

class Terminal : public ::testing::Test {
  protected:
    void TearDown() override {
        Tmux({"kill-server"});
    }

    std::string Tmux(std::vector<std::string> args, int *status = nullptr) {
        args.insert(args.begin(), {"env", "LC_ALL=C.UTF-8", "tmux", "-u", "-f", "/dev/null", "-S",
                                   (folder_.Path() / "socket").string()});
        return Output(args, status);
    }

    // Starts the program in a new pane of cols x rows. It waits for one Enter before it starts
    // so that the test can watch its output from the first byte.
    Pane Start(const std::string &name, int cols, int rows,
               const std::vector<std::string> &environment = {}) {
        Pane pane{name, folder_.Path() / name};
        fs::create_directories(pane.dir);
        const fs::path script = pane.dir / "run.sh";
        // A shell killed itself on the Ctrl+C that killed its job, without the trap.
        std::ofstream(script) << "set -m\n"
                                 "trap true INT\n"
                                 "cd \"$1\"\n"
                                 "read go\n"
                                 "stty -g > before\n"
                                 "\"$2\"\n"
                                 "s=$?\n"
                                 // 148: stopped by Ctrl+Z; the test's Enter stands for fg.
                                 "while [ $s = 148 ]; do\n"
                                 "  stty -g > s && mv s stopped\n"
                                 "  read go\n"
                                 "  rm stopped\n"
                                 "  fg\n"
                                 "  s=$?\n"
                                 "done\n"
                                 "stty -g > after\n"
                                 "echo $s > s && mv s status\n"
                                 "exec sleep 1000\n";
        std::vector<std::string> command = {
            "new-session",        "-d",  "-s", name,      "-x", std::to_string(cols), "-y",
            std::to_string(rows), "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
        for (const std::string &setting : environment) {
            command.push_back(setting);
        }
        for (const char *part : {"bash", "--norc", "--noprofile"}) {
            command.push_back(part);
        }
        command.push_back(script.string());
        command.push_back(pane.dir.string());
        command.push_back(Program);
        int status = 0;
        Tmux(command, &status);
        EXPECT_EQ(status, 0) << "tmux could not start";
        Tmux({"pipe-pane", "-O", "-t", name, "cat > '" + (pane.dir / "output").string() + "'"});
        Keys(pane, "\r");
        // An Enter typed before the legend is out would be echoed in the middle of it.
        EXPECT_TRUE(WaitFor([&] { return Capture(pane).rfind(Legend, 0) == 0; }))
            << "no legend in " << name;
        return pane;
    }

    void Keys(const Pane &pane, const std::string &bytes) {
        std::vector<std::string> command = {"send-keys", "-t", pane.name, "-H"};
        char hex[3];
        for (unsigned char byte : bytes) {
            std::snprintf(hex, sizeof hex, "%02x", byte);
            command.push_back(hex);
        }
        Tmux(command);
    }

    std::string Capture(const Pane &pane, bool styled = false) {
        std::vector<std::string> command = {"capture-pane", "-p", "-t", pane.name};
        if (styled) {
            command.push_back("-e");
        }
        return Tmux(command);
    }

    std::string Format(const Pane &pane, const std::string &format) {
        std::string text = Tmux({"display-message", "-p", "-t", pane.name, format});
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    bool OnAlternateScreen(const Pane &pane) {
        return Format(pane, "#{alternate_on}") == "1";
    }

    // Waits until the pane shows exactly this screen; false, with the difference reported,
    // when it never does.
    bool Shows(const Pane &pane, const std::string &screen) {
        if (WaitFor([&] { return OnAlternateScreen(pane) && Capture(pane) == screen; })) {
            return true;
        }
        ADD_FAILURE() << "the pane shows\n" << Capture(pane) << "instead of\n" << screen;
        return false;
    }

    // Waits for the program to end; its exit status as the shell tells it (128 + signal).
    std::string Status(const Pane &pane) {
        WaitFor([&] { return fs::exists(pane.dir / "status"); });
        std::string status = ReadText(pane.dir / "status");
        while (!status.empty() && status.back() == '\n') {
            status.pop_back();
        }
        return status;
    }

    // The program's process: the child of the shell in the pane.
    pid_t ProgramPid(const Pane &pane) {
        const std::string shell = Format(pane, "#{pane_pid}");
        std::string children = ReadText("/proc/" + shell + "/task/" + shell + "/children");
        return static_cast<pid_t>(std::atoi(children.c_str()));
    }

    // After the program has ended or stopped: the terminal is as it was before.
    void ExpectTerminalGivenBack(const Pane &pane, const char *settings_file) {
        EXPECT_EQ(ReadText(pane.dir / settings_file), ReadText(pane.dir / "before"))
            << "stty -g differs";
        EXPECT_EQ(Format(pane, "#{alternate_on}"), "0");
        EXPECT_EQ(Format(pane, "#{cursor_flag}"), "1");
        EXPECT_EQ(Capture(pane).substr(0, Legend.size()), Legend);
    }

    testsupport::TempFolder folder_;
};

const std::string StartScreen = Screen(testsupport::StartPicture(), 80, 24, Glyphs::Braille);

TEST_F(Terminal, ShowsTheLegendThenTheCubeAndGivesTheTerminalBackOnEsc) {
    // No setting: with no display the terminal is the adapter found.
    const Pane pane = Start("plain", 80, 24, {"LC_ALL=C.UTF-8", "TERM=xterm-256color"});
    // The text screen is cleared, then the legend written in the locale's UTF-8.
    const std::string legend = "\033[H\033[2J"
                               "1-2 Вращение по оси OZ\r\n3-4 Вращение по оси OY\r\n"
                               "5-6 Вращение по оси OX\r\n7-8 Приблизить | Отдалить объект\r\n";
    const auto written = [&] {
        const std::string output = ReadText(pane.dir / "output");
        // What comes before is the echo of the Enter that started the program.
        const std::size_t start = output.find('\033');
        return start == std::string::npos ? std::string() : output.substr(start);
    };
    ASSERT_TRUE(WaitFor([&] { return written().size() >= legend.size(); }));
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
    const std::vector<std::string> env = {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8",
                                          "TERM=xterm-256color"};
    struct Case {
        const char *name;
        std::string before; // keys that must leave the start picture as it is
        std::string command;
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
        panes.push_back(Start(c.name, 80, 24, env));
    }
    for (std::size_t i = 0; i < panes.size(); ++i) {
        Keys(panes[i], "\r");
    }
    for (std::size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(Shows(panes[i], StartScreen));
        if (!cases[i].before.empty()) {
            Keys(panes[i], cases[i].before);
            // Give the keys time to arrive; the picture must stay the start picture.
            std::this_thread::sleep_for(300ms);
            EXPECT_TRUE(Shows(panes[i], StartScreen));
        }
        Keys(panes[i], cases[i].command);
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
    const Pane pane = Start("burst", 80, 24,
                            {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8", "TERM=xterm-256color"});
    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    // Pasted: the terminal gets the whole burst at once.
    const fs::path file = pane.dir / "burst";
    std::ofstream(file) << burst;
    Tmux({"load-buffer", "-b", "burst", file.string()});
    Tmux({"paste-buffer", "-d", "-b", "burst", "-t", pane.name});
    EXPECT_TRUE(Shows(pane, Screen(PictureAfter(burst), 80, 24, Glyphs::Braille)));
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
}

// The image adapter's pictures for these keys, typed after Enter and followed by Esc.
std::vector<graph::Framebuffer> ImageFrames(const std::string &keys) {
    testsupport::TempFolder frames;
    const auto run = testsupport::RunProgram(
        Program, "\n" + keys + "\033",
        {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", frames.Path().string()}});
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
    return testsupport::PngFrames(frames.Path());
}

std::vector<graph::Framebuffer> Pictures(const testsupport::Gif &gif) {
    std::vector<graph::Framebuffer> pictures;
    for (const auto &frame : gif.Frames) {
        pictures.push_back(frame.Pixels);
    }
    return pictures;
}

TEST_F(Terminal, RecordsEveryPictureForAsLongAsItWasShown) {
    const std::vector<std::string> env = {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8",
                                          "TERM=xterm-256color", "CUBE3D_RECORD=run.gif"};
    const Pane pane = Start("record", 80, 24, env);
    using Clock = std::chrono::steady_clock;
    const auto enter = Clock::now();
    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    const auto first_seen = Clock::now();
    std::string typed;
    for (const char *key : {"1", "3", "5"}) {
        Keys(pane, key);
        typed += key;
        ASSERT_TRUE(Shows(pane, Screen(PictureAfter(typed), 80, 24, Glyphs::Braille)));
    }
    const auto esc = Clock::now();
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
    const auto ended = Clock::now();

    const testsupport::Gif gif = testsupport::ReadGif(pane.dir / "run.gif");
    ASSERT_EQ(gif.Error, "");
    EXPECT_EQ(Pictures(gif), ImageFrames(typed));
    // The first picture was shown before the test saw it, the last stayed until after Esc was
    // sent; the whole run lies within Enter and the end.
    int total = 0;
    for (const auto &frame : gif.Frames) {
        EXPECT_GT(frame.Delay, 0);
        total += frame.Delay;
    }
    const auto hundredths = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 10.0;
    };
    EXPECT_GE(total, hundredths(esc - first_seen) - 2);
    EXPECT_LE(total, hundredths(ended - enter) + 2);
}

TEST_F(Terminal, ARunEndedByASignalLeavesAGifOfWhatWasShown) {
    const struct {
        const char *name;
        int signal;      // sent to the program, or
        const char *key; // typed on the terminal
        const char *status;
    } cases[] = {
        {"recordterm", SIGTERM, nullptr, "143"},
        {"recordhup", SIGHUP, nullptr, "129"},
        {"recordctrlc", 0, "\003", "130"},
    };
    std::vector<Pane> panes;
    for (const auto &c : cases) {
        panes.push_back(Start(c.name, 80, 24,
                              {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8", "TERM=xterm-256color",
                               "CUBE3D_RECORD=run.gif"}));
    }
    auto expected = ImageFrames("7");
    // Not the black picture of Esc: the run never gets there.
    expected.pop_back();
    for (std::size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Pane &pane = panes[i];
        Keys(pane, "\r");
        ASSERT_TRUE(Shows(pane, StartScreen));
        Keys(pane, "7");
        ASSERT_TRUE(Shows(pane, Screen(PictureAfter("7"), 80, 24, Glyphs::Braille)));
        if (cases[i].key != nullptr) {
            Keys(pane, cases[i].key);
        } else {
            kill(ProgramPid(pane), cases[i].signal);
        }
        EXPECT_EQ(Status(pane), cases[i].status);
        const testsupport::Gif gif = testsupport::ReadGif(pane.dir / "run.gif");
        ASSERT_EQ(gif.Error, "");
        EXPECT_EQ(Pictures(gif), expected);
        // The last picture too was given its time on the screen.
        for (const auto &frame : gif.Frames) {
            EXPECT_GT(frame.Delay, 0);
        }
    }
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
        panes.push_back(Start(
            c.name, 80, 24, {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8", "TERM=xterm-256color"}));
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
    const Pane pane =
        Start("stop", 80, 24, {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8", "TERM=xterm-256color"});
    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    Keys(pane, "1");
    const std::string after_one = Screen(PictureAfter("1"), 80, 24, Glyphs::Braille);
    ASSERT_TRUE(Shows(pane, after_one));

    Keys(pane, "\032");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(pane.dir / "stopped"); }));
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
    const Pane pane = Start("resize", 80, 24,
                            {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8", "TERM=xterm-256color"});
    Keys(pane, "\r");
    ASSERT_TRUE(Shows(pane, StartScreen));
    // Larger, then far too small for a useful picture, then back.
    const std::pair<int, int> sizes[] = {{100, 40}, {12, 4}, {80, 24}};
    for (const auto &[cols, rows] : sizes) {
        SCOPED_TRACE(testing::Message() << cols << "x" << rows);
        Tmux({"resize-window", "-t", pane.name, "-x", std::to_string(cols), "-y",
              std::to_string(rows)});
        EXPECT_TRUE(Shows(pane, Screen(testsupport::StartPicture(), cols, rows, Glyphs::Braille)));
    }
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
}

TEST_F(Terminal, PlainAsciiWhereTheLocaleCannotShowBraille) {
    const Pane pane =
        Start("ascii", 80, 24, {"CUBE3D_ADAPTER=terminal", "LC_ALL=C", "TERM=xterm-256color"});
    Keys(pane, "\r");
    EXPECT_TRUE(Shows(pane, Screen(testsupport::StartPicture(), 80, 24, Glyphs::Ascii)));
    Keys(pane, "1");
    EXPECT_TRUE(Shows(pane, Screen(PictureAfter("1"), 80, 24, Glyphs::Ascii)));
    Keys(pane, "\033");
    EXPECT_EQ(Status(pane), "0");
}

// One cell as tmux reports it: its character and the colour it is drawn in.
struct Styled {
    std::string text;
    std::string colour; // "idx N", "rgb R G B", "ansi N", or "" for the default
    bool bold = false;
    std::string background; // the same for the background
};

std::vector<std::vector<Styled>> ParseStyled(const std::string &capture) {
    std::vector<std::vector<Styled>> rows(1);
    std::string colour;
    std::string background;
    bool bold = false;
    for (std::size_t i = 0; i < capture.size();) {
        const unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            const std::size_t end = capture.find('m', i);
            std::vector<int> p;
            std::stringstream params(capture.substr(i + 2, end - i - 2));
            for (std::string item; std::getline(params, item, ';');) {
                p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
            }
            if (p.empty()) {
                p.push_back(0);
            }
            for (std::size_t k = 0; k < p.size(); ++k) {
                const int v = p[k];
                if (v == 0) {
                    colour.clear();
                    background.clear();
                    bold = false;
                } else if (v == 1) {
                    bold = true;
                } else if (v == 22) {
                    bold = false;
                } else if (v >= 30 && v <= 37) {
                    colour = "ansi " + std::to_string(v - 30);
                } else if (v >= 90 && v <= 97) {
                    colour = "ansi " + std::to_string(v - 90 + 8);
                } else if (v == 39) {
                    colour.clear();
                } else if (v >= 40 && v <= 47) {
                    background = "ansi " + std::to_string(v - 40);
                } else if (v >= 100 && v <= 107) {
                    background = "ansi " + std::to_string(v - 100 + 8);
                } else if (v == 49) {
                    background.clear();
                } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
                    std::string value;
                    if (p[k + 1] == 5 && k + 2 < p.size()) {
                        value = "idx " + std::to_string(p[k + 2]);
                        k += 2;
                    } else if (p[k + 1] == 2 && k + 4 < p.size()) {
                        value = "rgb " + std::to_string(p[k + 2]) + " " + std::to_string(p[k + 3]) +
                                " " + std::to_string(p[k + 4]);
                        k += 4;
                    }
                    (v == 38 ? colour : background) = value;
                }
            }
            i = end + 1;
        } else {
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            rows.back().push_back({capture.substr(i, len), colour, bold, background});
            i += len;
        }
    }
    return rows;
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
                  {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8", std::string("TERM=") + c.term}));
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
                background = cells[0].background;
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
                    EXPECT_EQ(rows[row][col].background, background)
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
                EXPECT_EQ(got.colour, expected) << "cell " << col << "," << row;
                EXPECT_EQ(got.bold, want.bold) << "cell " << col << "," << row;
                ++checked;
            }
        }
        EXPECT_GE(checked, 30);
        // Blanks left where the edges were are on the same black.
        Keys(panes[i], "1357");
        ASSERT_TRUE(Shows(panes[i], Screen(PictureAfter("1357"), 80, 24, Glyphs::Braille)));
        for (const auto &cells : ParseStyled(Capture(panes[i], true))) {
            for (const Styled &cell : cells) {
                EXPECT_EQ(cell.background, background);
            }
        }
        Keys(panes[i], "\033");
        EXPECT_EQ(Status(panes[i]), "0");
    }
}

TEST_F(Terminal, DoesNotOpenOnATerminalThatCannotPlaceTheCursor) {
    const Pane pane =
        Start("dumb", 80, 24, {"CUBE3D_ADAPTER=terminal", "LC_ALL=C.UTF-8", "TERM=dumb"});
    Keys(pane, "\r");
    EXPECT_EQ(Status(pane), "1");
    EXPECT_NE(Capture(pane).find("BGI Error: Graphics not initialized (use InitGraph)"),
              std::string::npos);
    ExpectTerminalGivenBack(pane, "after");
}

TEST(TerminalAdapter, DoesNotOpenWhenStandardOutputIsNotATerminal) {
    const testsupport::Run run =
        testsupport::RunProgram(Program, "\n", {{"CUBE3D_ADAPTER", "terminal"}});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Stdout.find("BGI Error: Graphics not initialized (use InitGraph)\n"),
              std::string::npos);
    EXPECT_NE(run.Stderr.find("not a terminal"), std::string::npos) << run.Stderr;
}

} // namespace
