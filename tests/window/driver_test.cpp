// The window driver module as the graphics kernel uses it: loaded from its file, opened,
// shown frames and asked for keys, on a private Xvfb display that the tests drive with real key
// events and photograph with xwd.
#include "platform/driver.h"
#include "tests/support/environment.h"
#include "tests/window/x11_harness.h"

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

using namespace x11test;

constexpr int W = CUBE3D_SCREEN_WIDTH;
constexpr int H = CUBE3D_SCREEN_HEIGHT;

const Cube3dDriver &driver() {
    static const Cube3dDriver *table = [] {
        void *module = dlopen(WINDOW_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            ADD_FAILURE() << dlerror();
            std::abort();
        }
        auto entry = reinterpret_cast<Cube3dDriverEntry>(dlsym(module, CUBE3D_DRIVER_ENTRY));
        return entry();
    }();
    return *table;
}

// A display number nothing listens on.
std::string silentDisplay() {
    for (int n = 990;; ++n) {
        struct stat st;
        if (::stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0) {
            return ":" + std::to_string(n);
        }
    }
}

struct Refusal {
    const char *name;
    std::vector<std::pair<const char *, const char *>> settings;
    const char *reasonMentions;
};

class WindowRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(WindowRefuses, WithAOneLineReason) {
    testsupport::ScopedEnvironment env;
    const std::string silent = silentDisplay();
    // No Wayland compositor to fall back on, so that only the settings below decide.
    char runtime[] = "/tmp/cube3d-window-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    env.Set("XDG_RUNTIME_DIR", runtime);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", nullptr);
    env.Set("CUBE3D_SCALE", nullptr);
    env.Set("DISPLAY", silent.c_str());
    for (const auto &[name, value] : GetParam().settings) {
        env.Set(name, value);
    }

    char why[256] = "";
    EXPECT_NE(driver().open(why, sizeof why), 0);
    EXPECT_NE(std::strstr(why, GetParam().reasonMentions), nullptr) << why;
    EXPECT_EQ(std::strchr(why, '\n'), nullptr) << why;
    ::rmdir(runtime);
}

void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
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
                         [](const testing::TestParamInfo<Refusal> &info) {
                             std::string n;
                             for (const char *c = info.param.name; *c; ++c) {
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return n;
                         });

// A picture that shows scaling faults: all 16 colours in bands, single pixels at the corners
// and along a diagonal, and a one-pixel chequer in one block.
std::vector<std::uint8_t> testPicture() {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            std::uint8_t c = static_cast<std::uint8_t>((x / 40) % 16);
            if (y >= 400 && x < 64) {
                c = static_cast<std::uint8_t>((x + y) % 2 == 0 ? 15 : 0);
            }
            if (x == y) {
                c = 14;
            }
            p[static_cast<std::size_t>(y) * W + x] = c;
        }
    }
    p[0] = 12;
    p[W - 1] = 10;
    p[static_cast<std::size_t>(H - 1) * W] = 9;
    p[static_cast<std::size_t>(H) * W - 1] = 13;
    return p;
}

// An open window on a private display.
class OpenWindow : public testing::Test {
  protected:
    void open(int screenWidth, int screenHeight, const char *scale = nullptr) {
        if (!xvfb_) {
            xvfb_.emplace(screenWidth, screenHeight);
        }
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        env_.Set("SDL_VIDEODRIVER", nullptr);
        env_.Set("CUBE3D_SCALE", scale);
        char why[256] = "";
        ASSERT_EQ(driver().open(why, sizeof why), 0) << why;
        opened_ = true;
        ASSERT_TRUE(waitUntil([this] { return (window_ = findWindow("cube3d")).has_value(); }))
            << "no window titled cube3d";
    }

    void TearDown() override {
        if (opened_) {
            driver().close();
        }
    }

    void present(const std::vector<std::uint8_t> &pixels) {
        const Cube3dFrame frame{pixels.data(), W, H, DefaultPalette};
        driver().present(&frame);
    }

    // Waits for the window to show what is expected; the last difference when it does not.
    std::string shows(const Image &expected) {
        Image last;
        // The driver redraws from its event handling, which runs when it is asked for keys.
        waitUntil(
            [&] {
                driver().key_pending();
                return (last = screenshot(*window_)) == expected;
            },
            10s);
        return last == expected ? "" : describeDifference(last, expected);
    }

    Image expected(const std::vector<std::uint8_t> &pixels, int scale, int canvasW, int canvasH) {
        return render(pixels, W, H, DefaultPalette, scale, canvasW, canvasH,
                      (canvasW - W * scale) / 2, (canvasH - H * scale) / 2);
    }

    // The next key byte, failing when none comes.
    int nextKey() {
        if (!waitUntil([] { return driver().key_pending() != 0; }, 10s)) {
            ADD_FAILURE() << "no key arrived";
            return -100;
        }
        return driver().read_key();
    }

    testsupport::ScopedEnvironment env_;
    std::optional<Xvfb> xvfb_;
    std::optional<std::string> window_;
    bool opened_ = false;
};

struct ScaleCase {
    const char *name;
    int screenWidth;
    int screenHeight;
    const char *setting;
    int scale;
};

class WindowScale : public OpenWindow, public testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScale, ShowsTheFrameExactly) {
    const ScaleCase &c = GetParam();
    open(c.screenWidth, c.screenHeight, c.setting);
    const auto picture = testPicture();
    present(picture);
    EXPECT_EQ(shows(expected(picture, c.scale, W * c.scale, H * c.scale)), "");
}

void PrintTo(const ScaleCase &c, std::ostream *os) {
    *os << c.name;
}

const ScaleCase Scales[] = {
    {"fit_1_on_1280x1024", 1280, 1024, nullptr, 1},
    {"fit_2_on_1600x1200", 1600, 1200, nullptr, 2},
    {"setting_1_on_1600x1200", 1600, 1200, "1", 1},
    {"setting_2_on_1280x1024", 1280, 1024, "2", 2},
    {"setting_3_over_fit_2_on_2000x1500", 2000, 1500, "3", 3},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowScale, testing::ValuesIn(Scales),
                         [](const testing::TestParamInfo<ScaleCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(OpenWindow, TakesTheFocusAndIsBlackBeforeTheFirstFrame) {
    open(1280, 1024);
    EXPECT_EQ(std::strtoul(run({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0),
              std::strtoul(window_->c_str(), nullptr, 0));
    EXPECT_EQ(shows(expected(std::vector<std::uint8_t>(W * H, 0), 1, W, H)), "");
}

TEST_F(OpenWindow, ShowsTheLatestFrame) {
    open(1280, 1024);
    auto picture = testPicture();
    present(picture);
    ASSERT_EQ(shows(expected(picture, 1, W, H)), "");
    std::fill(picture.begin() + W * 100, picture.begin() + W * 101, 15);
    present(picture);
    EXPECT_EQ(shows(expected(picture, 1, W, H)), "");
}

TEST_F(OpenWindow, RedrawsAfterResizeCentredAtAWholeFactor) {
    open(1600, 1200, "1");
    const auto picture = testPicture();
    present(picture);
    ASSERT_EQ(shows(expected(picture, 1, W, H)), "");

    // At the top-left corner the larger sizes stay on the screen, where xwd can see them.
    run({"xdotool", "windowmove", "--sync", *window_, "0", "0"});
    run({"xdotool", "windowsize", *window_, "1400", "1000"});
    EXPECT_EQ(shows(expected(picture, 2, 1400, 1000)), "") << "at 1400x1000";

    run({"xdotool", "windowsize", *window_, "700", "500"});
    EXPECT_EQ(shows(expected(picture, 1, 700, 500)), "") << "at 700x500";
}

TEST_F(OpenWindow, RedrawsWhenShownAgain) {
    open(1280, 1024);
    const auto picture = testPicture();
    present(picture);
    ASSERT_EQ(shows(expected(picture, 1, W, H)), "");
    run({"xdotool", "windowunmap", "--sync", *window_});
    run({"xdotool", "windowmap", "--sync", *window_});
    // Only the driver's own event handling can bring the picture back: nothing is presented.
    EXPECT_EQ(shows(expected(picture, 1, W, H)), "");
}

TEST_F(OpenWindow, DeliversRealKeysAsThePcDid) {
    open(1280, 1024);
    struct Press {
        std::string key;
        std::vector<int> bytes;
    };
    const std::vector<Press> presses = {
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
    std::vector<std::string> keys;
    std::vector<int> expectedBytes;
    for (const Press &p : presses) {
        keys.push_back(p.key);
        expectedBytes.insert(expectedBytes.end(), p.bytes.begin(), p.bytes.end());
    }
    pressKeys(keys);
    std::vector<int> got;
    for (std::size_t i = 0; i < expectedBytes.size() && !HasFailure(); ++i) {
        got.push_back(nextKey());
    }
    EXPECT_EQ(got, expectedBytes);
    EXPECT_EQ(driver().key_pending(), 0) << "a key more than was typed";
}

TEST_F(OpenWindow, CharactersFollowTheLayout) {
    // Two keys of a Russian layout, there before the window opens, as a user's layout is.
    xvfb_.emplace(1280, 1024);
    ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
    ASSERT_TRUE(addKey("Cyrillic_shorti", "Cyrillic_SHORTI"));
    ASSERT_TRUE(addKey("Cyrillic_ya", "Cyrillic_YA"));
    open(1280, 1024);
    pressKeys({"Cyrillic_shorti", "Cyrillic_YA"});
    EXPECT_EQ(nextKey(), 0xA9);
    EXPECT_EQ(nextKey(), 0x9F);
}

TEST_F(OpenWindow, ClosingTheWindowIsEsc) {
    open(1280, 1024);
    pressKeys({"2"});
    ASSERT_EQ(nextKey(), '2');
    ASSERT_TRUE(requestClose(*window_));
    EXPECT_EQ(nextKey(), 27);
    // The program may read again before it closes; it must not wait for a window that is gone.
    EXPECT_EQ(driver().read_key(), 27);
}

// Opens the window, kills its display and reports on stderr what the driver did; 0 when it
// did what it must.
int loseTheDisplay() {
    Xvfb xvfb(1280, 1024);
    char why[256] = "";
    if (!xvfb.ok() || driver().open(why, sizeof why) != 0) {
        std::fprintf(stderr, "cannot open: %s\n", why);
        return 2;
    }
    const auto picture = testPicture();
    const Cube3dFrame frame{picture.data(), W, H, DefaultPalette};
    driver().present(&frame);
    xvfb.kill();
    waitUntil([] { return driver().key_pending() != 0; }, 10s);
    const int key = driver().read_key();
    // Still safe to use and close: the kernel presents the last picture before closing.
    driver().present(&frame);
    const int again = driver().read_key();
    driver().close();
    const bool reopened = driver().open(why, sizeof why) == 0;
    std::fprintf(stderr, "keys %d %d, reopened %d\n", key, again, reopened);
    return key == CUBE3D_KEY_FAILED && again == CUBE3D_KEY_FAILED && !reopened ? 0 : 1;
}

// In a process of its own: SDL stays behind on the lost display for the rest of the process.
TEST(WindowDisplayLoss, FailsTheKeyReadWithAMessageAndRefusesToReopen) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(loseTheDisplay()), testing::ExitedWithCode(0),
                "the connection to the display was lost\n(.|\n)*keys -2 -2, reopened 0");
}

TEST_F(OpenWindow, OpensAgainAfterARefusalAndAfterClosing) {
    xvfb_.emplace(1280, 1024);
    ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
    env_.Set("CUBE3D_SCALE", nullptr);
    env_.Set("SDL_VIDEODRIVER", "dummy");
    char why[256] = "";
    ASSERT_NE(driver().open(why, sizeof why), 0);
    env_.Set("SDL_VIDEODRIVER", nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(driver().open(why, sizeof why), 0) << why;
        EXPECT_TRUE(waitUntil([] { return findWindow("cube3d").has_value(); }));
        driver().close();
        EXPECT_TRUE(waitUntil([] { return !findWindow("cube3d").has_value(); }));
    }
}

} // namespace
