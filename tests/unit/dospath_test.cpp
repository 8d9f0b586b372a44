#include "platform/dospath.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

using namespace std::string_view_literals;

struct PathCase {
    std::string_view DosPath;
    const char *Expected; // relative to drive C:, or nullptr when refused
};

const PathCase PathCases[] = {
    {"c:\\tp\\bgi\\IMAGE.BGI", "TP/Bgi/image.bgi"},
    {"C:\\TP\\BGI\\image.bgi", "TP/Bgi/image.bgi"},
    {"c:/tp/bgi/", "TP/Bgi"},
    {"c:\\tp\\.\\bgi\\\\IMAGE.BGI", "TP/Bgi/image.bgi"},
    {"\\tp\\bgi", "TP/Bgi"},
    {"c:\\tp\\bgi\\WINDOW.BGI", nullptr},
    {"c:\\tp\\..\\..\\outside", nullptr},
    {"c:\\..", nullptr},
    {"d:\\tp\\bgi\\IMAGE.BGI", nullptr},
    // The system reads a name up to a zero byte, so this would be "..".
    {"c:\\..\0\\outside"sv, nullptr},
    {"c:\\tp\\bgi\\IMAGE.BGI\0.txt"sv, nullptr},
};

TEST(DosPath, MapsDriveCCaseInsensitivelyAndStaysInside) {
    testsupport::TempFolder Drive;
    fs::create_directories(Drive.Path() / "TP" / "Bgi");
    std::ofstream(Drive.Path() / "TP" / "Bgi" / "image.bgi") << "x";
    fs::create_directories(Drive.Path().parent_path() / "outside");

    for (const PathCase &C : PathCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(C.DosPath)));
        std::string Why;
        const auto Found = dospath::Resolve(C.DosPath, Drive.Path(), Why);
        if (C.Expected == nullptr) {
            EXPECT_FALSE(Found);
            EXPECT_NE(Why, "");
        } else {
            ASSERT_TRUE(Found) << Why;
            EXPECT_EQ(*Found, Drive.Path() / C.Expected);
        }
    }
}

TEST(DosPath, DriveCFollowsItsSetting) {
    setenv("CUBE3D_DRIVE_C", "/some/where", 1);
    EXPECT_EQ(dospath::DriveC(), fs::path("/some/where"));
    unsetenv("CUBE3D_DRIVE_C");
    EXPECT_NE(dospath::DriveC(), fs::path("/some/where"));
}

} // namespace
