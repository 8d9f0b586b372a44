// The Windows host's files (run under wine): the one conversion of a path for the system, which
// refuses a device's name and gives a long path in its long form, and a folder past 260
// characters made, opened, written in and listed through it.
#include "platform/files.h"

#include "tests/support/case_names.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Compares files::WidePath with a table of expected wide strings, then tries its refusals, then
// uses its result on a real folder tree. The rows share this relative tail of 120 + 1 + 120 + 1 +
// 40 = 282 characters, which is past 260 before a drive or share goes in front.
const std::string Long =
    std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\" + std::string(40, 'c');

struct WideCase {
    std::string Name;
    std::string Path;
    std::wstring Given;
};

void PrintTo(const WideCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

const std::vector<WideCase> WideCases = {
    {"a short name stays as it is", "frames\\cube.gif", L"frames\\cube.gif"},
    {"a short full path stays as it is", "C:/frames/cube.gif", L"C:/frames/cube.gif"},
    {"a long full path takes the long form", "C:\\" + Long, L"\\\\?\\C:\\" + files::Wide(Long)},
    {"a long path with slashes and dots is made full first",
     "C:/x/../" + std::string(120, 'a') + "/./" + std::string(120, 'b') + "/" +
         std::string(40, 'c'),
     L"\\\\?\\C:\\" + files::Wide(Long)},
    {"a long share's path takes the share's long form", "\\\\server\\share\\" + Long,
     L"\\\\?\\UNC\\server\\share\\" + files::Wide(Long)},
    {"a long form stays as it is", "\\\\?\\C:\\" + Long, L"\\\\?\\C:\\" + files::Wide(Long)},
    {"a long path through the device prefix takes the long form", "\\\\.\\C:\\" + Long,
     L"\\\\?\\C:\\" + files::Wide(Long)},
};

class WidePaths : public testing::TestWithParam<WideCase> {};

TEST_P(WidePaths, AreWhatTheSystemIsGiven) {
    // Starts at -1 so that the 0 expected below has to come from the call.
    int Error = -1;
    EXPECT_EQ(files::WidePath(GetParam().Path, Error), GetParam().Given);
    EXPECT_EQ(Error, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, WidePaths, testing::ValuesIn(WideCases), testsupport::CaseName());

TEST(WidePath, RefusesADevicesNameWithOneReason) {
    for (const char *Device : {"CON", "c:\\frames\\lpt1.gif", "\\\\.\\NUL", "CONIN$"}) {
        int Error = 0;
        EXPECT_EQ(files::WidePath(Device, Error), L"") << Device;
        EXPECT_EQ(Error, files::ErrorIsDevice) << Device;
        EXPECT_EQ(files::PathError(Device), files::ErrorIsDevice) << Device;
        EXPECT_EQ(files::ErrorText(Error), "it is a device");
    }
    // An ordinary name has to pass, or a check that refused everything would satisfy the loop
    // above.
    EXPECT_EQ(files::PathError("frames"), 0);
}

// Past MAX_PATH, where the plain form of every call gives up.
TEST(LongFolder, IsOpenedWrittenInAndListed) {
    testsupport::TempFolder Temp;
    std::string Path = Temp.Path().u8string();
    int Error = 0;
    // One level at a time, because CreateDirectoryW makes only the last folder of a path and needs
    // its parent to exist.
    for (const std::string &Part : {std::string(120, 'a'), std::string(120, 'b')}) {
        Path += "\\" + Part;
        ASSERT_NE(CreateDirectoryW(files::WidePath(Path, Error).c_str(), nullptr), 0)
            << files::ErrorText(files::LastError());
    }
    // The two parts add 2 * 121 = 242 characters, so the temporary folder's own path must have at
    // least 19 for the test to mean anything.
    ASSERT_GT(Path.size(), 260u);
    const files::Folder Folder = files::Folder::Open(Path, Error);
    ASSERT_EQ(Error, 0) << files::ErrorText(Error);
    files::File Made = Folder.Create("cube.gif", Error);
    ASSERT_EQ(Error, 0) << files::ErrorText(Error);
    EXPECT_EQ(Made.Write("GIF", 3), 0);
    EXPECT_EQ(Made.Close(), 0);
    // The listing after this must hold the new name alone, which also shows that cube.gif is gone.
    EXPECT_EQ(Folder.NameWithoutReplacing("cube.gif", "run.gif"), 0);
    std::vector<std::string> Names;
    EXPECT_EQ(files::FolderNames(Path, Names), 0);
    EXPECT_EQ(Names, std::vector<std::string>{"run.gif"});
    EXPECT_EQ(Folder.Remove("run.gif"), 0);
    // Emptied so that run.gif from the first listing cannot be mistaken for a file still there.
    Names.clear();
    EXPECT_EQ(files::FolderNames(Path, Names), 0);
    EXPECT_TRUE(Names.empty());
}

} // namespace
