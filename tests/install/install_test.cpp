// The program installed under a prefix of its own, as a package installs it: it finds its
// drivers where the install put them, with no setting.
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Install, TheInstalledProgramFindsItsDrivers) {
    testsupport::TempFolder Prefix;
    const std::string Command = "cmake --install '" + std::string(CUBE3D_BUILD_DIR) +
                                "' --prefix '" + Prefix.Path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(Command.c_str()), 0);
    testsupport::TempFolder Frames;
    const auto Run = testsupport::RunProgram(Prefix.Path() / "bin" / "cube3d", "\n1\033",
                                             {{"CUBE3D_ADAPTER", "image"},
                                              {"CUBE3D_FRAMES", (Frames.Path() / "out").string()},
                                              {"CUBE3D_DRIVE_C", ""}});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    const auto Written = testsupport::ReadFrames(Frames.Path() / "out");
    ASSERT_TRUE(Written);
    EXPECT_EQ(Written->size(), 3U);
}

} // namespace
