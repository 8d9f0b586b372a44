#include "platform/dospath.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/unit/dospath_cases.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

} // namespace

void ExpectPathCases() {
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

namespace {

TEST(DosPath, MapsDriveCCaseInsensitivelyAndStaysInside) {
    ExpectPathCases();
}

struct RefusalCase {
    const char *Name;
    const char *DosPath;
    const char *Why;
};

TEST(DosPath, RefusalsNameTheirCause) {
    testsupport::TempFolder Drive;
    fs::create_directories(Drive.Path() / "tp" / "bgi");
    std::ofstream(Drive.Path() / "tp" / "bgi" / "image.bgi") << "x";
    std::ofstream(Drive.Path() / "tp" / "bgi" / "Image.BGI") << "x";
    std::ofstream(Drive.Path() / "tp" / "file") << "x";
    // Where the host's file names ignore case (Windows) the second name is the first file.
    const bool NamesKeepCase = std::distance(fs::directory_iterator(Drive.Path() / "tp" / "bgi"),
                                             fs::directory_iterator()) == 2;
    const RefusalCase Cases[] = {
        {"missing", "c:\\tp\\bgi\\WINDOW.BGI", "c:\\tp\\bgi\\WINDOW.BGI not found"},
        {"names that differ only in case", "c:\\tp\\bgi\\IMAGE.BGI",
         "ambiguous: Image.BGI and image.bgi in "},
        {"a file on the way", "c:\\tp\\file\\IMAGE.BGI", "cannot be read: Not a directory"},
        {"another drive", "d:\\IMAGE.BGI", "only drive C: is mapped"},
    };
    for (const RefusalCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        if (!NamesKeepCase && std::string_view(C.Name) == "names that differ only in case") {
            std::string Why;
            EXPECT_TRUE(dospath::Resolve(C.DosPath, Drive.Path(), Why)) << Why;
            continue;
        }
        std::string Why;
        EXPECT_FALSE(dospath::Resolve(C.DosPath, Drive.Path(), Why));
        EXPECT_NE(Why.find(C.Why), std::string::npos) << Why;
    }
    const fs::path NotADrive[] = {Drive.Path() / "missing", Drive.Path() / "tp" / "file"};
    const char *NotADriveWhy[] = {"No such file or directory", "it is not a folder"};
    for (int I = 0; I < 2; ++I) {
        std::string Why;
        EXPECT_FALSE(dospath::Resolve("c:\\tp", NotADrive[I], Why));
        EXPECT_EQ(Why,
                  "drive C: (" + NotADrive[I].string() + ") cannot be used: " + NotADriveWhy[I]);
    }
}

TEST(DosPath, DriveCFollowsItsSetting) {
    testsupport::ScopedEnvironment Environment;
    Environment.Set("CUBE3D_DRIVE_C", "/some/where");
    EXPECT_EQ(dospath::DriveC(), fs::path("/some/where"));
    Environment.Set("CUBE3D_DRIVE_C", nullptr);
    EXPECT_NE(dospath::DriveC(), fs::path("/some/where"));
}

} // namespace
