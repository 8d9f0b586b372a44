// Recording the screen into a GIF, with the image adapter: the GIF's frames against the PNG
// frames the same run writes.
#include "tests/support/gif.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;
using testsupport::Legend;
using testsupport::RunProgram;
using testsupport::TempFolder;

namespace {

const fs::path Program = CUBE3D_PROGRAM;
const std::string GraphError = "BGI Error: Graphics not initialized (use InitGraph)\n";

struct Recorded {
    testsupport::Run Run;
    testsupport::Gif Gif;
    std::vector<graph::Framebuffer> Pngs;
};

Recorded Record(const std::string &Input, const fs::path &Gif, const fs::path &Frames) {
    Recorded R;
    R.Run = RunProgram(Program, Input,
                       {{"CUBE3D_ADAPTER", "image"},
                        {"CUBE3D_FRAMES", Frames.string()},
                        {"CUBE3D_RECORD", Gif.string()},
                        {"LC_ALL", "C"}});
    R.Gif = testsupport::ReadGif(Gif);
    R.Pngs = testsupport::ReadFrames(Frames).value_or(std::vector<graph::Framebuffer>{});
    return R;
}

// The smallest rectangle around the pixels that differ, as left, top, width, height.
std::array<int, 4> ChangedBetween(const graph::Framebuffer &Before,
                                  const graph::Framebuffer &After) {
    int Left = graph::Width, Top = graph::Height, Right = -1, Bottom = -1;
    for (int Y = 0; Y < graph::Height; ++Y) {
        for (int X = 0; X < graph::Width; ++X) {
            const auto I = static_cast<std::size_t>(Y) * graph::Width + X;
            if (Before[I] != After[I]) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
        }
    }
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

TEST(Recording, EveryFrameIsTheImageAdaptersOwnOnlyWhatChangedAtOneTwentyFifth) {
    const std::string Cases[] = {
        "\n\033",
        "\n1\033",
        "\n12345678\033",
        "\n" + std::string(40, '3') + std::string(30, '8') + "6565" + std::string(20, '7'),
        "\n" + std::string(60, '7') + "135\033",
    };
    for (const std::string &Input : Cases) {
        SCOPED_TRACE(Input.substr(1, 20));
        TempFolder Temp;
        const auto R = Record(Input, Temp.Path() / "run.gif", Temp.Path() / "frames");
        EXPECT_EQ(R.Run.ExitCode, 0) << R.Run.Stderr;
        EXPECT_EQ(R.Run.Stdout, Legend);
        ASSERT_EQ(R.Gif.Error, "");
        ASSERT_GE(R.Pngs.size(), 2u);
        EXPECT_EQ(testsupport::Pictures(R.Gif), R.Pngs);
        // The black picture left at Esc is the last.
        EXPECT_EQ(R.Gif.Frames.back().Pixels, graph::Framebuffer{});
        for (std::size_t I = 0; I < R.Gif.Frames.size(); ++I) {
            const auto &F = R.Gif.Frames[I];
            EXPECT_EQ(F.Delay, 4) << "frame " << I + 1;
            const std::array<int, 4> Expected =
                I == 0 ? std::array<int, 4>{0, 0, graph::Width, graph::Height}
                       : ChangedBetween(R.Gif.Frames[I - 1].Pixels, F.Pixels);
            EXPECT_EQ((std::array<int, 4>{F.Left, F.Top, F.Width, F.Height}), Expected)
                << "frame " << I + 1;
        }
    }
}

TEST(Recording, AFileThatCannotBeCreatedKeepsTheScreenFromOpening) {
    TempFolder Temp;
    const struct {
        const char *Name;
        fs::path File;
        const char *Reason;
    } Cases[] = {
        {"no such folder", Temp.Path() / "missing" / "run.gif", "No such file or directory"},
        {"a folder", Temp.Path(), "Is a directory"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Standard input stays open: a program that read a key would wait for ever.
        const auto Run = RunProgram(Program, "\n1",
                                    {{"CUBE3D_ADAPTER", "image"},
                                     {"CUBE3D_FRAMES", (Temp.Path() / "frames").string()},
                                     {"CUBE3D_RECORD", C.File.string()},
                                     {"LC_ALL", "C"}},
                                    true);
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Stdout, Legend + GraphError);
        EXPECT_EQ(Run.Stderr.rfind("cube3d: the graphics screen did not open: ", 0), 0u)
            << Run.Stderr;
        EXPECT_NE(Run.Stderr.find("CUBE3D_RECORD file " + C.File.string()), std::string::npos)
            << Run.Stderr;
        EXPECT_NE(Run.Stderr.find(C.Reason), std::string::npos) << Run.Stderr;
        EXPECT_EQ(Run.Stderr.find('\n'), Run.Stderr.size() - 1) << "one line: " << Run.Stderr;
        EXPECT_EQ(testsupport::ReadFrames(Temp.Path() / "frames"),
                  std::vector<graph::Framebuffer>{});
    }
}

// A small file system of its own, mounted for the test and unmounted after it.
class SmallDisk {
  public:
    explicit SmallDisk(const char *Size) {
        fs::create_directories(Folder.Path() / "disk");
        const std::string Options = std::string("size=") + Size;
        if (mount("tmpfs", Path().c_str(), "tmpfs", 0, Options.c_str()) != 0) {
            Why = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (Why.empty()) {
            umount2(Path().c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    fs::path Path() const {
        return Folder.Path() / "disk";
    }
    std::string Why;

  private:
    TempFolder Folder;
};

TEST(Recording, AFullDiskEndsTheRunWithTheFileNamedAndLeavesTheFramesSoFar) {
    SmallDisk Disk("32k");
    if (!Disk.Why.empty()) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << Disk.Why
                     << "); this needs root with the right to mount";
    }
    TempFolder Temp;
    const fs::path Gif = Disk.Path() / "run.gif";
    // Each turn changes about a hundred rows: far more than 32 KiB in all.
    const auto R = Record("\n" + std::string(2000, '5') + "\033", Gif, Temp.Path() / "frames");
    EXPECT_EQ(R.Run.ExitCode, 1);
    EXPECT_NE(
        R.Run.Stderr.find("cube3d: cannot write " + Gif.string() + ": No space left on device\n"),
        std::string::npos)
        << R.Run.Stderr;
    // What is on the disk is still a GIF: every frame that fitted.
    ASSERT_EQ(R.Gif.Error, "");
    ASSERT_GE(R.Gif.Frames.size(), 2u);
    ASSERT_LT(R.Gif.Frames.size(), R.Pngs.size());
    EXPECT_EQ(
        testsupport::Pictures(R.Gif),
        std::vector<graph::Framebuffer>(
            R.Pngs.begin(), R.Pngs.begin() + static_cast<std::ptrdiff_t>(R.Gif.Frames.size())));
}

} // namespace
