// What is delivered for Windows (make windows), used under wine as a user would: the installer
// run silently into a folder of its own, the installed program run with the image adapter, the
// Start menu entry and the uninstaller; and the zip, unpacked anywhere, run the same way.
#include "tests/support/case_names.h"
#include "tests/support/program.h"
#include "tests/support/wine.h"
#include "tests/windows/windows_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace testsupport;
using namespace windowstest;

namespace fs = std::filesystem;

namespace {

const std::string PackageName = "cube3d-" CUBE3D_VERSION "-windows-x86_64";
const fs::path Zip = WindowsBuild / (PackageName + ".zip");
const fs::path Installer = WindowsBuild / (PackageName + "-setup.exe");

// The files delivered, as paths within the package: the program, each driver built, the README
// and the licence, in order.
std::vector<std::string> Delivered() {
    std::vector<std::string> Files = {"LICENSE.txt", "README.txt", "cube3d.exe"};
    for (const auto &Entry : fs::directory_iterator(WindowsBuild / "drive_c" / "tp" / "bgi")) {
        Files.push_back("drive_c/tp/bgi/" + Entry.path().filename().string());
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

class WindowsPackage : public testing::Test {
  protected:
    void SetUp() override {
        CUBE3D_NEEDS_WINDOWS_BUILD();
        if (!fs::exists(Zip) || !fs::exists(Installer)) {
            GTEST_SKIP() << Zip << " or " << Installer << " is not built: make windows";
        }
        ASSERT_TRUE(Windows_.Ok()) << Windows_.Error();
    }

    // The program (a Windows path, or a path of this machine) run with the image adapter: its
    // frames are the Linux program's for the same keys.
    void ExpectFramesOf(const std::string &Program) {
        const fs::path Folder = Temp_.Path() / ("frames-" + std::to_string(++Runs_));
        const testsupport::Run Result =
            RunProgram(Wine::Program(), "\n1357\033",
                       {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", Wine::WindowsPath(Folder)}},
                       false, {Program});
        EXPECT_EQ(Result.ExitCode, 0) << Result.Stderr;
        EXPECT_EQ(Result.Stdout, WindowsLegend);
        const auto Written = ReadFrames(Folder);
        ASSERT_TRUE(Written) << "no frames in " << Folder;
        EXPECT_EQ(*Written, ImageAdapterFrames(LinuxProgram, "1357"));
    }

    Wine Windows_;
    TempFolder Temp_;
    int Runs_ = 0;
};

TEST_F(WindowsPackage, InstallsSilentlyRunsAndUninstalls) {
    int Code = -1;
    RunCommand({Wine::Program(), Installer.string(), "/S", "/D=C:\\Games\\cube3d"}, &Code);
    ASSERT_EQ(Code, 0);
    const fs::path Installed = Windows_.DriveC() / "Games" / "cube3d";
    std::vector<std::string> Files = Delivered();
    Files.emplace_back("Uninstall.exe");
    for (const std::string &File : Files) {
        EXPECT_TRUE(fs::is_regular_file(Installed / File)) << File;
    }
    const fs::path Menu =
        Windows_.DriveC() / "ProgramData/Microsoft/Windows/Start Menu/Programs/cube3d";
    EXPECT_TRUE(fs::exists(Menu / "cube3d.lnk")) << Menu;
    EXPECT_NE(RunCommand({Wine::Program(), "reg", "query",
                          "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\cube3d",
                          "/v", "DisplayVersion"})
                  .find(CUBE3D_VERSION),
              std::string::npos);

    ExpectFramesOf("C:\\Games\\cube3d\\cube3d.exe");

    // The uninstaller goes on from a copy of itself in the temporary folder, so that it can
    // remove its own file: its end is the folder gone.
    RunCommand({Wine::Program(), "C:\\Games\\cube3d\\Uninstall.exe", "/S"}, &Code);
    EXPECT_EQ(Code, 0);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(Installed) && !fs::exists(Menu); }))
        << "left behind: " << (fs::exists(Installed) ? Installed : Menu);
    EXPECT_TRUE(fs::exists(Windows_.DriveC() / "Games")) << "a folder it did not make";
}

struct InUseCase {
    std::string Name;
    // The command, after wine, run silently while the installed program runs.
    std::vector<std::string> Command;
};

void PrintTo(const InUseCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

// The uninstaller's own exit code is that of the copy of it that does the work (run in place
// with _?=): the file a user starts only starts that copy, and ends with 0 at once.
const std::vector<InUseCase> InUseCases = {
    {"the uninstaller", {"C:\\Games\\cube3d\\Uninstall.exe", "/S", "_?=C:\\Games\\cube3d"}},
    {"the installer over it", {Installer.string(), "/S", "/D=C:\\Games\\cube3d"}},
};

class WindowsPackageInUse : public WindowsPackage, public testing::WithParamInterface<InUseCase> {};

// While cube3d.exe runs (and holds IMAGE.BGI), a silent run that cannot replace or remove them
// fails with a code that says so and leaves the install whole, uninstaller and entry included;
// once the program is closed, the uninstall goes through.
TEST_P(WindowsPackageInUse, FailsAndChangesNothingWhileTheProgramRuns) {
    int Code = -1;
    RunCommand({Wine::Program(), Installer.string(), "/S", "/D=C:\\Games\\cube3d"}, &Code);
    ASSERT_EQ(Code, 0);
    const fs::path Installed = Windows_.DriveC() / "Games" / "cube3d";
    const fs::path Frames = Temp_.Path() / "frames";
    Session Running(std::vector<std::string>{Wine::Program(), "C:\\Games\\cube3d\\cube3d.exe"},
                    {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", Wine::WindowsPath(Frames)}},
                    Session::Streams{});
    ASSERT_TRUE(Running.Write("\n1"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Frames / "000002.png"); })) << Running.Errors();

    std::vector<std::string> Command = {Wine::Program()};
    Command.insert(Command.end(), GetParam().Command.begin(), GetParam().Command.end());
    RunCommand(Command, &Code);
    EXPECT_EQ(Code, 2);
    const std::string Key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\cube3d";
    for (const char *File : {"cube3d.exe", "drive_c/tp/bgi/IMAGE.BGI", "Uninstall.exe"}) {
        EXPECT_TRUE(fs::is_regular_file(Installed / File)) << File;
    }
    EXPECT_NE(RunCommand({Wine::Program(), "reg", "query", Key, "/v", "DisplayVersion"})
                  .find(CUBE3D_VERSION),
              std::string::npos)
        << "the uninstaller's entry is kept";

    ASSERT_TRUE(Running.Write("\033"));
    ASSERT_TRUE(Running.Ended());
    RunCommand({Wine::Program(), "C:\\Games\\cube3d\\Uninstall.exe", "/S"}, &Code);
    EXPECT_EQ(Code, 0);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(Installed); })) << "left behind: " << Installed;
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsPackageInUse, testing::ValuesIn(InUseCases),
                         testsupport::CaseName());

TEST_F(WindowsPackage, TheZipRunsWhereverItIsUnpacked) {
    const fs::path Unpacked = Temp_.Path() / "Мои программы";
    int Code = -1;
    fs::create_directories(Unpacked);
    RunCommand({"sh", "-c", "cd \"$0\" && cmake -E tar xf \"$1\"", Unpacked.string(), Zip.string()},
               &Code);
    ASSERT_EQ(Code, 0);
    std::string Expected;
    for (const std::string &File : Delivered()) {
        Expected.append("./").append(PackageName).append("/").append(File).append("\n");
    }
    EXPECT_EQ(
        RunCommand({"sh", "-c", "cd \"$0\" && find . -type f | LC_ALL=C sort", Unpacked.string()}),
        Expected);
    const std::string Readme = ReadFile(Unpacked / PackageName / "README.txt");
    EXPECT_NE(Readme.find("\r\n"), std::string::npos) << "the README has Windows' line ends";
    EXPECT_EQ(Readme.find("\n\n"), std::string::npos) << "no line end stays alone";
    ExpectFramesOf((Unpacked / PackageName / "cube3d.exe").string());
}

} // namespace
