// The real program in real terminal emulators that show pixels, on a private Xvfb display:
// xterm as a VT340 (sixel) and kitty (its own graphics protocol), each running the program with
// no setting, photographed and compared pixel for pixel with the picture the image adapter
// records for the same keys.
#include "platform/graph.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/support/x_tools.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace testsupport;

namespace {

const std::string Program = CUBE3D_PROGRAM;

constexpr int W = graph::Width;
constexpr int H = graph::Height;

// The palette colour nearest to a pixel, and whether it is near enough to be that colour: sixel
// registers hold percentages, so a channel may come back one or two off.
std::optional<int> PaletteIndex(std::uint32_t Rgb) {
    int Best = -1;
    int BestDistance = 1 << 30;
    for (int I = 0; I < 16; ++I) {
        int Distance = 0;
        int Worst = 0;
        for (int C = 0; C < 3; ++C) {
            const int Value = static_cast<int>((Rgb >> (16 - 8 * C)) & 0xFF);
            const int D = std::abs(Value - graph::DefaultPalette[I][C]);
            Distance += D;
            Worst = std::max(Worst, D);
        }
        if (Distance < BestDistance && Worst <= 3) {
            Best = I;
            BestDistance = Distance;
        }
    }
    return Best < 0 ? std::nullopt : std::optional<int>(Best);
}

// Where the picture at scale differs from the expected one; empty when it is there exactly.
// The picture is found by its coloured lines (a terminal may keep a border round its cells,
// and cells that do not fill the window), and must be centred in the window give or take the
// part of a cell left over on each side.
std::string Compare(const Image &Shot, const graph::Framebuffer &Picture, int Scale) {
    constexpr int CellSlack = 40;
    // A colour of the cube's that no terminal's border has.
    int Mark = -1;
    for (std::uint8_t Index : Picture) {
        if (Index != 0 && Index != 7 && Index != 15) {
            Mark = Index;
            break;
        }
    }
    if (Mark < 0) {
        return "the expected picture has no coloured line to find it by";
    }
    int ShotLeft = Shot.Width, ShotTop = Shot.Height;
    for (int Y = 0; Y < Shot.Height; ++Y) {
        for (int X = 0; X < Shot.Width; ++X) {
            if (PaletteIndex(Shot.Rgb[static_cast<std::size_t>(Y) * Shot.Width + X]) == Mark) {
                ShotTop = std::min(ShotTop, Y);
                ShotLeft = std::min(ShotLeft, X);
            }
        }
    }
    int WantLeft = W, WantTop = H;
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            if (Picture[static_cast<std::size_t>(Y) * W + X] == Mark) {
                WantTop = std::min(WantTop, Y);
                WantLeft = std::min(WantLeft, X);
            }
        }
    }
    const int Left = ShotLeft - WantLeft * Scale;
    const int Top = ShotTop - WantTop * Scale;
    if (Left < 0 || Top < 0 || Left + W * Scale > Shot.Width || Top + H * Scale > Shot.Height) {
        return "the lit pixels start at (" + std::to_string(ShotLeft) + "," +
               std::to_string(ShotTop) + ") in a window of " + std::to_string(Shot.Width) + "x" +
               std::to_string(Shot.Height);
    }
    const int Right = Shot.Width - Left - W * Scale;
    const int Bottom = Shot.Height - Top - H * Scale;
    if (std::abs(Left - Right) > CellSlack || std::abs(Top - Bottom) > CellSlack) {
        return "the picture is not centred: " + std::to_string(Left) + " pixels left of it, " +
               std::to_string(Right) + " right, " + std::to_string(Top) + " above, " +
               std::to_string(Bottom) + " below";
    }
    for (int Y = 0; Y < H * Scale; ++Y) {
        for (int X = 0; X < W * Scale; ++X) {
            const std::uint32_t Rgb =
                Shot.Rgb[static_cast<std::size_t>(Top + Y) * Shot.Width + Left + X];
            const int Want = Picture[static_cast<std::size_t>(Y / Scale) * W + X / Scale];
            const std::optional<int> Got = PaletteIndex(Rgb);
            if (!Got || *Got != Want) {
                char Text[160];
                std::snprintf(Text, sizeof Text,
                              "with the picture at (%d,%d): pixel (%d,%d) is #%06x, not colour %d",
                              Left, Top, X, Y, Rgb, Want);
                return Text;
            }
        }
    }
    return {};
}

// The number of pixels of a picture's colours other than black, grey and white: the cube's
// lines, which a terminal's text never has.
int CubeColouredPixels(const Image &Shot) {
    int Count = 0;
    for (std::uint32_t Rgb : Shot.Rgb) {
        const std::optional<int> Index = PaletteIndex(Rgb);
        if (Index && *Index != 0 && *Index != 7 && *Index != 8 && *Index != 15) {
            ++Count;
        }
    }
    return Count;
}

struct Terminal {
    std::string Name;
    std::vector<std::string> Command; // the program's command line is appended
    Environment Changes;
};

void PrintTo(const Terminal &T, std::ostream *Os) {
    *Os << T.Name;
}

// 107x38 cells of 6x13 pixels: the picture only just fits above the last row, which a sixel
// picture must keep clear of, lest the screen scroll.
const Terminal Xterm{
    "xterm", {"xterm", "-ti", "vt340", "-geometry", "107x38", "-title", "cube3d-test", "-e"}, {}};

const Terminal Kitty{"kitty",
                     {"kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o",
                      "initial_window_width=900", "-o", "initial_window_height=700", "-o",
                      "cursor_blink_interval=0", "-o", "window_padding_width=0", "-o",
                      "enable_audio_bell=no", "-o", "linux_display_server=x11", "--title",
                      "cube3d-test"},
                     {{"LIBGL_ALWAYS_SOFTWARE", "1"}}};

// The program in a terminal on a display of its own, run by a shell that notes the terminal's
// settings before and after, and then waits so that the screen it left can be photographed.
class InTerminal : public testing::TestWithParam<Terminal> {
  protected:
    void SetUp() override {
        for (const char *Tool : {"xterm", "kitty", "Xvfb", "xdotool", "xwd"}) {
            if (RunCommand({"sh", "-c", std::string("command -v ") + Tool}).empty()) {
                GTEST_SKIP() << Tool << " is not installed";
            }
        }
        Display_.emplace(2000, 1400);
        ASSERT_TRUE(Display_->Ok()) << Display_->Error();
        char Template[] = "/tmp/cube3d-graphics-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Folder_ = Template;
    }

    void TearDown() override {
        Emulator_.reset();
        if (!Folder_.empty()) {
            RunCommand({"rm", "-rf", Folder_});
        }
    }

    std::string File(const std::string &Name) const {
        return Folder_ + "/" + Name;
    }

    // The terminal's pixels asked for by name, for the tests of what is not the asking: a
    // terminal on a machine this busy may answer the questions later than the program waits,
    // which leaves it the cells.
    std::string PixelsByName() const {
        return std::string("CUBE3D_TERMINAL_GRAPHICS=") +
               (GetParam().Name == "kitty" ? "kitty " : "sixel ");
    }

    // The program run by sh, with no job control: Ctrl+C and SIGTERM reach the program alone.
    // With Named, the pixels asked for by name rather than found by asking.
    void Start(bool Named = false) {
        // Ctrl+C goes to the shell too, which must live on to note the settings after.
        StartShell({"sh", "-c",
                    "trap '' INT; stty -g >" + File("before") + "; : >" + File("started") +
                        "; CUBE3D_ADAPTER=terminal " + (Named ? PixelsByName() : "") + "'" +
                        Program + "' </dev/tty & echo $! >" + File("pid") + "; wait $!; echo $? >" +
                        File("code") + "; stty -g >" + File("after") + "; exec sleep 600"});
        ASSERT_TRUE(WaitFor([this] { return !ReadFile(File("pid")).empty(); }));
        Pid_ = std::atoi(ReadFile(File("pid")).c_str());
    }

    void StartShell(const std::vector<std::string> &Shell) {
        std::vector<std::string> Command = GetParam().Command;
        Command.insert(Command.end(), Shell.begin(), Shell.end());
        Emulator_.emplace(Command, GetParam().Changes, Session::Streams{});
        ASSERT_TRUE(WaitFor([this] {
            return (Window_ = FindWindow("cube3d-test")).has_value() || !Emulator_->Running();
        })) << "no terminal window";
        ASSERT_TRUE(Window_) << GetParam().Name << " ended: " << Emulator_->Errors();
        const std::optional<WindowGeometry> Geometry = GeometryOf(*Window_);
        ASSERT_TRUE(Geometry);
        StartSize_ = *Geometry;
        // A shell with job control takes in what was typed before it ran the program.
        ASSERT_TRUE(WaitFor([this] { return access(File("started").c_str(), F_OK) == 0; }));
        const unsigned long Id = std::strtoul(Window_->c_str(), nullptr, 0);
        ASSERT_TRUE(WaitFor([&] {
            RunCommand({"xdotool", "windowfocus", *Window_});
            return std::strtoul(RunCommand({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) ==
                   Id;
        })) << "the terminal did not take the focus";
        // Past the legend.
        PressKeys({"Return"});
    }

    // Waits until the window shows picture at scale; the last difference when it does not.
    std::string Shows(const graph::Framebuffer &Picture, int Scale) {
        std::string Difference = "no screenshot";
        WaitFor(
            [&] {
                const Image Shot = Screenshot(*Window_);
                Difference = Shot.Rgb.empty() ? "no screenshot" : Compare(Shot, Picture, Scale);
                // A picture to look at when this fails.
                if (!Difference.empty() && std::getenv("CUBE3D_TEST_SHOT")) {
                    std::ofstream Out(std::getenv("CUBE3D_TEST_SHOT"));
                    Out << "P6 " << Shot.Width << " " << Shot.Height << " 255\n";
                    for (std::uint32_t P : Shot.Rgb) {
                        Out.put(char(P >> 16)).put(char(P >> 8)).put(char(P));
                    }
                }
                return Difference.empty();
            },
            20s);
        return Difference;
    }

    // Waits for the program to end and checks that the terminal is as it was.
    void ExpectTerminalGivenBack(const std::string &ExpectedCode) {
        ASSERT_TRUE(WaitFor([this] { return !ReadFile(File("after")).empty(); }))
            << "the program did not end";
        EXPECT_EQ(ReadFile(File("code")), ExpectedCode + "\n");
        EXPECT_EQ(ReadFile(File("after")), ReadFile(File("before")));
        int Left = -1;
        EXPECT_TRUE(WaitFor([&] { return (Left = CubeColouredPixels(Screenshot(*Window_))) == 0; }))
            << Left << " pixels of the cube stayed on the screen";
    }

    std::optional<Xvfb> Display_;
    std::optional<Session> Emulator_;
    std::optional<std::string> Window_;
    std::string Folder_;
    pid_t Pid_ = -1;
    WindowGeometry StartSize_;
};

TEST_P(InTerminal, ShowsThePictureExactlyAtEveryStepAndLeavesNoImage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Shows(PictureAfter(""), 1), "");

    // One key at a time, each change sent on its own; then a burst.
    std::string Keys;
    for (const char *Key : {"1", "3", "5", "7", "2", "4", "6", "8", "1", "1"}) {
        PressKeys({Key});
        Keys += Key;
        ASSERT_EQ(Shows(PictureAfter(Keys), 1), "") << "after " << Keys;
    }
    PressKeys({"3", "3", "3", "3", "5", "5", "5", "7", "7"});
    Keys += "333355577";
    ASSERT_EQ(Shows(PictureAfter(Keys), 1), "") << "after " << Keys;

    // Room for the picture twice over: the whole screen again at scale 2, then changes.
    RunCommand({"xdotool", "windowsize", "--sync", *Window_, "1300", "1000"});
    ASSERT_EQ(Shows(PictureAfter(Keys), 2), "") << "at scale 2";
    PressKeys({"1", "1", "4"});
    Keys += "114";
    ASSERT_EQ(Shows(PictureAfter(Keys), 2), "") << "after " << Keys;

    // Too small for the picture in pixels: cells, in the cube's colours; then back, with
    // nothing of the cells left. xterm under Xvfb sometimes goes on showing black where its
    // sixel pictures were, not the cells drawn there, so only kitty's cells are looked for; the
    // way back is checked in both.
    const graph::Framebuffer Picture = PictureAfter(Keys);
    RunCommand({"xdotool", "windowsize", "--sync", *Window_, "500", "400"});
    if (GetParam().Name == "kitty") {
        EXPECT_TRUE(WaitFor([&] {
            const Image Shot = Screenshot(*Window_);
            return Shot.Width < W && CubeColouredPixels(Shot) > 0;
        })) << "no cells in a small window";
    } else {
        ASSERT_TRUE(WaitFor([&] { return Screenshot(*Window_).Width < W; }))
            << "the window did not shrink";
    }
    // With no window manager, xterm busy with the last resize sometimes settles on a size of
    // its own making afterwards (one cell), also between a look at its size and the screenshot
    // after it, so the size is asked for again whenever the window or its screenshot has
    // another, until it shows the picture at the size it started at.
    WaitFor(
        [&] {
            const auto AskAgain = [&] {
                RunCommand({"xdotool", "windowsize", *Window_, std::to_string(StartSize_.Width),
                            std::to_string(StartSize_.Height)});
                return false;
            };
            const std::optional<WindowGeometry> Now = GeometryOf(*Window_);
            if (!Now || Now->Width != StartSize_.Width || Now->Height != StartSize_.Height) {
                return AskAgain();
            }
            const Image Shot = Screenshot(*Window_);
            if (Shot.Width != StartSize_.Width || Shot.Height != StartSize_.Height) {
                return AskAgain();
            }
            return !Shot.Rgb.empty() && Compare(Shot, Picture, 1).empty();
        },
        30s);
    ASSERT_EQ(Shows(Picture, 1), "") << "back at the size it started at";

    PressKeys({"Escape"});
    ExpectTerminalGivenBack("0");
}

TEST_P(InTerminal, EndedBySigtermGivesTheTerminalBack) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_EQ(Shows(PictureAfter(""), 1), "");
    ::kill(Pid_, SIGTERM);
    ExpectTerminalGivenBack(std::to_string(128 + SIGTERM));
}

TEST_P(InTerminal, CtrlCGivesTheTerminalBack) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_EQ(Shows(PictureAfter(""), 1), "");
    PressKeys({"ctrl+c"});
    ExpectTerminalGivenBack(std::to_string(128 + SIGINT));
}

// Ctrl+Z as at a shell with job control, and fg after a look at the terminal while stopped.
TEST_P(InTerminal, CtrlZGivesTheTerminalBackUntilFg) {
    ASSERT_NO_FATAL_FAILURE(StartShell(
        {"bash", "--norc", "--noprofile", "-i", "-c",
         "stty -g >" + File("before") + "; : >" + File("started") + "; CUBE3D_ADAPTER=terminal " +
             PixelsByName() + "'" + Program + "'; stty -g >" + File("stopped") + "; until [ -e " +
             File("go") + " ]; do sleep 0.05; done; fg; echo $? >" + File("code") + "; stty -g >" +
             File("after") + "; exec sleep 600"}));
    PressKeys({"1", "1"});
    ASSERT_EQ(Shows(PictureAfter("11"), 1), "");
    PressKeys({"ctrl+z"});
    ASSERT_TRUE(WaitFor([this] { return !ReadFile(File("stopped")).empty(); }))
        << "the program did not stop";
    EXPECT_EQ(ReadFile(File("stopped")), ReadFile(File("before")));
    int Left = -1;
    EXPECT_TRUE(WaitFor([&] { return (Left = CubeColouredPixels(Screenshot(*Window_))) == 0; }))
        << Left << " pixels of the cube stayed on the screen while it was stopped";

    std::ofstream(File("go")).put('\n');
    EXPECT_EQ(Shows(PictureAfter("11"), 1), "") << "after fg";
    PressKeys({"3"});
    EXPECT_EQ(Shows(PictureAfter("113"), 1), "") << "after fg";
    PressKeys({"Escape"});
    ExpectTerminalGivenBack("0");
}

INSTANTIATE_TEST_SUITE_P(Terminals, InTerminal, testing::Values(Xterm, Kitty),
                         testsupport::CaseName());

// tmux passes neither protocol through and says so in its own attributes, though it reports a
// pixel size: the program inside it draws cells, even in a terminal that shows sixel.
TEST(InTmuxInXterm, TheCubeIsCells) {
    Xvfb Display(1600, 1200);
    ASSERT_TRUE(Display.Ok()) << Display.Error();
    char Folder[] = "/tmp/cube3d-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(Folder), nullptr);
    const std::string Socket = std::string(Folder) + "/socket";
    const auto Tmux = [&](std::vector<std::string> Args) {
        Args.insert(Args.begin(), {"tmux", "-u", "-S", Socket});
        return RunCommand(Args);
    };
    Session Emulator({"xterm", "-ti", "vt340", "-geometry", "120x40", "-e", "tmux", "-u", "-S",
                      Socket, "-f", "/dev/null", "new-session",
                      "CUBE3D_ADAPTER=terminal '" + Program + "'; exec sleep 600"},
                     {{"LC_ALL", "C.UTF-8"}}, Session::Streams{});
    EXPECT_TRUE(WaitFor([&] {
        return Tmux({"capture-pane", "-p"}).find("OZ") != std::string::npos;
    })) << "no legend";
    Tmux({"send-keys", "Enter"});
    // A braille cell: U+2800 to U+28FF.
    std::string Screen;
    EXPECT_TRUE(WaitFor([&] {
        Screen = Tmux({"capture-pane", "-p"});
        return Screen.find("\xe2\xa0") != std::string::npos ||
               Screen.find("\xe2\xa1") != std::string::npos ||
               Screen.find("\xe2\xa2") != std::string::npos ||
               Screen.find("\xe2\xa3") != std::string::npos;
    })) << Screen;
    Tmux({"send-keys", "Escape"});
    Tmux({"kill-server"});
    RunCommand({"rm", "-rf", Folder});
}

} // namespace
