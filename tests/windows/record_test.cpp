// The Windows program's recording under wine: under the image adapter the same GIF, byte for
// byte, as the Linux program records; in the window, a run ended from the console (Ctrl+C in
// it, or closing it) leaves a whole GIF, and after Ctrl+C its last frame has its time on the
// screen too.
#include "tests/support/gif.h"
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

namespace fs = std::filesystem;

namespace {

// Windows' exit code for a process ended by Ctrl+C, STATUS_CONTROL_C_EXIT, as wine hands its low
// byte on.
constexpr int ControlCExit = 0x3A;

TEST(WindowsRecording, UnderTheImageAdapterIsTheLinuxProgramsGifByteForByte) {
    CUBE3D_NEEDS_WINDOWS_BUILD();
    Wine Windows;
    ASSERT_TRUE(Windows.Ok()) << Windows.Error();
    TempFolder Temp;
    const std::string Keys = "\n13572468\033";
    const testsupport::Run Native =
        RunProgram(LinuxProgram, Keys,
                   {{"CUBE3D_ADAPTER", "image"},
                    {"CUBE3D_FRAMES", (Temp.Path() / "linux").string()},
                    {"CUBE3D_RECORD", (Temp.Path() / "linux.gif").string()}});
    ASSERT_EQ(Native.ExitCode, 0) << Native.Stderr;
    const testsupport::Run Wined =
        RunProgram(Wine::Program(), Keys,
                   {{"CUBE3D_ADAPTER", "image"},
                    {"CUBE3D_FRAMES", Wine::WindowsPath(Temp.Path() / "windows")},
                    {"CUBE3D_RECORD", Wine::WindowsPath(Temp.Path() / "windows.gif")}},
                   false, {WindowsProgram.string()});
    ASSERT_EQ(Wined.ExitCode, 0) << Wined.Stderr;
    const std::string Expected = ReadFile(Temp.Path() / "linux.gif");
    ASSERT_FALSE(Expected.empty());
    EXPECT_TRUE(ReadFile(Temp.Path() / "windows.gif") == Expected)
        << "the GIFs differ; " << ReadFile(Temp.Path() / "windows.gif").size() << " bytes against "
        << Expected.size();
    // Only the GIF is left in the folder: no hidden file of the recording's.
    int Files = 0;
    for ([[maybe_unused]] const auto &Entry : fs::directory_iterator(Temp.Path())) {
        ++Files;
    }
    EXPECT_EQ(Files, 4);
}

// Two Windows programs recording to one name, the second started after the first's first
// picture: the second is refused before its screen opens, and the first's GIF is whole.
TEST(WindowsRecording, ASecondRunRecordingToTheSameNameIsRefusedAndTheFirstKeepsItsRecording) {
    CUBE3D_NEEDS_WINDOWS_BUILD();
    Wine Windows;
    ASSERT_TRUE(Windows.Ok()) << Windows.Error();
    TempFolder Temp;
    const fs::path Gif = Temp.Path() / "run.gif";
    const auto Settings = [&](const char *Frames) {
        return Environment{{"CUBE3D_ADAPTER", "image"},
                           {"CUBE3D_FRAMES", Wine::WindowsPath(Temp.Path() / Frames)},
                           {"CUBE3D_RECORD", Wine::WindowsPath(Gif)}};
    };
    Session First(Wine::Command(WindowsProgram), Settings("first"), Session::Streams{});
    First.Write("\n1");
    ASSERT_TRUE(WaitFor([&] { return ReadGif(Gif).Frames.size() >= 2; }))
        << "the first run's pictures did not come";

    const testsupport::Run Second = RunProgram(Wine::Program(), "\n3\033", Settings("second"),
                                               false, {WindowsProgram.string()});
    EXPECT_EQ(Second.ExitCode, 1);
    EXPECT_NE(Second.Stderr.find("CUBE3D_RECORD file " + Wine::WindowsPath(Gif) +
                                 " cannot be created: another run is recording into it"),
              std::string::npos)
        << Second.Stderr;

    First.Write("2\033");
    First.CloseInput();
    ASSERT_TRUE(First.Ended(std::chrono::seconds(60))) << "the first run still waits";
    const testsupport::Run Run = First.Result().value_or(testsupport::Run{});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    const testsupport::Gif Recorded = ReadGif(Gif);
    ASSERT_EQ(Recorded.Error, "");
    const auto Pngs = ReadFrames(Temp.Path() / "first");
    ASSERT_TRUE(Pngs.has_value());
    ASSERT_EQ(Pngs->size(), 4u);
    // The recording leaves out the last frame, the cube erased as the run ends.
    EXPECT_EQ(Pictures(Recorded), std::vector<graph::Framebuffer>(Pngs->begin(), Pngs->end() - 1));
}

// The program in its window, on a display with a window manager, recording; its console is
// given by each test.
class RecordingInTheWindow : public testing::Test {
  protected:
    void SetUp() override {
        CUBE3D_NEEDS_WINDOWS_BUILD();
        Display_.emplace(1280, 1024);
        ASSERT_TRUE(Display_->Ok()) << Display_->Error();
        WindowManager_.emplace(std::vector<std::string>{"openbox"}, Environment{},
                               Session::Streams{});
        ASSERT_TRUE(WindowManagerManages())
            << "openbox did not start: " << WindowManager_->Errors();
        Windows_.emplace();
        ASSERT_TRUE(Windows_->Ok()) << Windows_->Error();
        setenv("CUBE3D_RECORD", Wine::WindowsPath(Gif_).c_str(), 1);
        setenv("CUBE3D_SCALE", "1", 1);
        unsetenv("CUBE3D_ADAPTER");
    }
    void TearDown() override {
        unsetenv("CUBE3D_RECORD");
        unsetenv("CUBE3D_SCALE");
    }

    // Waits for the window, then turns the cube with 2 and 4, each picture shown before the
    // next key.
    void TurnTheCube() {
        ASSERT_TRUE(WaitFor([this] { return (Window_ = FindWindow("cube3d")).has_value(); }))
            << "no window titled cube3d";
        const unsigned long Id = std::strtoul(Window_->c_str(), nullptr, 0);
        ASSERT_TRUE(WaitFor([Id] {
            return std::strtoul(RunCommand({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) ==
                   Id;
        })) << "the window did not take the focus";
        for (const std::string Keys : {"", "2", "24"}) {
            if (!Keys.empty()) {
                PressKeys({Keys.substr(Keys.size() - 1)});
            }
            const Image Expected = AsShown(PictureAfter(Keys), 1);
            ASSERT_TRUE(WaitFor([&] { return Screenshot(*Window_) == Expected; }))
                << "after " << Keys;
        }
    }

    // The GIF holds the pictures shown, each with its time on the screen; the last one's is
    // written only when the program is told that its run ends.
    void ExpectWholeRecording(bool LastGivenItsTime) {
        const testsupport::Gif Recorded = ReadGif(Gif_);
        ASSERT_EQ(Recorded.Error, "");
        EXPECT_EQ(Pictures(Recorded),
                  (std::vector<graph::Framebuffer>{PictureAfter(""), PictureAfter("2"),
                                                   PictureAfter("24")}));
        for (std::size_t I = 0; I < Recorded.Frames.size(); ++I) {
            if (I + 1 < Recorded.Frames.size() || LastGivenItsTime) {
                EXPECT_GT(Recorded.Frames[I].Delay, 0) << "frame " << I + 1;
            }
        }
    }

    std::optional<Xvfb> Display_;
    std::optional<Session> WindowManager_;
    std::optional<Wine> Windows_;
    TempFolder Temp_;
    const fs::path Gif_ = Temp_.Path() / "run.gif";
    std::optional<std::string> Window_;
};

// In a console inside tmux, as in a terminal: Ctrl+C ends the run, and the console is the
// shell's again, the legend on it.
TEST_F(RecordingInTheWindow, CtrlCInTheConsoleEndsTheRunWithTheLastFrameGivenItsTime) {
    const std::string Socket = (Temp_.Path() / "tmux").string();
    const auto Tmux = [&](std::vector<std::string> Arguments) {
        Arguments.insert(Arguments.begin(), {"tmux", "-u", "-f", "/dev/null", "-S", Socket});
        return RunCommand(Arguments, nullptr, {{"LC_ALL", "C.UTF-8"}});
    };
    const std::string Status = (Temp_.Path() / "status").string();
    Tmux({"new-session", "-d", "-x", "80", "-y", "24", "sh", "-c",
          "trap true INT; \"$2\" \"$0\"; echo $? > \"$1\"; exec sleep 1000",
          WindowsProgram.string(), Status, Wine::Program()});
    ASSERT_TRUE(WaitFor([&] {
        return Tmux({"capture-pane", "-p"}).rfind(Legend, 0) == 0;
    })) << Tmux({"capture-pane", "-p"});
    Tmux({"send-keys", "Enter"});
    TurnTheCube();
    Tmux({"send-keys", "C-c"});
    EXPECT_TRUE(WaitFor([&] { return !ReadFile(Status).empty(); }));
    EXPECT_EQ(std::atoi(ReadFile(Status).c_str()), ControlCExit);
    EXPECT_EQ(Tmux({"capture-pane", "-p"}).rfind(Legend, 0), 0u) << Tmux({"capture-pane", "-p"});
    EXPECT_FALSE(FindWindow("cube3d"));
    ExpectWholeRecording(true);
    Tmux({"kill-server"});
}

// In a console window of wine's own, as Windows opens one for a program started from Explorer:
// its close button ends the run. Wine (8) then ends the program without the CTRL_CLOSE_EVENT
// that Windows sends it, so the last frame keeps the time it was written with: the program is
// not told.
TEST_F(RecordingInTheWindow, ClosingTheConsoleEndsTheRunAndLeavesAWholeRecording) {
    Session Started({Wine::Program(), "start", "/wait", "/unix", WindowsProgram.string()},
                    Environment{}, Session::Streams{});
    const std::string Title = Wine::WindowsPath(WindowsProgram);
    std::optional<std::string> Console;
    ASSERT_TRUE(WaitFor([&] { return (Console = FindWindow(Title)).has_value(); }))
        << "no console window titled " << Title;
    // Enter, once the console has the keyboard (a key sent before goes elsewhere), until the
    // window opens.
    ASSERT_TRUE(WaitFor([&] {
        RunCommand({"xdotool", "windowactivate", "--sync", *Console});
        const unsigned long Id = std::strtoul(Console->c_str(), nullptr, 0);
        if (std::strtoul(RunCommand({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) != Id) {
            return false;
        }
        PressKeys({"Return"});
        return WaitFor([] { return FindWindow("cube3d").has_value(); }, 2s);
    })) << "Enter in the console opened no window";
    TurnTheCube();
    ASSERT_TRUE(RequestClose(*Console));
    EXPECT_TRUE(Started.Ended()) << "the program did not end";
    EXPECT_TRUE(WaitFor([] { return !FindWindow("cube3d"); })) << "the window stayed";
    ExpectWholeRecording(false);
}

} // namespace
