// The Windows host under wine: detection, drive C: beside cube3d.exe or where CUBE3D_DRIVE_C
// says (in UTF-8, with / or \), names matched without regard to case, and driver files that
// are no driver of this version refused with the reason, the program going on to its message.
#include "tests/support/case_names.h"
#include "tests/support/program.h"
#include "tests/support/wine.h"
#include "tests/windows/windows_build.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace testsupport;
using namespace windowstest;

namespace fs = std::filesystem;

namespace {

const fs::path BuiltDrivers = WindowsBuild / "drive_c" / "tp" / "bgi";
const fs::path Modules = WindowsBuild / "tests" / "kit" / "modules";

// The program on its own in a folder of the test's (a name beyond ASCII, as a user's folder may
// have), a drive_c beside it whose folders are named in another case.
class WindowsHost : public testing::Test {
  protected:
    void SetUp() override {
        CUBE3D_NEEDS_WINDOWS_BUILD();
        ASSERT_TRUE(Windows_.Ok()) << Windows_.Error();
        fs::create_directories(Bgi_);
        fs::copy_file(WindowsProgram, Folder_ / "cube3d.exe");
    }

    // Runs the program with these settings, Enter and a key typed; standard input stays open,
    // so that a program that read keys would wait for ever.
    testsupport::Run RunWith(Environment Changes) {
        Changes.emplace("CUBE3D_ADAPTER", "image");
        return RunProgram(Wine::Program(), "\n1", Changes, true,
                          {(Folder_ / "cube3d.exe").string()});
    }

    // The screen did not open: exit code 1, the kernel's message after the legend, and one
    // line on standard error holding Said.
    void ExpectRefused(const testsupport::Run &Result, const std::string &Said) {
        EXPECT_EQ(Result.ExitCode, 1) << Result.Stderr;
        EXPECT_EQ(Result.Stdout, WindowsLegend + WindowsLines(GraphError));
        EXPECT_NE(Result.Stderr.find(Said), std::string::npos) << Result.Stderr;
        EXPECT_EQ(Result.Stderr.find('\n'), Result.Stderr.size() - 1)
            << "one line: " << Result.Stderr;
    }

    Wine Windows_;
    TempFolder Temp_;
    const fs::path Folder_ = Temp_.Path() / "Программы";
    const fs::path Bgi_ = Folder_ / "drive_c" / "TP" / "Bgi";
};

// No display and standard input a pipe: the window is tried first, then the console.
TEST_F(WindowsHost, DetectionTriesTheWindowThenTheConsole) {
    const testsupport::Run Result =
        RunProgram(Wine::Program(), "\n1", {{"CUBE3D_ADAPTER", ""}, {"DISPLAY", ""}}, true,
                   {WindowsProgram.string()});
    EXPECT_EQ(Result.ExitCode, 1) << Result.Stderr;
    EXPECT_EQ(Result.Stdout, WindowsLegend + WindowsLines(GraphError));
    const std::size_t Window = Result.Stderr.find("window: cannot open a window");
    const std::size_t Terminal = Result.Stderr.find("terminal: standard input is not a console");
    EXPECT_NE(Window, std::string::npos) << Result.Stderr;
    EXPECT_NE(Terminal, std::string::npos) << Result.Stderr;
    EXPECT_LT(Window, Terminal) << Result.Stderr;
}

struct DriveCase {
    std::string Name;
    // Where the driver file goes and the settings that find it, given the program's folder.
    std::function<void(const fs::path &, Environment &)> Arrange;
};

void PrintTo(const DriveCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

const std::vector<DriveCase> DriveCases = {
    {"drive C: beside the program, names in any case",
     [](const fs::path &Folder, Environment &) {
         std::ofstream(Folder / "drive_c" / "TP" / "Bgi" / "image.bgi") << "not a driver";
     }},
    {"CUBE3D_DRIVE_C in UTF-8 with backslashes",
     [](const fs::path &Folder, Environment &Settings) {
         fs::create_directories(Folder / "Диск C" / "tp" / "BGI");
         std::ofstream(Folder / "Диск C" / "tp" / "BGI" / "Image.Bgi") << "not a driver";
         Settings["CUBE3D_DRIVE_C"] = Wine::WindowsPath(Folder / "Диск C");
     }},
    {"CUBE3D_DRIVE_C with slashes",
     [](const fs::path &Folder, Environment &Settings) {
         fs::create_directories(Folder / "other" / "tp" / "bgi");
         std::ofstream(Folder / "other" / "tp" / "bgi" / "IMAGE.BGI") << "not a driver";
         std::string Path = Wine::WindowsPath(Folder / "other");
         for (char &C : Path) {
             C = C == '\\' ? '/' : C;
         }
         Settings["CUBE3D_DRIVE_C"] = Path;
     }},
};

class WindowsDriveC : public WindowsHost, public testing::WithParamInterface<DriveCase> {};

// The file is found, so it is the file that is refused.
TEST_P(WindowsDriveC, FindsTheDriverFile) {
    Environment Settings;
    GetParam().Arrange(Folder_, Settings);
    ExpectRefused(RunWith(Settings),
                  "c:\\tp\\bgi\\IMAGE.BGI does not load: it is not a Windows DLL");
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsDriveC, testing::ValuesIn(DriveCases),
                         testsupport::CaseName());

TEST_F(WindowsHost, RefusalsNameTheirRealCause) {
    const struct {
        const char *Name;
        std::function<void(Environment &)> Arrange;
        std::string Said;
    } Cases[] = {
        {"drive C: is missing",
         [&](Environment &Settings) {
             Settings["CUBE3D_DRIVE_C"] = Wine::WindowsPath(Folder_ / "missing");
         },
         "drive C: (" + Wine::WindowsPath(Folder_ / "missing") + ") cannot be used: "},
        {"drive C: is a file",
         [&](Environment &Settings) {
             std::ofstream(Folder_ / "file") << "x";
             Settings["CUBE3D_DRIVE_C"] = Wine::WindowsPath(Folder_ / "file");
         },
         "drive C: (" + Wine::WindowsPath(Folder_ / "file") +
             ") cannot be used: it is not a folder"},
        {"no driver file", [](Environment &) {},
         "c:\\tp\\bgi\\IMAGE.BGI not found (drive C: is " + Wine::WindowsPath(Folder_ / "drive_c") +
             ")"},
        {"two names differ only in case",
         [&](Environment &) {
             std::ofstream(Bgi_ / "image.bgi") << "x";
             std::ofstream(Bgi_ / "Image.BGI") << "x";
         },
         "c:\\tp\\bgi\\IMAGE.BGI: ambiguous: Image.BGI and image.bgi in " +
             Wine::WindowsPath(Bgi_) + " differ only in case"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove_all(Bgi_);
        fs::create_directories(Bgi_);
        Environment Settings;
        C.Arrange(Settings);
        ExpectRefused(RunWith(Settings), C.Said);
    }
}

// A copy of a file's first Size bytes.
void CopyPrefix(const fs::path &From, const fs::path &To, std::size_t Size) {
    const std::string Bytes = ReadFile(From);
    ASSERT_GT(Bytes.size(), Size);
    std::ofstream(To, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Size));
}

// A copy of a DLL that says it is for another machine (i386).
void OtherMachine(const fs::path &From, const fs::path &To) {
    std::string Bytes = ReadFile(From);
    ASSERT_GT(Bytes.size(), 0x40u);
    const auto Pe = static_cast<std::size_t>(static_cast<unsigned char>(Bytes[0x3C]) |
                                             static_cast<unsigned char>(Bytes[0x3D]) << 8);
    ASSERT_EQ(Bytes.compare(Pe, 4, std::string("PE\0\0", 4)), 0);
    Bytes[Pe + 4] = '\x4C';
    Bytes[Pe + 5] = '\x01';
    std::ofstream(To, std::ios::binary) << Bytes;
}

TEST_F(WindowsHost, AFileThatIsNotADriverOfThisVersionIsRefusedWithAReason) {
    const fs::path Real = BuiltDrivers / "WINDOW.BGI";
    const struct {
        const char *Name;
        std::function<void(const fs::path &)> Make;
        std::string Reason;
    } Cases[] = {
        {"cut off inside the DOS header", [&](const fs::path &F) { CopyPrefix(Real, F, 40); },
         "it is not a Windows DLL"},
        {"cut off after 1000 bytes", [&](const fs::path &F) { CopyPrefix(Real, F, 1000); },
         "beyond the end of the file"},
        {"cut off after 4096 bytes", [&](const fs::path &F) { CopyPrefix(Real, F, 4096); },
         "beyond the end of the file"},
        {"cut off after 8192 bytes", [&](const fs::path &F) { CopyPrefix(Real, F, 8192); },
         "beyond the end of the file"},
        {"empty", [](const fs::path &F) { std::ofstream{F}; }, "the file is empty"},
        {"a folder", [](const fs::path &F) { fs::create_directory(F); }, "it is a folder"},
        {"a FIFO", [](const fs::path &F) { ASSERT_EQ(mkfifo(F.c_str(), 0600), 0); },
         "does not load: "},
        {"text", [](const fs::path &F) { std::ofstream{F} << "not a driver"; },
         "it is not a Windows DLL"},
        {"a DLL for another processor", [&](const fs::path &F) { OtherMachine(Real, F); },
         "it is a DLL for another kind of processor"},
        {"a program, not a DLL", [](const fs::path &F) { fs::copy_file(WindowsProgram, F); },
         "it is not a DLL"},
        {"an entry that is data",
         [](const fs::path &F) { fs::copy_file(Modules / "data_symbol.dll", F); },
         "no function Cube3dDriverTable"},
        {"another version of the table",
         [](const fs::path &F) { fs::copy_file(Modules / "other_abi.dll", F); },
         "is not a cube3d display driver of version " + std::to_string(CUBE3D_DRIVER_ABI)},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove_all(Bgi_);
        fs::create_directories(Bgi_);
        C.Make(Bgi_ / "IMAGE.BGI");
        ExpectRefused(RunWith({}), "c:\\tp\\bgi\\IMAGE.BGI ");
        ExpectRefused(RunWith({}), C.Reason);
    }
}

} // namespace
