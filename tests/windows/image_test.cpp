// The Windows program's image adapter under wine: the same palette PNGs as the Linux program's,
// pixel for pixel, for the same bytes of standard input (Ctrl+Z and CR among them, which
// Windows' text mode would have taken for the end of input and a line end), under the same
// rules: a folder that holds frames is refused and left as it is, and a frame's name taken
// meanwhile is never replaced.
#include "tests/support/program.h"
#include "tests/support/wine.h"
#include "tests/windows/windows_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;
using namespace windowstest;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path &Folder) {
    std::vector<std::string> Out;
    for (const auto &Entry : fs::directory_iterator(Folder)) {
        Out.push_back(Entry.path().filename().string());
    }
    std::sort(Out.begin(), Out.end());
    return Out;
}

class WindowsImage : public testing::Test {
  protected:
    void SetUp() override {
        CUBE3D_NEEDS_WINDOWS_BUILD();
        ASSERT_TRUE(Windows_.Ok()) << Windows_.Error();
    }

    // The settings that send the frames to Folder, named as a Windows program names it.
    static Environment Into(const fs::path &Folder) {
        return {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", Wine::WindowsPath(Folder)}};
    }

    Wine Windows_;
    TempFolder Temp_;
};

TEST_F(WindowsImage, WritesTheLinuxProgramsFramesPixelForPixel) {
    // Every command, keys that are none (an extended key, Ctrl+Z, CR), and Esc.
    const std::string Keys = std::string("1357\x1a"
                                         "24\r68\0H",
                                         12) +
                             "8877\033";
    const fs::path Linux = Temp_.Path() / "linux";
    const fs::path Windows = Temp_.Path() / "windows";
    const testsupport::Run Native =
        RunProgram(LinuxProgram, "\n" + Keys,
                   {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", Linux.string()}});
    ASSERT_EQ(Native.ExitCode, 0) << Native.Stderr;
    const testsupport::Run Wined =
        RunProgram(Wine::Program(), "\n" + Keys, Into(Windows), false, {WindowsProgram.string()});
    EXPECT_EQ(Wined.ExitCode, 0) << Wined.Stderr;
    EXPECT_EQ(Wined.Stdout, WindowsLegend);
    EXPECT_EQ(Wined.Stderr, "");
    const auto Expected = ReadFrames(Linux);
    const auto Written = ReadFrames(Windows);
    ASSERT_TRUE(Expected);
    ASSERT_TRUE(Written) << "frames that are not 640x480 palette PNGs in " << Windows;
    // The start picture, a picture after each of the twelve commands, the black one at Esc.
    EXPECT_EQ(Expected->size(), 14u);
    EXPECT_EQ(*Written, *Expected);
    EXPECT_EQ(Names(Windows), Names(Linux));
}

// The trace's numbers are the same doubles on both hosts, written the same way, line for line.
TEST_F(WindowsImage, WritesTheLinuxProgramsTraceByteForByte) {
    const std::string Keys = std::string(60, '1') + std::string("35\0H246a", 8) + "7788\033";
    const fs::path Linux = Temp_.Path() / "linux.trace";
    const fs::path Windows = Temp_.Path() / "windows.trace";
    const testsupport::Run Native =
        RunProgram(LinuxProgram, "\n" + Keys,
                   {{"CUBE3D_ADAPTER", "image"},
                    {"CUBE3D_FRAMES", (Temp_.Path() / "linux").string()},
                    {"CUBE3D_TRACE", Linux.string()}});
    ASSERT_EQ(Native.ExitCode, 0) << Native.Stderr;
    Environment Settings = Into(Temp_.Path() / "windows");
    Settings["CUBE3D_TRACE"] = Wine::WindowsPath(Windows);
    const testsupport::Run Wined =
        RunProgram(Wine::Program(), "\n" + Keys, Settings, false, {WindowsProgram.string()});
    EXPECT_EQ(Wined.ExitCode, 0) << Wined.Stderr;
    const std::string Expected = ReadFile(Linux);
    // The start, a line a byte, the end.
    EXPECT_EQ(std::count(Expected.begin(), Expected.end(), '\n'),
              static_cast<std::ptrdiff_t>(Keys.size() + 2));
    EXPECT_EQ(ReadFile(Windows), Expected);
}

TEST_F(WindowsImage, AFolderThatHoldsFramesIsRefusedAndLeftAsItIs) {
    const fs::path Folder = Temp_.Path() / "out";
    fs::create_directories(Folder);
    std::ofstream(Folder / "000003.png") << "old";
    const testsupport::Run Result =
        RunProgram(Wine::Program(), "\n1\033", Into(Folder), false, {WindowsProgram.string()});
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Stdout, WindowsLegend + WindowsLines(GraphError));
    EXPECT_NE(Result.Stderr.find("CUBE3D_FRAMES folder " + Wine::WindowsPath(Folder) +
                                 " already holds frames (1, from 000003.png)"),
              std::string::npos)
        << Result.Stderr;
    EXPECT_EQ(Names(Folder), std::vector<std::string>{"000003.png"});
    EXPECT_EQ(ReadFile(Folder / "000003.png"), "old");
}

// A name the run is about to write, taken by someone else while it runs.
TEST_F(WindowsImage, AFrameWhoseNameIsTakenMeanwhileReplacesNothing) {
    const struct {
        const char *Name;
        std::function<void(const fs::path &Frame, const fs::path &Precious)> Take;
    } Cases[] = {
        {"a file", [](const fs::path &Frame, const fs::path &) { std::ofstream(Frame) << "old"; }},
        {"a folder", [](const fs::path &Frame, const fs::path &) { fs::create_directory(Frame); }},
        {"a link", [](const fs::path &Frame,
                      const fs::path &Precious) { fs::create_symlink(Precious, Frame); }},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path Folder = Temp_.Path() / C.Name;
        const fs::path Precious = Temp_.Path() / "precious.txt";
        std::ofstream(Precious) << "precious";
        Session Started(Wine::Command(WindowsProgram), Into(Folder), Session::Streams{});
        Started.Write("\n");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(Folder / "000001.png"); }));
        C.Take(Folder / "000002.png", Precious);
        Started.Write("1\033");
        const testsupport::Run Result = Started.Wait();
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_NE(
            Result.Stderr.find("cannot write " + Wine::WindowsPath(Folder / "000002.png") + ": "),
            std::string::npos)
            << Result.Stderr;
        EXPECT_EQ(Result.Stderr.find('\n'), Result.Stderr.size() - 1) << Result.Stderr;
        EXPECT_EQ(ReadFile(Precious), "precious");
        EXPECT_EQ(ReadFrame(Folder / "000001.png"), StartPicture());
        EXPECT_EQ(Names(Folder), (std::vector<std::string>{"000001.png", "000002.png"}));
    }
}

} // namespace
