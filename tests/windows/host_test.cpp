// The Windows host under wine: detection, drive C: beside cube3d.exe or where CUBE3D_DRIVE_C
// says (in UTF-8, with / or \), names matched without regard to case, and driver files that
// are no driver of this version refused with the reason, the program going on to its message;
// the names Windows takes for devices refused with one reason by every setting that names a
// path, paths longer than 260 characters taken by each, and a closed standard input.
#include "tests/support/case_names.h"
#include "tests/support/pictures.h"
#include "tests/support/program.h"
#include "tests/support/wine.h"
#include "tests/windows/windows_build.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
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
        {"a setting's value with a line end",
         [](Environment &Settings) { Settings["CUBE3D_ADAPTER"] = "im\nage"; },
         "CUBE3D_ADAPTER=im\\nage is not one of "},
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

struct BrokenCase {
    std::string Name;
    const char *Broken; // CUBE3D_BROKEN for tests/kit/broken_driver.cpp
    bool Opens;
    std::string Said; // all of standard error
};

void PrintTo(const BrokenCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

class WindowsBrokenDriver : public WindowsHost, public testing::WithParamInterface<BrokenCase> {};

// What a driver returns is checked before the kernel uses it: never a crash, a key taken for
// another or a loop that never waits.
TEST_P(WindowsBrokenDriver, EndsTheRunWithTheReason) {
    const BrokenCase &C = GetParam();
    fs::copy_file(Modules / "broken.dll", Bgi_ / "IMAGE.BGI");
    Session Started(Wine::Command(Folder_ / "cube3d.exe"),
                    {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_BROKEN", C.Broken}}, Session::Streams{});
    // Standard input stays open: only the driver can end the run.
    Started.Write("\n");
    ASSERT_TRUE(Started.Ended(std::chrono::seconds(120))) << "still running";
    const testsupport::Run Result = *Started.Result();
    EXPECT_EQ(Result.ExitCode, 1) << Result.Stderr;
    EXPECT_EQ(Result.Stdout, C.Opens ? WindowsLegend : WindowsLegend + WindowsLines(GraphError));
    EXPECT_EQ(Result.Stderr, WindowsLines(C.Said));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsBrokenDriver,
    testing::Values(
        BrokenCase{"a table outside the module", "table", false,
                   "cube3d: the graphics screen did not open: c:\\tp\\bgi\\IMAGE.BGI is not a "
                   "cube3d display driver: its table lies outside the module\n"},
        BrokenCase{"a key of minus 7 pending for ever", "minus7", true,
                   "cube3d: the image driver gave a key outside 0 to 255: -7\n"},
        BrokenCase{"a key beyond a byte", "0x131", true,
                   "cube3d: the image driver gave a key outside 0 to 255: 305\n"}),
    testsupport::CaseName());

struct ClosedPipeCase {
    std::string Name;
    std::vector<std::string> Arguments;
    std::size_t FramesWritten;
};

void PrintTo(const ClosedPipeCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

class WindowsClosedPipe : public WindowsHost, public testing::WithParamInterface<ClosedPipeCase> {};

// Standard output a pipe whose reader has gone (`| true`): the run goes on, and ends saying so
// with exit code 1, in the words a POSIX system has for it.
TEST_P(WindowsClosedPipe, IsSaidAtTheEndOfTheRun) {
    const fs::path Frames = Temp_.Path() / "frames";
    fs::copy_file(BuiltDrivers / "IMAGE.BGI", Bgi_ / "IMAGE.BGI");
    Session::Streams With;
    With.OutputToClosedPipe = true;
    Session Run(Wine::Command(Folder_ / "cube3d.exe", GetParam().Arguments),
                {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", Wine::WindowsPath(Frames)}}, With);
    Run.Write("\n1\033");
    const testsupport::Run Result = Run.Wait();
    EXPECT_EQ(Result.ExitCode, 1) << Result.Stderr;
    EXPECT_EQ(Result.Stderr, WindowsLines("cube3d: cannot write standard output: Broken pipe\n"));
    const std::size_t Written =
        fs::exists(Frames) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(Frames),
                                                                    fs::directory_iterator()))
                           : 0;
    EXPECT_EQ(Written, GetParam().FramesWritten);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsClosedPipe,
                         testing::Values(ClosedPipeCase{"help", {"--help"}, 0},
                                         ClosedPipeCase{"a run of the image adapter", {}, 3}),
                         testsupport::CaseName());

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
        {"a folder", [](const fs::path &F) { fs::create_directory(F); }, "it is a directory"},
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

struct PathCase {
    std::string Name;
    // The setting and the path it is given.
    std::string Setting;
    std::string Value;
};

void PrintTo(const PathCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

// What each setting says of a path it cannot use, before the reason.
std::string RefusalOf(const std::string &Setting, const std::string &Value) {
    if (Setting == "CUBE3D_RECORD") {
        return "CUBE3D_RECORD file " + Value + " cannot be created: ";
    }
    if (Setting == "CUBE3D_FRAMES") {
        return "image: CUBE3D_FRAMES folder " + Value + " cannot be written: ";
    }
    return "drive C: (" + Value + ") cannot be used: ";
}

// Every form of a device's name, and each setting that names a path.
const std::vector<PathCase> DeviceCases = {
    {"CUBE3D_RECORD CON", "CUBE3D_RECORD", "CON"},
    {"CUBE3D_RECORD con.gif", "CUBE3D_RECORD", "con.gif"},
    {"CUBE3D_RECORD CONIN$", "CUBE3D_RECORD", "CONIN$"},
    {"CUBE3D_RECORD conout$", "CUBE3D_RECORD", "conout$"},
    {"CUBE3D_RECORD LPT1.txt", "CUBE3D_RECORD", "LPT1.txt"},
    {"CUBE3D_RECORD the NUL device's own path", "CUBE3D_RECORD", "\\\\.\\NUL"},
    {"CUBE3D_RECORD NUL", "CUBE3D_RECORD", "NUL"},
    {"CUBE3D_RECORD com1 in a folder", "CUBE3D_RECORD", "C:\\windows\\com1.gif"},
    {"CUBE3D_RECORD prn with a space and dot", "CUBE3D_RECORD", "prn .gif."},
    {"CUBE3D_RECORD Aux with a trailing dot", "CUBE3D_RECORD", "Aux."},
    {"CUBE3D_FRAMES aux", "CUBE3D_FRAMES", "aux"},
    {"CUBE3D_FRAMES CON", "CUBE3D_FRAMES", "CON"},
    {"CUBE3D_FRAMES lpt2.png", "CUBE3D_FRAMES", "lpt2.png"},
    {"CUBE3D_FRAMES the console's own path", "CUBE3D_FRAMES", "\\\\.\\CONOUT$"},
    {"CUBE3D_DRIVE_C CON", "CUBE3D_DRIVE_C", "CON"},
    {"CUBE3D_DRIVE_C nul.txt", "CUBE3D_DRIVE_C", "nul.txt"},
    {"CUBE3D_DRIVE_C COM1's own path with slashes", "CUBE3D_DRIVE_C", "//./COM1"},
};

class WindowsDeviceName : public WindowsHost, public testing::WithParamInterface<PathCase> {};

TEST_P(WindowsDeviceName, IsRefusedAsADevice) {
    const PathCase &Case = GetParam();
    Environment Settings = {{"CUBE3D_FRAMES", Wine::WindowsPath(Temp_.Path() / "frames")}};
    if (Case.Setting != "CUBE3D_DRIVE_C") {
        fs::copy_file(BuiltDrivers / "IMAGE.BGI", Bgi_ / "IMAGE.BGI");
    }
    Settings[Case.Setting] = Case.Value;
    ExpectRefused(RunWith(Settings), RefusalOf(Case.Setting, Case.Value) + "it is a device");
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsDeviceName, testing::ValuesIn(DeviceCases),
                         testsupport::CaseName());

// A folder whose Windows path is longer than 260 characters, drive C: with the image driver in
// it: each setting takes a path there, and the run goes as it goes anywhere.
TEST_F(WindowsHost, PathsLongerThan260CharactersWork) {
    const fs::path Long =
        Folder_ / std::string(100, 'a') / std::string(100, 'b') / std::string(80, 'c');
    fs::create_directories(Long / "tp" / "bgi");
    fs::copy_file(BuiltDrivers / "IMAGE.BGI", Long / "tp" / "bgi" / "IMAGE.BGI");
    const std::string Windows = Wine::WindowsPath(Long);
    ASSERT_GT(Windows.size() + std::string("\\tp\\bgi\\IMAGE.BGI").size(), 300u);
    const struct {
        const char *Name;
        Environment Settings;
        fs::path Written;
    } Cases[] = {
        {"CUBE3D_DRIVE_C",
         {{"CUBE3D_DRIVE_C", Windows}, {"CUBE3D_FRAMES", Wine::WindowsPath(Temp_.Path() / "f1")}},
         Temp_.Path() / "f1" / "000001.png"},
        {"CUBE3D_FRAMES",
         {{"CUBE3D_DRIVE_C", Windows}, {"CUBE3D_FRAMES", Windows + "\\frames"}},
         Long / "frames" / "000001.png"},
        {"CUBE3D_RECORD",
         {{"CUBE3D_DRIVE_C", Windows},
          {"CUBE3D_FRAMES", Wine::WindowsPath(Temp_.Path() / "f2")},
          {"CUBE3D_RECORD", Windows + "\\cube.gif"}},
         Long / "cube.gif"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Environment Settings = C.Settings;
        Settings.emplace("CUBE3D_ADAPTER", "image");
        const testsupport::Run Result = RunProgram(Wine::Program(), "\n1\033", Settings, false,
                                                   {(Folder_ / "cube3d.exe").string()});
        EXPECT_EQ(Result.ExitCode, 0) << Result.Stderr;
        EXPECT_EQ(Result.Stderr, "");
        EXPECT_TRUE(fs::is_regular_file(C.Written)) << C.Written;
    }
}

// As on every host, and as the README says.
TEST_F(WindowsHost, AClosedStandardInputIsABadFileDescriptor) {
    fs::copy_file(BuiltDrivers / "IMAGE.BGI", Bgi_ / "IMAGE.BGI");
    Session::Streams Closed;
    Closed.Input = Session::InputClosed;
    Session Run(std::vector<std::string>{Wine::Program(), (Folder_ / "cube3d.exe").string()},
                {{"CUBE3D_ADAPTER", "image"},
                 {"CUBE3D_FRAMES", Wine::WindowsPath(Temp_.Path() / "frames")}},
                Closed);
    const testsupport::Run Result = Run.Wait();
    EXPECT_EQ(Result.ExitCode, 1) << Result.Stderr;
    EXPECT_EQ(Result.Stdout, WindowsLegend);
    EXPECT_EQ(Result.Stderr, "cube3d: cannot read standard input: Bad file descriptor\r\n");
}

} // namespace
