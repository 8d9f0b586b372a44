// The Debian package as a user gets it: made by cpack from this build, unpacked with dpkg-deb
// into a folder of its own, and the unpacked program run.
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using testsupport::RunProgram;
using testsupport::TempFolder;

namespace {

const fs::path BuildDir = CUBE3D_BUILD_DIR;
const fs::path Source = CUBE3D_SOURCE_DIR;

// Runs a shell command; its output, and whether it succeeded.
bool Shell(const std::string &Command, const fs::path &Log) {
    return std::system((Command + " > '" + Log.string() + "' 2>&1").c_str()) == 0;
}

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v dpkg-deb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "dpkg-deb is not installed";
        }
        ASSERT_TRUE(Shell("cpack -G DEB --config '" + (BuildDir / "CPackConfig.cmake").string() +
                              "' -B '" + (Temp.Path() / "out").string() + "'",
                          Log))
            << testsupport::ReadFile(Log);
        for (const auto &Entry : fs::directory_iterator(Temp.Path() / "out")) {
            if (Entry.path().extension() == ".deb") {
                Deb = Entry.path();
            }
        }
        ASSERT_FALSE(Deb.empty()) << testsupport::ReadFile(Log);
        ASSERT_TRUE(Shell("dpkg-deb -x '" + Deb.string() + "' '" + Root.string() + "'", Log))
            << testsupport::ReadFile(Log);
    }

    std::string Field(const std::string &Name) {
        Shell("dpkg-deb -f '" + Deb.string() + "' " + Name, Log);
        return testsupport::ReadFile(Log);
    }

    TempFolder Temp;
    fs::path Log = Temp.Path() / "log";
    fs::path Root = Temp.Path() / "root";
    fs::path Deb;
};

TEST_F(Package, TheUnpackedProgramRunsWithItsDrivers) {
    const fs::path Program = Root / "usr" / "bin" / "cube3d";
    for (const char *Driver : {"IMAGE.BGI", "TERMINAL.BGI", "WINDOW.BGI"}) {
        EXPECT_TRUE(fs::is_regular_file(Root / "usr/lib/cube3d/drive_c/tp/bgi" / Driver)) << Driver;
    }
    TempFolder Frames;
    const auto Run = RunProgram(Program, "\n1\033",
                                {{"CUBE3D_ADAPTER", "image"},
                                 {"CUBE3D_FRAMES", Frames.Path().string()},
                                 {"CUBE3D_DRIVE_C", ""},
                                 {"LC_ALL", "C"}});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    EXPECT_EQ(Run.Stdout, testsupport::Legend);
    const auto Got =
        testsupport::ReadFrames(Frames.Path()).value_or(std::vector<graph::Framebuffer>{});
    ASSERT_EQ(Got.size(), 3u);
    EXPECT_EQ(Got[0], testsupport::StartPicture());
    EXPECT_NE(Got[1], Got[0]);
    EXPECT_EQ(Got[2], graph::Framebuffer{});

    const auto Version = RunProgram(Program, "", {}, false, {"--version"});
    EXPECT_EQ(Version.ExitCode, 0);
    EXPECT_EQ(Version.Stdout, "cube3d " CUBE3D_VERSION "\n");
    EXPECT_EQ(Field("Version"), CUBE3D_VERSION "\n");
}

TEST_F(Package, HoldsTheManualTheMenuEntryAndTheStartPictureAsIcon) {
    const fs::path Manual = Root / "usr/share/man/man1/cube3d.1";
    EXPECT_EQ(testsupport::ReadFile(Manual), testsupport::ReadFile(Source / "man" / "cube3d.1"));
    EXPECT_TRUE(Shell("mandoc -T lint -W warning '" + Manual.string() + "'", Log))
        << testsupport::ReadFile(Log);
    EXPECT_EQ(testsupport::ReadFile(Log), "");

    const std::string Entry = testsupport::ReadFile(Root / "usr/share/applications/cube3d.desktop");
    for (const char *Line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=cube3d\n",
                             "\nIcon=cube3d\n", "\nTerminal=true\n"}) {
        EXPECT_NE(Entry.find(Line), std::string::npos) << Line << " not in\n" << Entry;
    }
    EXPECT_EQ(testsupport::ReadFrame(Root / "usr/share/pixmaps/cube3d.png"),
              testsupport::StartPicture());
}

TEST_F(Package, NeedsWhatTheImageAdapterLinksAndRecommendsTheScreensLibraries) {
    const std::string Depends = Field("Depends");
    const std::string Recommends = Field("Recommends");
    EXPECT_NE(Depends.find("libpng16-16"), std::string::npos) << Depends;
    EXPECT_NE(Depends.find("libc6"), std::string::npos) << Depends;
    // The recorder codes its GIFs itself.
    EXPECT_EQ(Depends.find("libgif"), std::string::npos) << Depends;
    for (const char *Library : {"libsdl2", "libncursesw6"}) {
        EXPECT_NE(Recommends.find(Library), std::string::npos) << Recommends;
        EXPECT_EQ(Depends.find(Library), std::string::npos) << Depends;
    }
}

} // namespace
