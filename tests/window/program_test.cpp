// The real program in a real window, as a user meets it: the legend and Enter on standard
// input, then keys pressed in the window on a private Xvfb display, the window photographed
// and compared pixel for pixel with the picture the program's key loop draws for the same keys
// (and, for the held key, with the frames the image adapter writes).
#include "platform/graph.h"
#include "tests/support/program.h"
#include "tests/window/expected.h"
#include "tests/window/x11_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace x11test;

namespace {

const std::string Program = CUBE3D_PROGRAM;
using testsupport::Legend;

constexpr int W = graph::Width;
constexpr int H = graph::Height;

graph::Framebuffer pictureAfter(const std::string &keys) {
    return testsupport::PictureAfter(keys);
}

// The program started on a private display and let through the legend with Enter.
class ProgramInWindow : public testing::Test {
  protected:
    void start(std::vector<std::string> env = {}) {
        if (!xvfb_) {
            xvfb_.emplace(1280, 1024);
        }
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        // Found by detection, as on a desktop: no adapter named.
        env.insert(env.begin(), {"CUBE3D_ADAPTER", "SDL_VIDEODRIVER"});
        program_.emplace(std::vector<std::string>{Program}, env);
        program_->write("\n");
        ASSERT_TRUE(waitUntil([this] {
            return (window_ = findWindow("cube3d")).has_value() || !program_->running();
        })) << "no window titled cube3d";
        ASSERT_TRUE(window_) << "the program ended: " << program_->errors();
        // The window takes the keyboard itself; keys are sent to whatever has the focus.
        const unsigned long id = std::strtoul(window_->c_str(), nullptr, 0);
        ASSERT_TRUE(waitUntil([id] {
            return std::strtoul(run({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) == id;
        })) << "the window did not take the focus"
            << (windowManager_ ? "; window manager: " + windowManager_->errors() +
                                     (windowManager_->running() ? " (running)" : " (ended)")
                               : "");
    }

    // A display with a window manager, as on a desktop.
    void startWindowManager(int screenWidth, int screenHeight) {
        xvfb_.emplace(screenWidth, screenHeight);
        ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
        windowManager_.emplace(std::vector<std::string>{"openbox"}, std::vector<std::string>{});
        ASSERT_TRUE(windowManagerManages())
            << "openbox did not start: " << windowManager_->errors();
    }

    // Waits for the window to show picture at scale; the last difference when it does not.
    std::string shows(const graph::Framebuffer &picture, int scale) {
        const Image expected = asShown(picture, scale);
        Image last;
        waitUntil([&] { return (last = screenshot(*window_)) == expected; }, 20s);
        return last == expected ? "" : describeDifference(last, expected);
    }

    // Ends the run and checks it ended as a user expects: exit code 0, the legend shown.
    void expectCleanEnd() {
        const auto code = program_->wait();
        ASSERT_TRUE(code) << "the program did not end";
        EXPECT_EQ(*code, 0) << program_->errors();
        EXPECT_NE(program_->output().find(Legend), std::string::npos) << program_->output();
        EXPECT_FALSE(findWindow("cube3d")) << "the window stayed";
    }

    std::optional<Xvfb> xvfb_;
    std::optional<Process> windowManager_;
    std::optional<Process> program_;
    std::optional<std::string> window_;
};

TEST_F(ProgramInWindow, ShowsTheStartPictureAtScale1AndEndsOnEsc) {
    start({"CUBE3D_SCALE=1"});
    EXPECT_EQ(shows(pictureAfter(""), 1), "");
    pressKeys({"Escape"});
    expectCleanEnd();
}

TEST_F(ProgramInWindow, TurnsTheCubeAtScale2WithMainRowAndKeypadDigits) {
    start({"CUBE3D_SCALE=2"});
    ASSERT_EQ(shows(pictureAfter(""), 2), "");
    pressKeys({"1", "KP_3", "5", "7"});
    EXPECT_EQ(shows(pictureAfter("1357"), 2), "");
    pressKeys({"Escape"});
    expectCleanEnd();
}

TEST_F(ProgramInWindow, AltNIsOne) {
    start({"CUBE3D_SCALE=1"});
    pressKeys({"alt+n"});
    EXPECT_EQ(shows(pictureAfter("1"), 1), "");
    pressKeys({"Escape"});
    expectCleanEnd();
}

TEST_F(ProgramInWindow, UpChangesNothing) {
    start({"CUBE3D_SCALE=1"});
    // Up is a zero and 'H'; had it run any command, the picture after "3" would differ.
    pressKeys({"Up", "3", "Up"});
    EXPECT_EQ(shows(pictureAfter("3"), 1), "");
    pressKeys({"Escape"});
    expectCleanEnd();
}

TEST_F(ProgramInWindow, AHeldKeyRepeats) {
    start({"CUBE3D_SCALE=1"});
    // The picture after each number of presses of "1", from the image adapter: the window
    // shows what the image adapter writes.
    testsupport::TempFolder frames;
    const auto recorded = testsupport::RunProgram(
        Program, "\n" + std::string(100, '1') + "\033",
        {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", frames.Path().string()}});
    ASSERT_EQ(recorded.ExitCode, 0) << recorded.Stderr;
    std::vector<Image> afterPresses;
    for (int n = 0; n <= 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", n + 1);
        const auto frame = testsupport::ReadFrame(frames.Path() / name);
        ASSERT_TRUE(frame) << name;
        afterPresses.push_back(asShown(*frame, 1));
    }

    // The server repeats a held key after its delay, 25 times a second.
    ASSERT_TRUE(testsupport::SetKeyRepeat(500, 25)) << "xset (x11-xserver-utils) is missing";
    run({"xdotool", "keydown", "1"});
    std::this_thread::sleep_for(1500ms);
    run({"xdotool", "keyup", "1"});
    int presses = -1;
    EXPECT_TRUE(waitUntil([&] {
        const Image shown = screenshot(*window_);
        const auto at = std::find(afterPresses.begin(), afterPresses.end(), shown);
        presses = at == afterPresses.end() ? -1 : static_cast<int>(at - afterPresses.begin());
        return presses >= 2;
    })) << "pressed "
        << presses << " times";
    RecordProperty("presses", presses);
    pressKeys({"Escape"});
    expectCleanEnd();
}

TEST_F(ProgramInWindow, ClosingTheWindowEndsAsEsc) {
    start({"CUBE3D_SCALE=1"});
    pressKeys({"2"});
    ASSERT_EQ(shows(pictureAfter("2"), 1), "");
    ASSERT_TRUE(requestClose(*window_));
    expectCleanEnd();
}

TEST_F(ProgramInWindow, LosingTheDisplayEndsWithAMessage) {
    start({"CUBE3D_SCALE=1"});
    ASSERT_EQ(shows(pictureAfter(""), 1), "");
    xvfb_->kill();
    const auto code = program_->wait();
    ASSERT_TRUE(code) << "the program did not end";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(program_->errors().find("display was lost"), std::string::npos) << program_->errors();
}

// Another client destroying the window (as xdotool windowclose does), while the program waits
// for a key or works through a flood of them: a message and exit code 1, as for a lost display.
TEST_F(ProgramInWindow, AWindowDestroyedByAnotherProgramEndsWithAMessage) {
    for (const bool flood : {false, true}) {
        SCOPED_TRACE(flood ? "during a key flood" : "idle");
        start({"CUBE3D_SCALE=1"});
        ASSERT_EQ(shows(pictureAfter(""), 1), "");
        std::optional<Process> keys;
        if (flood) {
            std::vector<std::string> argv = {"xdotool", "key", "--delay", "1"};
            argv.insert(argv.end(), 400, "1");
            keys.emplace(argv, std::vector<std::string>{});
            const Image before = asShown(pictureAfter(""), 1);
            ASSERT_TRUE(waitUntil([&] { return !(screenshot(*window_) == before); }))
                << "the keys did not arrive";
        }
        run({"xdotool", "windowclose", *window_});
        const auto code = program_->wait();
        ASSERT_TRUE(code) << "the program did not end";
        EXPECT_EQ(*code, 1);
        // The sanitizer build may add its own report after it.
        const std::string errors = program_->errors();
        EXPECT_EQ(errors.substr(0, errors.find('\n') + 1),
                  "cube3d: the window was destroyed by another program\n");
        EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
        EXPECT_NE(program_->output().find(Legend), std::string::npos) << program_->output();
        if (keys) {
            keys->wait();
        }
    }
}

TEST_F(ProgramInWindow, F11FillsTheScreenCentredAtAWholeFactorAndComesBack) {
    // Full screen is the window manager's to grant, so this display has one.
    ASSERT_NO_FATAL_FAILURE(startWindowManager(1400, 1050));
    start({"CUBE3D_SCALE=1"});
    const auto startPicture = pictureAfter("");
    ASSERT_EQ(shows(startPicture, 1), "");

    pressKeys({"F11"});
    // 1400x1050 holds the picture twice over: 1280x960 with 60 and 45 black pixels around.
    const auto twice = [](const graph::Framebuffer &p) {
        return render(std::vector<std::uint8_t>(p.begin(), p.end()), W, H, graph::DefaultPalette, 2,
                      1400, 1050, 60, 45);
    };
    Image last;
    EXPECT_TRUE(waitUntil([&] { return (last = screenshot(*window_)) == twice(startPicture); }))
        << describeDifference(last, twice(startPicture));
    pressKeys({"4"});
    const auto afterFour = pictureAfter("4");
    EXPECT_TRUE(waitUntil([&] { return (last = screenshot(*window_)) == twice(afterFour); }))
        << describeDifference(last, twice(afterFour));

    pressKeys({"F11"});
    EXPECT_EQ(shows(afterFour, 1), "");
    pressKeys({"Escape"});
    expectCleanEnd();
}

TEST_F(ProgramInWindow, RestoringAMinimisedWindowShowsThePictureAgain) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager(1280, 1024));
    start({"CUBE3D_SCALE=1"});
    pressKeys({"6"});
    const auto afterSix = pictureAfter("6");
    ASSERT_EQ(shows(afterSix, 1), "");
    run({"xdotool", "windowminimize", "--sync", *window_});
    run({"xdotool", "windowactivate", "--sync", *window_});
    EXPECT_EQ(shows(afterSix, 1), "");
    pressKeys({"Escape"});
    expectCleanEnd();
}

// SDL's silent fall-back to an invisible video driver is no display: with no terminal either,
// the program ends with the kernel's message.
TEST(ProgramWithoutAWindow, AnInvisibleVideoDriverIsNoDisplay) {
    Xvfb xvfb(1280, 1024);
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    const auto run = testsupport::RunProgram(
        Program, "\n1\033", {{"CUBE3D_ADAPTER", ""}, {"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Stdout.find(testsupport::GraphError), std::string::npos) << run.Stdout;
    EXPECT_NE(run.Stderr.find("invisible"), std::string::npos) << run.Stderr;
}

} // namespace
