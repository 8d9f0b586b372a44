// The Windows program in its GDI window under wine, as a user meets it: the legend and Enter on
// standard input, keys pressed in the window on a private Xvfb display with a window manager
// (Windows always has one), the window photographed and compared pixel for pixel with the
// frames the Linux program's image adapter writes for the same keys.
#include "tests/support/program.h"
#include "tests/support/wine.h"
#include "tests/support/x_pictures.h"
#include "tests/support/x_tools.h"
#include "tests/support/xvfb.h"
#include "tests/windows/windows_build.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace testsupport;
using namespace windowstest;

namespace {

constexpr int W = graph::Width;
constexpr int H = graph::Height;

class WindowsWindow : public testing::Test {
  protected:
    void SetUp() override {
        CUBE3D_NEEDS_WINDOWS_BUILD();
    }

    // The program started on a private display of this size, let through the legend with
    // Enter, its window found and holding the keyboard focus.
    void Start(int ScreenWidth, int ScreenHeight, Environment Changes = {}) {
        Display_.emplace(ScreenWidth, ScreenHeight);
        ASSERT_TRUE(Display_->Ok()) << Display_->Error();
        WindowManager_.emplace(std::vector<std::string>{"openbox"}, Environment{},
                               Session::Streams{});
        ASSERT_TRUE(WindowManagerManages())
            << "openbox did not start: " << WindowManager_->Errors();
        Windows_.emplace();
        ASSERT_TRUE(Windows_->Ok()) << Windows_->Error();
        // Found by detection, as on a desktop: no adapter named.
        Changes["CUBE3D_ADAPTER"] = "";
        Started_.emplace(Wine::Command(WindowsProgram), Changes, Session::Streams{});
        Started_->Write("\n");
        ASSERT_TRUE(WaitFor([this] {
            return (Window_ = FindWindow("cube3d")).has_value() || !Started_->Running();
        })) << "no window titled cube3d";
        ASSERT_TRUE(Window_) << "the program ended: " << Started_->Errors();
        ASSERT_TRUE(HasTheFocus()) << "the window did not take the focus";
    }

    // Waits for the window to have the keyboard's focus; false when it does not get it.
    bool HasTheFocus() {
        const unsigned long Id = std::strtoul(Window_->c_str(), nullptr, 0);
        return WaitFor([Id] {
            return std::strtoul(RunCommand({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) ==
                   Id;
        });
    }

    // Waits for the window to show this image; the last difference when it does not.
    std::string Shows(const Image &Expected) {
        Image Last;
        WaitFor([&] { return (Last = Screenshot(*Window_)) == Expected; }, 20s);
        return Last == Expected ? "" : DescribeDifference(Last, Expected);
    }
    std::string Shows(const graph::Framebuffer &Picture, int Scale) {
        return Shows(AsShown(Picture, Scale));
    }

    // The run ended as a user expects: exit code 0, the legend shown, the window gone.
    void ExpectCleanEnd() {
        ASSERT_TRUE(Started_->Ended()) << "the program did not end";
        EXPECT_EQ(Started_->Result()->ExitCode, 0) << Started_->Errors();
        EXPECT_NE(Started_->Output().find(WindowsLegend), std::string::npos) << Started_->Output();
        EXPECT_FALSE(FindWindow("cube3d")) << "the window stayed";
    }

    std::optional<Xvfb> Display_;
    std::optional<Session> WindowManager_;
    std::optional<Wine> Windows_;
    std::optional<Session> Started_;
    std::optional<std::string> Window_;
};

TEST_F(WindowsWindow, ShowsTheStartPictureAtScale1AndEndsOnEsc) {
    Start(1280, 1024, {{"CUBE3D_SCALE", "1"}});
    const auto Frames = ImageAdapterFrames(LinuxProgram, "");
    ASSERT_FALSE(Frames.empty());
    EXPECT_EQ(Shows(Frames[0], 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

// With no scale set, a 1600x1200 screen holds the window and its frame at twice the size.
TEST_F(WindowsWindow, TurnsTheCubeAtTheLargestScaleThatFitsWithMainRowAndKeypadDigits) {
    Start(1600, 1200);
    const auto Frames = ImageAdapterFrames(LinuxProgram, "1357");
    ASSERT_EQ(Frames.size(), 6u);
    ASSERT_EQ(Shows(Frames[0], 2), "");
    PressKeys({"1", "KP_3", "5", "7"});
    EXPECT_EQ(Shows(Frames[4], 2), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

// Extended keys arrive as a zero and the PC's scan code: Up (72, 'H') and F1 (59, ';') are no
// command, Alt+N (49, '1') turns as 1 does.
TEST_F(WindowsWindow, ExtendedKeysArriveAsThePcGaveThem) {
    Start(1280, 1024, {{"CUBE3D_SCALE", "1"}});
    const std::string Bytes = std::string("\0H", 2) +
                              std::string("\0"
                                          "1",
                                          2) +
                              std::string("\0;", 2) + "3";
    const auto Frames = ImageAdapterFrames(LinuxProgram, Bytes);
    ASSERT_GE(Frames.size(), 2u);
    PressKeys({"Up", "alt+n", "F1", "3"});
    EXPECT_EQ(Shows(Frames[Frames.size() - 2], 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(WindowsWindow, F11FillsItsMonitorCentredAtAWholeFactorAndComesBack) {
    Start(1400, 1050, {{"CUBE3D_SCALE", "1"}});
    const auto Frames = ImageAdapterFrames(LinuxProgram, "4");
    ASSERT_EQ(Frames.size(), 3u);
    ASSERT_EQ(Shows(Frames[0], 1), "");

    // 1400x1050 holds the picture twice over: 1280x960 with 60 and 45 black pixels around.
    const auto Twice = [](const graph::Framebuffer &P) {
        return Render(std::vector<std::uint8_t>(P.begin(), P.end()), W, H, 2, 1400, 1050, 60, 45);
    };
    PressKeys({"F11"});
    EXPECT_EQ(Shows(Twice(Frames[0])), "")
        << RunCommand({"sh", "-c", "xwininfo -root -tree | grep cube3d"});
    PressKeys({"4"});
    EXPECT_EQ(Shows(Twice(Frames[1])), "");
    PressKeys({"F11"});
    EXPECT_EQ(Shows(Frames[1], 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(WindowsWindow, RestoringAMinimisedWindowShowsThePictureAgain) {
    Start(1280, 1024, {{"CUBE3D_SCALE", "1"}});
    const auto Frames = ImageAdapterFrames(LinuxProgram, "6");
    ASSERT_EQ(Frames.size(), 3u);
    PressKeys({"6"});
    ASSERT_EQ(Shows(Frames[1], 1), "");
    RunCommand({"xdotool", "windowminimize", "--sync", *Window_});
    RunCommand({"xdotool", "windowactivate", "--sync", *Window_});
    EXPECT_EQ(Shows(Frames[1], 1), "");
    // On a busy machine the window may be shown again before it has the focus back.
    ASSERT_TRUE(HasTheFocus()) << "the restored window did not take the focus";
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(WindowsWindow, TheCloseButtonEndsAsEsc) {
    Start(1280, 1024, {{"CUBE3D_SCALE", "1"}});
    const auto Frames = ImageAdapterFrames(LinuxProgram, "2");
    ASSERT_EQ(Frames.size(), 3u);
    PressKeys({"2"});
    ASSERT_EQ(Shows(Frames[1], 1), "");
    ASSERT_TRUE(RequestClose(*Window_));
    ExpectCleanEnd();
}

} // namespace
