#include "platform/dospath.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct PathCase {
    const char *DosPath;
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
};

TEST(DosPath, MapsDriveCCaseInsensitivelyAndStaysInside) {
    testsupport::TempFolder Drive;
    fs::create_directories(Drive.Path() / "TP" / "Bgi");
    std::ofstream(Drive.Path() / "TP" / "Bgi" / "image.bgi") << "x";
    fs::create_directories(Drive.Path().parent_path() / "outside");

    for (const PathCase &C : PathCases) {
        SCOPED_TRACE(C.DosPath);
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
