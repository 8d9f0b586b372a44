// The window driver module as the graphics kernel uses it: loaded from its file, opened,
// shown frames and asked for keys, on a private Xvfb display that the tests drive with real key
// events and photograph with xwd.
#include "platform/driver.h"
#include "tests/support/case_names.h"
#include "tests/support/environment.h"
#include "tests/support/wait.h"
#include "tests/support/x_pictures.h"
#include "tests/support/x_tools.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

constexpr int W = CUBE3D_SCREEN_WIDTH;
constexpr int H = CUBE3D_SCREEN_HEIGHT;

const Cube3dDriver &Driver() {
    static const Cube3dDriver *Table = [] {
        void *Module = dlopen(WINDOW_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (Module == nullptr) {
            ADD_FAILURE() << dlerror();
            std::abort();
        }
        auto Entry = reinterpret_cast<Cube3dDriverEntry>(dlsym(Module, CUBE3D_DRIVER_ENTRY));
        return Entry();
    }();
    return *Table;
}

// A display number nothing listens on.
std::string SilentDisplay() {
    for (int N = 990;; ++N) {
        struct stat St;
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(N)).c_str(), &St) != 0) {
            return ":" + std::to_string(N);
        }
    }
}

struct Refusal {
    const char *Name;
    std::vector<std::pair<const char *, const char *>> Settings;
    const char *ReasonMentions;
};

class WindowRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(WindowRefuses, WithAOneLineReason) {
    testsupport::ScopedEnvironment Env;
    const std::string Silent = SilentDisplay();
    // No Wayland compositor to fall back on, so that only the settings below decide.
    char Runtime[] = "/tmp/cube3d-window-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(Runtime), nullptr);
    Env.Set("XDG_RUNTIME_DIR", Runtime);
    Env.Set("WAYLAND_DISPLAY", nullptr);
    Env.Set("SDL_VIDEODRIVER", nullptr);
    Env.Set("CUBE3D_SCALE", nullptr);
    Env.Set("DISPLAY", Silent.c_str());
    for (const auto &[name, value] : GetParam().Settings) {
        Env.Set(name, value);
    }

    char Why[256] = "";
    EXPECT_NE(Driver().open(Why, sizeof Why), 0);
    EXPECT_NE(std::strstr(Why, GetParam().ReasonMentions), nullptr) << Why;
    EXPECT_EQ(std::strchr(Why, '\n'), nullptr) << Why;
    ::rmdir(Runtime);
}

void PrintTo(const Refusal &R, std::ostream *Os) {
    *Os << R.Name;
}

const Refusal Refusals[] = {
    {"no display advertised", {{"DISPLAY", nullptr}}, "DISPLAY"},
    {"empty DISPLAY", {{"DISPLAY", ""}}, "DISPLAY"},
    {"display that does not answer", {}, "cannot reach the display"},
    {"dummy video driver", {{"SDL_VIDEODRIVER", "dummy"}}, "invisible"},
    {"offscreen video driver", {{"SDL_VIDEODRIVER", "offscreen"}}, "invisible"},
    {"scale zero", {{"CUBE3D_SCALE", "0"}}, "CUBE3D_SCALE"},
    {"scale not a number", {{"CUBE3D_SCALE", "2x"}}, "CUBE3D_SCALE"},
    {"scale too large", {{"CUBE3D_SCALE", "17"}}, "CUBE3D_SCALE"},
    {"scale with a sign", {{"CUBE3D_SCALE", "+3"}}, "CUBE3D_SCALE"},
    {"scale after a space", {{"CUBE3D_SCALE", " 2"}}, "CUBE3D_SCALE"},
    {"scale before a space", {{"CUBE3D_SCALE", "2 "}}, "CUBE3D_SCALE"},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowRefuses, testing::ValuesIn(Refusals),
                         testsupport::CaseName());

// A picture that shows scaling faults: all 16 colours in bands, single pixels at the corners
// and along a diagonal, and a one-pixel chequer in one block.
std::vector<std::uint8_t> TestPicture() {
    std::vector<std::uint8_t> P(static_cast<std::size_t>(W) * H);
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            std::uint8_t C = static_cast<std::uint8_t>((X / 40) % 16);
            if (Y >= 400 && X < 64) {
                C = static_cast<std::uint8_t>((X + Y) % 2 == 0 ? 15 : 0);
            }
            if (X == Y) {
                C = 14;
            }
            P[static_cast<std::size_t>(Y) * W + X] = C;
        }
    }
    P[0] = 12;
    P[W - 1] = 10;
    P[static_cast<std::size_t>(H - 1) * W] = 9;
    P[static_cast<std::size_t>(H) * W - 1] = 13;
    return P;
}

// An open window on a private display.
class OpenWindow : public testing::Test {
  protected:
    void Open(int ScreenWidth, int ScreenHeight, const char *Scale = nullptr) {
        if (!Display_) {
            Display_.emplace(ScreenWidth, ScreenHeight);
        }
        ASSERT_TRUE(Display_->Ok()) << Display_->Error();
        Env_.Set("SDL_VIDEODRIVER", nullptr);
        Env_.Set("CUBE3D_SCALE", Scale);
        char Why[256] = "";
        ASSERT_EQ(Driver().open(Why, sizeof Why), 0) << Why;
        Opened_ = true;
        ASSERT_TRUE(WaitFor([this] { return (Window_ = FindWindow("cube3d")).has_value(); }))
            << "no window titled cube3d";
    }

    void TearDown() override {
        if (Opened_) {
            Driver().close();
        }
    }

    // The frame, of which only Changed differs from the one before.
    void Present(const std::vector<std::uint8_t> &Pixels,
                 const graph::Rectangle &Changed = {0, 0, W, H},
                 const std::uint8_t (*Palette)[3] = graph::DefaultPalette) {
        const Cube3dFrame Frame{Pixels.data(), W, H, Palette, Changed.X, Changed.Y, Changed.Width,
                                Changed.Height};
        Driver().present(&Frame);
    }

    // Waits for the window to show what is expected; the Last difference when it does not.
    std::string Shows(const Image &Expected) {
        Image Last;
        // The driver redraws from its event handling, which runs when it is asked for keys.
        WaitFor(
            [&] {
                Driver().key_pending();
                return (Last = Screenshot(*Window_)) == Expected;
            },
            10s);
        return Last == Expected ? "" : DescribeDifference(Last, Expected);
    }

    Image Expected(const std::vector<std::uint8_t> &Pixels, int Scale, int CanvasW, int CanvasH) {
        return Render(Pixels, W, H, Scale, CanvasW, CanvasH, (CanvasW - W * Scale) / 2,
                      (CanvasH - H * Scale) / 2);
    }

    // The next key byte, failing when none comes.
    int NextKey() {
        if (!WaitFor([] { return Driver().key_pending() != 0; }, 10s)) {
            ADD_FAILURE() << "no key arrived";
            return -100;
        }
        return Driver().read_key();
    }

    testsupport::ScopedEnvironment Env_;
    std::optional<Xvfb> Display_;
    std::optional<std::string> Window_;
    bool Opened_ = false;
};

struct ScaleCase {
    const char *Name;
    int ScreenWidth;
    int ScreenHeight;
    const char *Setting;
    int Scale;
};

class WindowScale : public OpenWindow, public testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScale, ShowsTheFrameExactly) {
    const ScaleCase &C = GetParam();
    Open(C.ScreenWidth, C.ScreenHeight, C.Setting);
    const auto Picture = TestPicture();
    Present(Picture);
    EXPECT_EQ(Shows(Expected(Picture, C.Scale, W * C.Scale, H * C.Scale)), "");
}

void PrintTo(const ScaleCase &C, std::ostream *Os) {
    *Os << C.Name;
}

const ScaleCase Scales[] = {
    {"fit_1_on_1280x1024", 1280, 1024, nullptr, 1},
    {"fit_2_on_1600x1200", 1600, 1200, nullptr, 2},
    {"setting_1_on_1600x1200", 1600, 1200, "1", 1},
    {"setting_2_on_1280x1024", 1280, 1024, "2", 2},
    {"setting_3_over_fit_2_on_2000x1500", 2000, 1500, "3", 3},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowScale, testing::ValuesIn(Scales), testsupport::CaseName());

TEST_F(OpenWindow, TakesTheFocusAndIsBlackBeforeTheFirstFrame) {
    Open(1280, 1024);
    EXPECT_EQ(std::strtoul(RunCommand({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0),
              std::strtoul(Window_->c_str(), nullptr, 0));
    EXPECT_EQ(Shows(Expected(std::vector<std::uint8_t>(W * H, 0), 1, W, H)), "");
}

TEST_F(OpenWindow, ShowsTheLatestFrame) {
    Open(1280, 1024);
    auto Picture = TestPicture();
    Present(Picture);
    ASSERT_EQ(Shows(Expected(Picture, 1, W, H)), "");
    std::fill(Picture.begin() + W * 100, Picture.begin() + W * 101, 15);
    Present(Picture);
    EXPECT_EQ(Shows(Expected(Picture, 1, W, H)), "");
}

TEST_F(OpenWindow, RedrawsAfterResizeCentredAtAWholeFactor) {
    Open(1600, 1200, "1");
    const auto Picture = TestPicture();
    Present(Picture);
    ASSERT_EQ(Shows(Expected(Picture, 1, W, H)), "");

    // At the top-left corner the larger sizes stay on the screen, where xwd can see them.
    RunCommand({"xdotool", "windowmove", "--sync", *Window_, "0", "0"});
    RunCommand({"xdotool", "windowsize", *Window_, "1400", "1000"});
    EXPECT_EQ(Shows(Expected(Picture, 2, 1400, 1000)), "") << "at 1400x1000";

    RunCommand({"xdotool", "windowsize", *Window_, "700", "500"});
    EXPECT_EQ(Shows(Expected(Picture, 1, 700, 500)), "") << "at 700x500";
}

TEST_F(OpenWindow, RedrawsWhenShownAgain) {
    Open(1280, 1024);
    const auto Picture = TestPicture();
    Present(Picture);
    ASSERT_EQ(Shows(Expected(Picture, 1, W, H)), "");
    RunCommand({"xdotool", "windowunmap", "--sync", *Window_});
    RunCommand({"xdotool", "windowmap", "--sync", *Window_});
    // Only the driver's own event handling can bring the picture back: nothing is presented.
    EXPECT_EQ(Shows(Expected(Picture, 1, W, H)), "");
}

// A second frame handed over with the rectangle that changed: the window takes only that
// rectangle from it, unless what it kept is in another palette, and keeps it through a resize.
struct ChangeCase {
    const char *Name;
    graph::Rectangle Changed;
    // The second frame differs from the first outside the rectangle too: what the window showed
    // there stays, so that a driver that converts more than the rectangle shows itself.
    bool ChangesEverywhere;
    // The second frame's palette is the first one's reversed.
    bool NewPalette;
    // The window is made 1400x1000 before the second frame: the picture at scale 2.
    bool Resized;
};

class WindowChange : public OpenWindow, public testing::WithParamInterface<ChangeCase> {};

TEST_P(WindowChange, TakesTheChangedRectangleOverWhatItShows) {
    const ChangeCase &C = GetParam();
    Open(1600, 1200, "1");
    const auto First = TestPicture();
    Present(First);
    ASSERT_EQ(Shows(Expected(First, 1, W, H)), "");
    int Scale = 1;
    int WindowW = W;
    int WindowH = H;
    if (C.Resized) {
        RunCommand({"xdotool", "windowmove", "--sync", *Window_, "0", "0"});
        RunCommand({"xdotool", "windowsize", *Window_, "1400", "1000"});
        Scale = 2;
        WindowW = 1400;
        WindowH = 1000;
        ASSERT_EQ(Shows(Expected(First, Scale, WindowW, WindowH)), "");
    }

    std::uint8_t Reversed[CUBE3D_PALETTE_SIZE][3];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        std::memcpy(Reversed[I], graph::DefaultPalette[CUBE3D_PALETTE_SIZE - 1 - I], 3);
    }
    const std::uint8_t(*Palette)[3] = C.NewPalette ? Reversed : graph::DefaultPalette;
    // Every pixel of the second frame differs from the first one's.
    auto Second = First;
    for (std::uint8_t &Pixel : Second) {
        Pixel = static_cast<std::uint8_t>((Pixel + 5) % CUBE3D_PALETTE_SIZE);
    }
    // What the window is to show: the second frame inside the rectangle, the first outside.
    auto Shown = First;
    for (int Y = C.Changed.Y; Y < C.Changed.Y + C.Changed.Height; ++Y) {
        for (int X = C.Changed.X; X < C.Changed.X + C.Changed.Width; ++X) {
            const std::size_t At = static_cast<std::size_t>(Y) * W + X;
            Shown[At] = Second[At];
        }
    }
    Present(C.ChangesEverywhere ? Second : Shown, C.Changed, Palette);
    EXPECT_EQ(Shows(Render(Shown, W, H, Scale, WindowW, WindowH, (WindowW - W * Scale) / 2,
                           (WindowH - H * Scale) / 2, Palette)),
              "");
}

void PrintTo(const ChangeCase &C, std::ostream *Os) {
    *Os << C.Name;
}

const ChangeCase Changes[] = {
    {"a_rectangle_inside", {201, 150, 37, 23}, false, false, false},
    {"only_the_rectangle_of_a_frame_that_differs_outside", {201, 150, 37, 23}, true, false, false},
    {"the_right_column", {W - 1, 0, 1, H}, false, false, false},
    {"the_bottom_row", {0, H - 1, W, 1}, false, false, false},
    {"one_pixel_in_a_new_palette_recolours_all", {320, 240, 1, 1}, false, true, false},
    {"a_rectangle_after_a_resize", {201, 150, 37, 23}, true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowChange, testing::ValuesIn(Changes), testsupport::CaseName());

TEST_F(OpenWindow, DeliversRealKeysAsThePcDid) {
    Open(1280, 1024);
    struct Press {
        std::string Key;
        std::vector<int> Bytes;
    };
    const std::vector<Press> Presses = {
        {"1", {'1'}},
        {"KP_1", {'1'}},
        {"KP_End", {'1'}},
        {"KP_8", {'8'}},
        {"shift+a", {'A'}},
        {"alt+n", {0, 0x31}},
        {"alt+1", {0, 0x78}},
        {"ctrl+c", {3}},
        {"Up", {0, 0x48}},
        {"ctrl+Left", {0, 0x73}},
        {"Home", {0, 0x47}},
        {"Delete", {0, 0x53}},
        {"F1", {0, 0x3B}},
        {"shift+F2", {0, 0x55}},
        {"alt+F10", {0, 0x71}},
        {"F12", {0, 0x86}},
        {"F11", {}},
        {"F11", {}},
        {"Return", {13}},
        {"BackSpace", {8}},
        {"Tab", {9}},
        {"Escape", {27}},
    };
    std::vector<std::string> Keys;
    std::vector<int> ExpectedBytes;
    for (const Press &P : Presses) {
        Keys.push_back(P.Key);
        ExpectedBytes.insert(ExpectedBytes.end(), P.Bytes.begin(), P.Bytes.end());
    }
    PressKeys(Keys);
    std::vector<int> Got;
    for (std::size_t I = 0; I < ExpectedBytes.size() && !HasFailure(); ++I) {
        Got.push_back(NextKey());
    }
    EXPECT_EQ(Got, ExpectedBytes);
    EXPECT_EQ(Driver().key_pending(), 0) << "a key more than was typed";
}

TEST_F(OpenWindow, CharactersFollowTheLayout) {
    // Two keys of a Russian layout, there before the window opens, as a user's layout is.
    Display_.emplace(1280, 1024);
    ASSERT_TRUE(Display_->Ok()) << Display_->Error();
    ASSERT_TRUE(AddKey("Cyrillic_shorti", "Cyrillic_SHORTI"));
    ASSERT_TRUE(AddKey("Cyrillic_ya", "Cyrillic_YA"));
    Open(1280, 1024);
    PressKeys({"Cyrillic_shorti", "Cyrillic_YA"});
    EXPECT_EQ(NextKey(), 0xA9);
    EXPECT_EQ(NextKey(), 0x9F);
}

// The kernel reads the end of input as Esc, as it does for every driver.
TEST_F(OpenWindow, ClosingTheWindowEndsTheInput) {
    Open(1280, 1024);
    PressKeys({"2"});
    ASSERT_EQ(NextKey(), '2');
    ASSERT_TRUE(RequestClose(*Window_));
    EXPECT_EQ(NextKey(), CUBE3D_KEY_END);
    // The program may read again before it closes; it must not wait for a window that is gone.
    EXPECT_EQ(Driver().read_key(), CUBE3D_KEY_END);
}

// Opens the window, kills its display and reports on stderr what the driver did; 0 when it
// did what it must.
int LoseTheDisplay() {
    Xvfb Server(1280, 1024);
    char Why[256] = "";
    if (!Server.Ok() || Driver().open(Why, sizeof Why) != 0) {
        std::fprintf(stderr, "cannot open: %s\n", Why);
        return 2;
    }
    const auto Picture = TestPicture();
    const Cube3dFrame Frame{Picture.data(), W, H, graph::DefaultPalette, 0, 0, W, H};
    Driver().present(&Frame);
    Server.Kill();
    WaitFor([] { return Driver().key_pending() != 0; }, 10s);
    const int Key = Driver().read_key();
    // Still safe to use and close: the kernel presents the Last picture before closing.
    Driver().present(&Frame);
    const int Again = Driver().read_key();
    Driver().close();
    const bool Reopened = Driver().open(Why, sizeof Why) == 0;
    std::fprintf(stderr, "keys %d %d, reopened %d\n", Key, Again, Reopened);
    return Key == CUBE3D_KEY_FAILED && Again == CUBE3D_KEY_FAILED && !Reopened ? 0 : 1;
}

// In a process of its own: SDL stays behind on the lost display for the rest of the process.
TEST(WindowDisplayLoss, FailsTheKeyReadWithAMessageAndRefusesToReopen) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(LoseTheDisplay()), testing::ExitedWithCode(0),
                "the connection to the display was lost\n(.|\n)*keys -2 -2, reopened 0");
}

TEST_F(OpenWindow, OpensAgainAfterARefusalAndAfterClosing) {
    Display_.emplace(1280, 1024);
    ASSERT_TRUE(Display_->Ok()) << Display_->Error();
    Env_.Set("CUBE3D_SCALE", nullptr);
    Env_.Set("SDL_VIDEODRIVER", "dummy");
    char Why[256] = "";
    ASSERT_NE(Driver().open(Why, sizeof Why), 0);
    Env_.Set("SDL_VIDEODRIVER", nullptr);
    for (int Round = 0; Round < 2; ++Round) {
        ASSERT_EQ(Driver().open(Why, sizeof Why), 0) << Why;
        EXPECT_TRUE(WaitFor([] { return FindWindow("cube3d").has_value(); }));
        Driver().close();
        EXPECT_TRUE(WaitFor([] { return !FindWindow("cube3d").has_value(); }));
    }
}

} // namespace
