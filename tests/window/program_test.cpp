// The real program in a real window, as a user meets it: the legend and Enter on standard
// input, then keys pressed in the window on a private Xvfb display, the window photographed
// and compared pixel for pixel with the picture the program's key loop draws for the same keys
// (and, for the held key, with the frames the image adapter writes).
#include "platform/graph.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"
#include "tests/support/x_pictures.h"
#include "tests/support/x_tools.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace testsupport;

namespace {

const std::string Program = CUBE3D_PROGRAM;

constexpr int W = graph::Width;
constexpr int H = graph::Height;

// The program started on a private display and let through the legend with Enter.
class ProgramInWindow : public testing::Test {
  protected:
    void Start(Environment Changes = {}) {
        if (!Display_) {
            Display_.emplace(1280, 1024);
        }
        ASSERT_TRUE(Display_->Ok()) << Display_->Error();
        // Found by detection, as on a desktop: no adapter named.
        Changes["CUBE3D_ADAPTER"] = "";
        Changes["SDL_VIDEODRIVER"] = "";
        Started_.emplace(Program, Changes);
        Started_->Write("\n");
        ASSERT_TRUE(WaitFor([this] {
            return (Window_ = FindWindow("cube3d")).has_value() || !Started_->Running();
        })) << "no window titled cube3d";
        ASSERT_TRUE(Window_) << "the program ended: " << Started_->Errors();
        // The window takes the keyboard itself; keys are sent to whatever has the focus.
        const unsigned long Id = std::strtoul(Window_->c_str(), nullptr, 0);
        ASSERT_TRUE(WaitFor([Id] {
            return std::strtoul(RunCommand({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) ==
                   Id;
        })) << "the window did not take the focus"
            << (WindowManager_ ? "; window manager: " + WindowManager_->Errors() +
                                     (WindowManager_->Running() ? " (running)" : " (ended)")
                               : "");
    }

    // A display with a window manager, as on a desktop.
    void StartWindowManager(int ScreenWidth, int ScreenHeight) {
        Display_.emplace(ScreenWidth, ScreenHeight);
        ASSERT_TRUE(Display_->Ok()) << Display_->Error();
        WindowManager_.emplace(std::vector<std::string>{"openbox"}, Environment{},
                               Session::Streams{});
        ASSERT_TRUE(WindowManagerManages())
            << "openbox did not start: " << WindowManager_->Errors();
    }

    // Waits for the window to show picture At scale; the Last difference when it does not.
    std::string Shows(const graph::Framebuffer &Picture, int Scale) {
        const Image Expected = AsShown(Picture, Scale);
        Image Last;
        WaitFor([&] { return (Last = Screenshot(*Window_)) == Expected; }, 20s);
        return Last == Expected ? "" : DescribeDifference(Last, Expected);
    }

    // The program's exit code once it has ended; nothing when it still runs after 20 s.
    std::optional<int> Ended() {
        if (!Started_->Ended()) {
            return std::nullopt;
        }
        return Started_->Result()->ExitCode;
    }

    // Ends the run and checks it ended as a user expects: exit code 0, the legend shown.
    void ExpectCleanEnd() {
        const auto Code = Ended();
        ASSERT_TRUE(Code) << "the program did not end";
        EXPECT_EQ(*Code, 0) << Started_->Errors();
        EXPECT_NE(Started_->Output().find(Legend), std::string::npos) << Started_->Output();
        EXPECT_FALSE(FindWindow("cube3d")) << "the window stayed";
    }

    std::optional<Xvfb> Display_;
    std::optional<Session> WindowManager_;
    std::optional<Session> Started_;
    std::optional<std::string> Window_;
};

TEST_F(ProgramInWindow, ShowsTheStartPictureAtScale1AndEndsOnEsc) {
    Start({{"CUBE3D_SCALE", "1"}});
    EXPECT_EQ(Shows(PictureAfter(""), 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(ProgramInWindow, TurnsTheCubeAtScale2WithMainRowAndKeypadDigits) {
    Start({{"CUBE3D_SCALE", "2"}});
    ASSERT_EQ(Shows(PictureAfter(""), 2), "");
    PressKeys({"1", "KP_3", "5", "7"});
    EXPECT_EQ(Shows(PictureAfter("1357"), 2), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(ProgramInWindow, AltNIsOne) {
    Start({{"CUBE3D_SCALE", "1"}});
    PressKeys({"alt+n"});
    EXPECT_EQ(Shows(PictureAfter("1"), 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(ProgramInWindow, UpChangesNothing) {
    Start({{"CUBE3D_SCALE", "1"}});
    // Up is a zero and 'H'; had it run any command, the picture after "3" would differ.
    PressKeys({"Up", "3", "Up"});
    EXPECT_EQ(Shows(PictureAfter("3"), 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(ProgramInWindow, AHeldKeyRepeats) {
    Start({{"CUBE3D_SCALE", "1"}});
    // The picture after each number of Presses of "1", from the image adapter: the window
    // shows what the image adapter writes.
    const auto Frames = ImageAdapterFrames(Program, std::string(100, '1'));
    // The start picture and one after each press; the black one at Esc is not needed.
    ASSERT_GE(Frames.size(), 101u);
    std::vector<Image> AfterPresses;
    for (int N = 0; N <= 100; ++N) {
        AfterPresses.push_back(AsShown(Frames[static_cast<std::size_t>(N)], 1));
    }

    // The server repeats a held key after its delay, 25 times a second.
    ASSERT_TRUE(SetKeyRepeat(500, 25)) << "xset (x11-xserver-utils) is missing";
    RunCommand({"xdotool", "keydown", "1"});
    std::this_thread::sleep_for(1500ms);
    RunCommand({"xdotool", "keyup", "1"});
    int Presses = -1;
    EXPECT_TRUE(WaitFor([&] {
        const Image shown = Screenshot(*Window_);
        const auto At = std::find(AfterPresses.begin(), AfterPresses.end(), shown);
        Presses = At == AfterPresses.end() ? -1 : static_cast<int>(At - AfterPresses.begin());
        return Presses >= 2;
    })) << "pressed "
        << Presses << " times";
    RecordProperty("presses", Presses);
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(ProgramInWindow, RecordsEveryPictureForAsLongAsItWasShown) {
    testsupport::TempFolder Folder;
    const std::string GifFile = (Folder.Path() / "run.gif").string();
    using Clock = std::chrono::steady_clock;
    const auto Started = Clock::now();
    Start({{"CUBE3D_SCALE", "1"}, {"CUBE3D_RECORD", GifFile}});
    ASSERT_EQ(Shows(PictureAfter(""), 1), "");
    const auto FirstSeen = Clock::now();
    std::string Typed;
    for (const char *Key : {"2", "4", "8"}) {
        PressKeys({Key});
        Typed += Key;
        ASSERT_EQ(Shows(PictureAfter(Typed), 1), "");
    }
    const auto Esc = Clock::now();
    PressKeys({"Escape"});
    ExpectCleanEnd();
    const auto Ended = Clock::now();

    const testsupport::Gif Recorded = testsupport::ReadGif(GifFile);
    ASSERT_EQ(Recorded.Error, "");
    // Every picture shown but the screen erased at Escape, which the recording leaves out.
    auto Expected = testsupport::ImageAdapterFrames(Program, Typed);
    Expected.pop_back();
    ASSERT_EQ(Recorded.Frames.size(), Expected.size());
    int Total = 0;
    for (std::size_t I = 0; I < Expected.size(); ++I) {
        EXPECT_EQ(Recorded.Frames[I].Pixels, Expected[I]) << "frame " << I + 1;
        EXPECT_GT(Recorded.Frames[I].Delay, 0) << "frame " << I + 1;
        Total += Recorded.Frames[I].Delay;
    }
    // The first picture was shown before the test saw it, the last stayed until after Escape
    // was pressed; the whole run lies within the start and the end.
    const auto Hundredths = [](Clock::duration D) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(D).count() / 10.0;
    };
    EXPECT_GE(Total, Hundredths(Esc - FirstSeen) - 2);
    EXPECT_LE(Total, Hundredths(Ended - Started) + 2);
}

TEST_F(ProgramInWindow, ClosingTheWindowEndsAsEsc) {
    Start({{"CUBE3D_SCALE", "1"}});
    PressKeys({"2"});
    ASSERT_EQ(Shows(PictureAfter("2"), 1), "");
    ASSERT_TRUE(RequestClose(*Window_));
    ExpectCleanEnd();
}

TEST_F(ProgramInWindow, LosingTheDisplayEndsWithAMessage) {
    Start({{"CUBE3D_SCALE", "1"}});
    ASSERT_EQ(Shows(PictureAfter(""), 1), "");
    Display_->Kill();
    const auto Code = Ended();
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 1);
    EXPECT_NE(Started_->Errors().find("display was lost"), std::string::npos) << Started_->Errors();
}

// Another client destroying the window (as xdotool windowclose does), while the program waits
// for a key or works through a flood of them: a message and exit code 1, as for a lost display.
TEST_F(ProgramInWindow, AWindowDestroyedByAnotherProgramEndsWithAMessage) {
    for (const bool Flood : {false, true}) {
        SCOPED_TRACE(Flood ? "during a key flood" : "idle");
        Start({{"CUBE3D_SCALE", "1"}});
        ASSERT_EQ(Shows(PictureAfter(""), 1), "");
        std::optional<Session> Keys;
        if (Flood) {
            std::vector<std::string> Argv = {"xdotool", "key", "--delay", "1"};
            Argv.insert(Argv.end(), 400, "1");
            Keys.emplace(Argv, Environment{}, Session::Streams{});
            const Image Before = AsShown(PictureAfter(""), 1);
            ASSERT_TRUE(WaitFor([&] { return !(Screenshot(*Window_) == Before); }))
                << "the keys did not arrive";
        }
        RunCommand({"xdotool", "windowclose", *Window_});
        const auto Code = Ended();
        ASSERT_TRUE(Code) << "the program did not end";
        EXPECT_EQ(*Code, 1);
        // The sanitizer build may add its own report after it.
        const std::string Errors = Started_->Errors();
        EXPECT_EQ(Errors.substr(0, Errors.find('\n') + 1),
                  "cube3d: the window was destroyed by another program\n");
        EXPECT_EQ(Errors.find("X Error"), std::string::npos) << Errors;
        EXPECT_NE(Started_->Output().find(Legend), std::string::npos) << Started_->Output();
        if (Keys) {
            Keys->Ended();
        }
    }
}

TEST_F(ProgramInWindow, F11FillsTheScreenCentredAtAWholeFactorAndComesBack) {
    // Full screen is the window manager's to grant, so this display has one.
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(1400, 1050));
    Start({{"CUBE3D_SCALE", "1"}});
    const auto StartPicture = PictureAfter("");
    ASSERT_EQ(Shows(StartPicture, 1), "");

    PressKeys({"F11"});
    // 1400x1050 holds the picture twice over: 1280x960 with 60 and 45 black pixels around.
    const auto Twice = [](const graph::Framebuffer &P) {
        return Render(std::vector<std::uint8_t>(P.begin(), P.end()), W, H, 2, 1400, 1050, 60, 45);
    };
    Image Last;
    EXPECT_TRUE(WaitFor([&] { return (Last = Screenshot(*Window_)) == Twice(StartPicture); }))
        << DescribeDifference(Last, Twice(StartPicture));
    PressKeys({"4"});
    const auto AfterFour = PictureAfter("4");
    EXPECT_TRUE(WaitFor([&] { return (Last = Screenshot(*Window_)) == Twice(AfterFour); }))
        << DescribeDifference(Last, Twice(AfterFour));

    PressKeys({"F11"});
    EXPECT_EQ(Shows(AfterFour, 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

// With no window manager nobody grants full screen: F11, pressed once or twice, leaves the
// whole picture where it was, and the keys after it still turn the cube.
TEST_F(ProgramInWindow, F11WithNoWindowManagerLeavesThePictureWhole) {
    // Room for the window twice over, so that a picture drawn at the screen's size would show.
    Display_.emplace(1600, 1200);
    Start({{"CUBE3D_SCALE", "2"}});
    const auto Frames = ImageAdapterFrames(Program, "12");
    ASSERT_GE(Frames.size(), 3u);
    ASSERT_EQ(Shows(Frames[0], 2), "");
    PressKeys({"F11", "1"});
    EXPECT_EQ(Shows(Frames[1], 2), "") << "after F11";
    PressKeys({"F11", "2"});
    EXPECT_EQ(Shows(Frames[2], 2), "") << "after F11 again";
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

TEST_F(ProgramInWindow, RestoringAMinimisedWindowShowsThePictureAgain) {
    ASSERT_NO_FATAL_FAILURE(StartWindowManager(1280, 1024));
    Start({{"CUBE3D_SCALE", "1"}});
    PressKeys({"6"});
    const auto AfterSix = PictureAfter("6");
    ASSERT_EQ(Shows(AfterSix, 1), "");
    RunCommand({"xdotool", "windowminimize", "--sync", *Window_});
    RunCommand({"xdotool", "windowactivate", "--sync", *Window_});
    EXPECT_EQ(Shows(AfterSix, 1), "");
    PressKeys({"Escape"});
    ExpectCleanEnd();
}

// SDL's silent fall-back to an invisible video driver is no display: with no terminal either,
// the program ends with the kernel's message.
TEST(ProgramWithoutAWindow, AnInvisibleVideoDriverIsNoDisplay) {
    Xvfb Server(1280, 1024);
    ASSERT_TRUE(Server.Ok()) << Server.Error();
    const auto Run =
        RunProgram(Program, "\n1\033", {{"CUBE3D_ADAPTER", ""}, {"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_NE(Run.Stdout.find(GraphError), std::string::npos) << Run.Stdout;
    EXPECT_NE(Run.Stderr.find("invisible"), std::string::npos) << Run.Stderr;
}

} // namespace
