// The real program in a window on Wayland, as a user of a Wayland desktop meets it: the legend
// and Enter on standard input, then keys pressed in weston, whose output is photographed and
// compared pixel for pixel with the frames the image adapter writes for the same keys.
#include "tests/support/program.h"
#include "tests/support/weston.h"
#include "tests/support/x_pictures.h"
#include "tests/support/x_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace testsupport;

namespace {

const std::string Program = CUBE3D_PROGRAM;

constexpr int W = graph::Width;
constexpr int H = graph::Height;

// weston's output: the window is put full screen on it, which holds the picture twice over
// with 60 and 45 black pixels around.
constexpr int OutputWidth = 1400;
constexpr int OutputHeight = 1050;

Image OnTheOutput(const graph::Framebuffer &Picture) {
    return Render(std::vector<std::uint8_t>(Picture.begin(), Picture.end()), W, H, 2, OutputWidth,
                  OutputHeight, (OutputWidth - 2 * W) / 2, (OutputHeight - 2 * H) / 2);
}

// The program started as a client of a private weston and let through the legend with Enter.
class ProgramOnWayland : public testing::Test {
  protected:
    void Start(const Environment &Changes) {
        ASSERT_TRUE(Compositor_.Ok()) << Compositor_.Error();
        Environment With = Compositor_.ClientEnvironment();
        // Found by detection, as on a desktop: no adapter named.
        With["CUBE3D_ADAPTER"] = "";
        With["SDL_VIDEODRIVER"] = "";
        for (const auto &[Name, Value] : Changes) {
            With[Name] = Value;
        }
        // In a sanitizer build: SDL's Wayland backend, libdecor and Mesa's EGL driver leave
        // allocations behind at exit, and Mesa's driver is unloaded by then, so its frames have
        // no name to suppress them by. Every other finding still ends the run, and the
        // program's own leaks are looked for in the same runs on X11.
        if (const char *Options = std::getenv("ASAN_OPTIONS")) {
            With["ASAN_OPTIONS"] = std::string(Options) + ":detect_leaks=0";
        }
        Started_.emplace(Program, With);
        Started_->Write("\n");
    }

    // Waits for the output to show Picture; the last difference when it does not.
    std::string Shows(const graph::Framebuffer &Picture) {
        const Image Expected = OnTheOutput(Picture);
        Image Last;
        WaitFor(
            [&] { return (Last = Compositor_.Screenshot()) == Expected || !Started_->Running(); });
        if (Last == Expected) {
            return "";
        }
        return DescribeDifference(Last, Expected) +
               (Started_->Running() ? "" : "; the program ended: " + Started_->Errors());
    }

    Weston Compositor_{OutputWidth, OutputHeight};
    std::optional<Session> Started_;
};

struct WaylandChoice {
    const char *Name;
    Environment Changes;
};

void PrintTo(const WaylandChoice &C, std::ostream *Os) {
    *Os << C.Name;
}

class WaylandChosen : public ProgramOnWayland, public testing::WithParamInterface<WaylandChoice> {};

TEST_P(WaylandChosen, ShowsThePicturesExactlyAndEndsOnEsc) {
    Environment Changes = GetParam().Changes;
    if (Changes.count("DISPLAY") != 0) {
        Changes["DISPLAY"] = Compositor_.XDisplay();
    }
    ASSERT_NO_FATAL_FAILURE(Start(Changes));
    const auto Frames = ImageAdapterFrames(Program, "1357");
    ASSERT_GE(Frames.size(), 5u);
    ASSERT_EQ(Shows(Frames[0]), "");
    PressKeys({"1", "KP_3"});
    EXPECT_EQ(Shows(Frames[2]), "");
    PressKeys({"5", "7"});
    EXPECT_EQ(Shows(Frames[4]), "");
    // On weston's output, not in a window of the X display weston runs on.
    EXPECT_FALSE(FindWindow("cube3d"));
    PressKeys({"Escape"});
    ASSERT_TRUE(Started_->Ended()) << "the program did not end";
    EXPECT_EQ(Started_->Result()->ExitCode, 0) << Started_->Errors();
    EXPECT_NE(Started_->Output().find(Legend), std::string::npos) << Started_->Output();
    EXPECT_EQ(Started_->Errors().find("cube3d:"), std::string::npos) << Started_->Errors();
}

const WaylandChoice Choices[] = {
    {"only_WAYLAND_DISPLAY", {}},
    // DISPLAY is weston's own X display here: SDL would take X first but is told otherwise.
    {"SDL_VIDEODRIVER_wayland_beside_DISPLAY",
     {{"DISPLAY", "weston's"}, {"SDL_VIDEODRIVER", "wayland"}}},
};

INSTANTIATE_TEST_SUITE_P(Wayland, WaylandChosen, testing::ValuesIn(Choices),
                         [](const testing::TestParamInfo<WaylandChoice> &Info) {
                             return std::string(Info.param.Name);
                         });

TEST_F(ProgramOnWayland, LosingTheCompositorEndsWithAMessage) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const auto Frames = ImageAdapterFrames(Program, "");
    ASSERT_FALSE(Frames.empty());
    ASSERT_EQ(Shows(Frames[0]), "");
    Compositor_.Kill();
    ASSERT_TRUE(Started_->Ended()) << "the program did not end";
    EXPECT_EQ(Started_->Result()->ExitCode, 1);
    EXPECT_NE(Started_->Errors().find("cube3d: the connection to the display was lost: "),
              std::string::npos)
        << Started_->Errors();
    EXPECT_NE(Started_->Output().find(Legend), std::string::npos) << Started_->Output();
}

} // namespace
