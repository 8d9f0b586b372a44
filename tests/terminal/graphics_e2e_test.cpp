// The real program in real terminal emulators that show pixels, on a private Xvfb display:
// xterm as a VT340 (sixel) and kitty (its own graphics protocol), each running the program with
// no setting, photographed and compared pixel for pixel with the picture the image adapter
// records for the same keys.
#include "platform/graph.h"
#include "tests/window/expected.h"
#include "tests/window/x11_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

using namespace x11test;

namespace {

const std::string Program = CUBE3D_PROGRAM;

constexpr int W = graph::Width;
constexpr int H = graph::Height;

std::string ReadAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The palette colour nearest to a pixel, and whether it is near enough to be that colour: sixel
// registers hold percentages, so a channel may come back one or two off.
std::optional<int> PaletteIndex(std::uint32_t rgb) {
    int best = -1;
    int best_distance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        int distance = 0;
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int value = static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF);
            const int d = std::abs(value - DefaultPalette[i][c]);
            distance += d;
            worst = std::max(worst, d);
        }
        if (distance < best_distance && worst <= 3) {
            best = i;
            best_distance = distance;
        }
    }
    return best < 0 ? std::nullopt : std::optional<int>(best);
}

// Where the picture at scale differs from the expected one; empty when it is there exactly.
// The picture is found by its coloured lines (a terminal may keep a border round its cells,
// and cells that do not fill the window), and must be centred in the window give or take the
// part of a cell left over on each side.
std::string Compare(const Image &shot, const graph::Framebuffer &picture, int scale) {
    constexpr int CellSlack = 40;
    // A colour of the cube's that no terminal's border has.
    int mark = -1;
    for (std::uint8_t index : picture) {
        if (index != 0 && index != 7 && index != 15) {
            mark = index;
            break;
        }
    }
    if (mark < 0) {
        return "the expected picture has no coloured line to find it by";
    }
    int shot_left = shot.width, shot_top = shot.height;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (PaletteIndex(shot.rgb[static_cast<std::size_t>(y) * shot.width + x]) == mark) {
                shot_top = std::min(shot_top, y);
                shot_left = std::min(shot_left, x);
            }
        }
    }
    int want_left = W, want_top = H;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (picture[static_cast<std::size_t>(y) * W + x] == mark) {
                want_top = std::min(want_top, y);
                want_left = std::min(want_left, x);
            }
        }
    }
    const int left = shot_left - want_left * scale;
    const int top = shot_top - want_top * scale;
    if (left < 0 || top < 0 || left + W * scale > shot.width || top + H * scale > shot.height) {
        return "the lit pixels start at (" + std::to_string(shot_left) + "," +
               std::to_string(shot_top) + ") in a window of " + std::to_string(shot.width) + "x" +
               std::to_string(shot.height);
    }
    const int right = shot.width - left - W * scale;
    const int bottom = shot.height - top - H * scale;
    if (std::abs(left - right) > CellSlack || std::abs(top - bottom) > CellSlack) {
        return "the picture is not centred: " + std::to_string(left) + " pixels left of it, " +
               std::to_string(right) + " right, " + std::to_string(top) + " above, " +
               std::to_string(bottom) + " below";
    }
    for (int y = 0; y < H * scale; ++y) {
        for (int x = 0; x < W * scale; ++x) {
            const std::uint32_t rgb =
                shot.rgb[static_cast<std::size_t>(top + y) * shot.width + left + x];
            const int want = picture[static_cast<std::size_t>(y / scale) * W + x / scale];
            const std::optional<int> got = PaletteIndex(rgb);
            if (!got || *got != want) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "with the picture at (%d,%d): pixel (%d,%d) is #%06x, not colour %d",
                              left, top, x, y, rgb, want);
                return text;
            }
        }
    }
    return {};
}

// The number of pixels of a picture's colours other than black, grey and white: the cube's
// lines, which a terminal's text never has.
int CubeColouredPixels(const Image &shot) {
    int count = 0;
    for (std::uint32_t rgb : shot.rgb) {
        const std::optional<int> index = PaletteIndex(rgb);
        if (index && *index != 0 && *index != 7 && *index != 8 && *index != 15) {
            ++count;
        }
    }
    return count;
}

struct Terminal {
    std::string name;
    std::vector<std::string> command; // the program's command line is appended
    std::vector<std::string> env;
};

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
                     {"LIBGL_ALWAYS_SOFTWARE=1"}};

// The program in a terminal on a display of its own, run by a shell that notes the terminal's
// settings before and after, and then waits so that the screen it left can be photographed.
class InTerminal : public testing::TestWithParam<Terminal> {
  protected:
    void SetUp() override {
        for (const char *tool : {"xterm", "kitty", "Xvfb", "xdotool", "xwd"}) {
            if (run({"sh", "-c", std::string("command -v ") + tool}).empty()) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        xvfb_.emplace(2000, 1400);
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        char folder[] = "/tmp/cube3d-graphics-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }

    void TearDown() override {
        terminal_.reset();
        if (!folder_.empty()) {
            run({"rm", "-rf", folder_});
        }
    }

    std::string File(const std::string &name) const {
        return folder_ + "/" + name;
    }

    // The program run by sh, with no job control: Ctrl+C and SIGTERM reach the program alone.
    void Start() {
        // Ctrl+C goes to the shell too, which must live on to note the settings after.
        StartShell({"sh", "-c",
                    "trap '' INT; stty -g >" + File("before") + "; : >" + File("started") +
                        "; CUBE3D_ADAPTER=terminal '" + Program + "' </dev/tty & echo $! >" +
                        File("pid") + "; wait $!; echo $? >" + File("code") + "; stty -g >" +
                        File("after") + "; exec sleep 600"});
        ASSERT_TRUE(waitUntil([this] { return !ReadAll(File("pid")).empty(); }));
        pid_ = std::atoi(ReadAll(File("pid")).c_str());
    }

    void StartShell(const std::vector<std::string> &shell) {
        std::vector<std::string> command = GetParam().command;
        command.insert(command.end(), shell.begin(), shell.end());
        terminal_.emplace(command, GetParam().env);
        ASSERT_TRUE(waitUntil([this] {
            return (window_ = findWindow("cube3d-test")).has_value() || !terminal_->running();
        })) << "no terminal window";
        ASSERT_TRUE(window_) << GetParam().name << " ended: " << terminal_->errors();
        const std::optional<Geometry> geometry = windowGeometry(*window_);
        ASSERT_TRUE(geometry);
        start_size_ = *geometry;
        // A shell with job control takes in what was typed before it ran the program.
        ASSERT_TRUE(waitUntil([this] { return access(File("started").c_str(), F_OK) == 0; }));
        const unsigned long id = std::strtoul(window_->c_str(), nullptr, 0);
        ASSERT_TRUE(waitUntil([&] {
            run({"xdotool", "windowfocus", *window_});
            return std::strtoul(run({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) == id;
        })) << "the terminal did not take the focus";
        // Past the legend.
        pressKeys({"Return"});
    }

    // Waits until the window shows picture at scale; the last difference when it does not.
    std::string Shows(const graph::Framebuffer &picture, int scale) {
        std::string difference = "no screenshot";
        waitUntil(
            [&] {
                const Image shot = screenshot(*window_);
                difference = shot.rgb.empty() ? "no screenshot" : Compare(shot, picture, scale);
                // A picture to look at when this fails.
                if (!difference.empty() && std::getenv("CUBE3D_TEST_SHOT")) {
                    std::ofstream out(std::getenv("CUBE3D_TEST_SHOT"));
                    out << "P6 " << shot.width << " " << shot.height << " 255\n";
                    for (std::uint32_t p : shot.rgb) {
                        out.put(char(p >> 16)).put(char(p >> 8)).put(char(p));
                    }
                }
                return difference.empty();
            },
            20s);
        return difference;
    }

    // Waits for the program to end and checks that the terminal is as it was.
    void ExpectTerminalGivenBack(const std::string &expected_code) {
        ASSERT_TRUE(waitUntil([this] { return !ReadAll(File("after")).empty(); }))
            << "the program did not end";
        EXPECT_EQ(ReadAll(File("code")), expected_code + "\n");
        EXPECT_EQ(ReadAll(File("after")), ReadAll(File("before")));
        int left = -1;
        EXPECT_TRUE(waitUntil([&] {
            return (left = CubeColouredPixels(screenshot(*window_))) == 0;
        })) << left
            << " pixels of the cube stayed on the screen";
    }

    std::optional<Xvfb> xvfb_;
    std::optional<Process> terminal_;
    std::optional<std::string> window_;
    std::string folder_;
    pid_t pid_ = -1;
    Geometry start_size_;
};

TEST_P(InTerminal, ShowsThePictureExactlyAtEveryStepAndLeavesNoImage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Shows(pictureAfter(Program, ""), 1), "");

    // One key at a time, each change sent on its own; then a burst.
    std::string keys;
    for (const char *key : {"1", "3", "5", "7", "2", "4", "6", "8", "1", "1"}) {
        pressKeys({key});
        keys += key;
        ASSERT_EQ(Shows(pictureAfter(Program, keys), 1), "") << "after " << keys;
    }
    pressKeys({"3", "3", "3", "3", "5", "5", "5", "7", "7"});
    keys += "333355577";
    ASSERT_EQ(Shows(pictureAfter(Program, keys), 1), "") << "after " << keys;

    // Room for the picture twice over: the whole screen again at scale 2, then changes.
    run({"xdotool", "windowsize", "--sync", *window_, "1300", "1000"});
    ASSERT_EQ(Shows(pictureAfter(Program, keys), 2), "") << "at scale 2";
    pressKeys({"1", "1", "4"});
    keys += "114";
    ASSERT_EQ(Shows(pictureAfter(Program, keys), 2), "") << "after " << keys;

    // Too small for the picture in pixels: cells, in the cube's colours; then back, with
    // nothing of the cells left. xterm under Xvfb sometimes goes on showing black where its
    // sixel pictures were, not the cells drawn there, so only kitty's cells are looked for; the
    // way back is checked in both.
    const graph::Framebuffer picture = pictureAfter(Program, keys);
    run({"xdotool", "windowsize", "--sync", *window_, "500", "400"});
    if (GetParam().name == "kitty") {
        EXPECT_TRUE(waitUntil([&] {
            const Image shot = screenshot(*window_);
            return shot.width < W && CubeColouredPixels(shot) > 0;
        })) << "no cells in a small window";
    }
    run({"xdotool", "windowsize", "--sync", *window_, std::to_string(start_size_.width),
         std::to_string(start_size_.height)});
    ASSERT_EQ(Shows(picture, 1), "") << "back at the size it started at";

    pressKeys({"Escape"});
    ExpectTerminalGivenBack("0");
}

TEST_P(InTerminal, EndedBySigtermGivesTheTerminalBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Shows(pictureAfter(Program, ""), 1), "");
    ::kill(pid_, SIGTERM);
    ExpectTerminalGivenBack(std::to_string(128 + SIGTERM));
}

TEST_P(InTerminal, CtrlCGivesTheTerminalBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Shows(pictureAfter(Program, ""), 1), "");
    pressKeys({"ctrl+c"});
    ExpectTerminalGivenBack(std::to_string(128 + SIGINT));
}

// Ctrl+Z as at a shell with job control, and fg after a look at the terminal while stopped.
TEST_P(InTerminal, CtrlZGivesTheTerminalBackUntilFg) {
    ASSERT_NO_FATAL_FAILURE(
        StartShell({"bash", "--norc", "--noprofile", "-i", "-c",
                    "stty -g >" + File("before") + "; : >" + File("started") +
                        "; CUBE3D_ADAPTER=terminal '" + Program + "'; stty -g >" + File("stopped") +
                        "; until [ -e " + File("go") + " ]; do sleep 0.05; done; fg; echo $? >" +
                        File("code") + "; stty -g >" + File("after") + "; exec sleep 600"}));
    pressKeys({"1", "1"});
    ASSERT_EQ(Shows(pictureAfter(Program, "11"), 1), "");
    pressKeys({"ctrl+z"});
    ASSERT_TRUE(waitUntil([this] { return !ReadAll(File("stopped")).empty(); }))
        << "the program did not stop";
    EXPECT_EQ(ReadAll(File("stopped")), ReadAll(File("before")));
    int left = -1;
    EXPECT_TRUE(waitUntil([&] { return (left = CubeColouredPixels(screenshot(*window_))) == 0; }))
        << left << " pixels of the cube stayed on the screen while it was stopped";

    std::ofstream(File("go")).put('\n');
    EXPECT_EQ(Shows(pictureAfter(Program, "11"), 1), "") << "after fg";
    pressKeys({"3"});
    EXPECT_EQ(Shows(pictureAfter(Program, "113"), 1), "") << "after fg";
    pressKeys({"Escape"});
    ExpectTerminalGivenBack("0");
}

INSTANTIATE_TEST_SUITE_P(Terminals, InTerminal, testing::Values(Xterm, Kitty),
                         [](const testing::TestParamInfo<Terminal> &info) {
                             return info.param.name;
                         });

// tmux passes neither protocol through and says so in its own attributes, though it reports a
// pixel size: the program inside it draws cells, even in a terminal that shows sixel.
TEST(InTmuxInXterm, TheCubeIsCells) {
    Xvfb xvfb(1600, 1200);
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    char folder[] = "/tmp/cube3d-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socket = std::string(folder) + "/socket";
    const auto tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-u", "-S", socket});
        return run(args);
    };
    Process terminal({"xterm", "-ti", "vt340", "-geometry", "120x40", "-e", "tmux", "-u", "-S",
                      socket, "-f", "/dev/null", "new-session",
                      "CUBE3D_ADAPTER=terminal '" + Program + "'; exec sleep 600"},
                     {"LC_ALL=C.UTF-8"});
    EXPECT_TRUE(waitUntil([&] {
        return tmux({"capture-pane", "-p"}).find("OZ") != std::string::npos;
    })) << "no legend";
    tmux({"send-keys", "Enter"});
    // A braille cell: U+2800 to U+28FF.
    std::string screen;
    EXPECT_TRUE(waitUntil([&] {
        screen = tmux({"capture-pane", "-p"});
        return screen.find("\xe2\xa0") != std::string::npos ||
               screen.find("\xe2\xa1") != std::string::npos ||
               screen.find("\xe2\xa2") != std::string::npos ||
               screen.find("\xe2\xa3") != std::string::npos;
    })) << screen;
    tmux({"send-keys", "Escape"});
    tmux({"kill-server"});
    run({"rm", "-rf", folder});
}

} // namespace
