// The Debian package as a user gets it: made by cpack from this build, unpacked with dpkg-deb
// into a folder of its own, and the unpacked program run.
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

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
                              "' -B '" + (Temp_.Path() / "out").string() + "'",
                          Log_))
            << testsupport::ReadFile(Log_);
        for (const auto &Entry : fs::directory_iterator(Temp_.Path() / "out")) {
            if (Entry.path().extension() == ".deb") {
                Deb_ = Entry.path();
            }
        }
        ASSERT_FALSE(Deb_.empty()) << testsupport::ReadFile(Log_);
        ASSERT_TRUE(Shell("dpkg-deb -x '" + Deb_.string() + "' '" + Root_.string() + "'", Log_))
            << testsupport::ReadFile(Log_);
    }

    std::string Field(const std::string &Name) {
        Shell("dpkg-deb -f '" + Deb_.string() + "' " + Name, Log_);
        return testsupport::ReadFile(Log_);
    }

    TempFolder Temp_;
    fs::path Log_ = Temp_.Path() / "log";
    fs::path Root_ = Temp_.Path() / "root";
    fs::path Deb_;
};

TEST_F(Package, TheUnpackedProgramRunsWithItsDrivers) {
    const fs::path Program = Root_ / "usr" / "bin" / "cube3d";
    for (const char *Driver : {"IMAGE.BGI", "TERMINAL.BGI", "WINDOW.BGI"}) {
        EXPECT_TRUE(fs::is_regular_file(Root_ / "usr/lib/cube3d/drive_c/tp/bgi" / Driver))
            << Driver;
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

TEST_F(Package, HoldsTheManualCompressedAsDebianDoesAndTheMenuEntry) {
    const fs::path Manual = Root_ / "usr/share/man/man1/cube3d.1.gz";
    EXPECT_FALSE(fs::exists(Root_ / "usr/share/man/man1/cube3d.1"));
    EXPECT_EQ(testsupport::RunCommand({"gzip", "-dc", Manual.string()}),
              testsupport::ReadFile(Source / "man" / "cube3d.1"));
    // gzip -9n: no file name (flag bit 3) and no time stamp (bytes 4 to 7) in the header.
    const std::string Gz = testsupport::ReadFile(Manual);
    ASSERT_GE(Gz.size(), 10u);
    EXPECT_EQ(Gz.substr(0, 3), "\x1f\x8b\x08");
    EXPECT_EQ(Gz[3] & 0x08, 0);
    EXPECT_EQ(Gz.substr(4, 4), std::string(4, '\0'));
    EXPECT_TRUE(Shell("mandoc -T lint -W warning '" + Manual.string() + "'", Log_))
        << testsupport::ReadFile(Log_);
    EXPECT_EQ(testsupport::ReadFile(Log_), "");

    const std::string Entry =
        testsupport::ReadFile(Root_ / "usr/share/applications/cube3d.desktop");
    for (const char *Line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=cube3d\n",
                             "\nIcon=cube3d\n", "\nTerminal=true\n"}) {
        EXPECT_NE(Entry.find(Line), std::string::npos) << Line << " not in\n" << Entry;
    }
}

// An icon read back as RGB pixels; empty when it is not a picture of Size x Size.
std::vector<std::array<std::uint8_t, 3>> ReadIcon(const fs::path &File, unsigned Size) {
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, File.c_str())) {
        return {};
    }
    if (Image.width != Size || Image.height != Size) {
        png_image_free(&Image);
        return {};
    }
    Image.format = PNG_FORMAT_RGB;
    std::vector<std::array<std::uint8_t, 3>> Pixels(static_cast<std::size_t>(Size) * Size);
    if (!png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr)) {
        return {};
    }
    return Pixels;
}

// At each size of the icon theme the cube is there: its three colours (the left side light
// magenta, the right light green, top and bottom light grey), each a line across most of the
// icon, on black and nothing else.
TEST_F(Package, HoldsTheIconAtTheIconThemesSizesShowingTheCube) {
    const auto Colour = [](int Index) {
        const auto &Rgb = graph::DefaultPalette[Index];
        return std::array<std::uint8_t, 3>{Rgb[0], Rgb[1], Rgb[2]};
    };
    for (const unsigned Size : {16u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string Name = std::to_string(Size) + "x" + std::to_string(Size);
        SCOPED_TRACE(Name);
        const auto Pixels =
            ReadIcon(Root_ / "usr/share/icons/hicolor" / Name / "apps" / "cube3d.png", Size);
        ASSERT_FALSE(Pixels.empty());
        std::map<std::array<std::uint8_t, 3>, unsigned> Count;
        for (const auto &Pixel : Pixels) {
            ++Count[Pixel];
        }
        for (const int Cube : {7, 10, 13}) {
            EXPECT_GE(Count[Colour(Cube)], Size / 2) << "colour " << Cube;
            Count.erase(Colour(Cube));
        }
        Count.erase(Colour(0));
        EXPECT_TRUE(Count.empty()) << Count.size() << " other colours";
        // The cube turned, not face on: seen face on its edges lie along rows and columns,
        // lit across most of the cube, and the icon would be a bare square. Below 128 pixels a
        // slanted edge may fall into one row.
        if (Size < 128) {
            continue;
        }
        unsigned MostInARow = 0, MostInAColumn = 0;
        for (unsigned I = 0; I < Size; ++I) {
            unsigned Row = 0, Column = 0;
            for (unsigned J = 0; J < Size; ++J) {
                Row += Pixels[I * Size + J] != Colour(0) ? 1 : 0;
                Column += Pixels[J * Size + I] != Colour(0) ? 1 : 0;
            }
            MostInARow = std::max(MostInARow, Row);
            MostInAColumn = std::max(MostInAColumn, Column);
        }
        EXPECT_LT(MostInARow, Size / 4) << "a row lit across the cube";
        EXPECT_LT(MostInAColumn, Size / 4) << "a column lit across the cube";
    }
    EXPECT_FALSE(fs::exists(Root_ / "usr/share/pixmaps/cube3d.png"));
}

// Debian's machine-readable copyright, made from LICENSE: its copyright line and its text.
TEST_F(Package, HoldsTheCopyrightFromLicense) {
    const std::string Copyright = testsupport::ReadFile(Root_ / "usr/share/doc/cube3d/copyright");
    EXPECT_EQ(
        Copyright.rfind(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
        0u)
        << Copyright;
    std::istringstream License(testsupport::ReadFile(Source / "LICENSE"));
    std::string Line;
    std::size_t At = 0;
    bool InText = false;
    while (std::getline(License, Line)) {
        if (Line.rfind("Copyright (c) ", 0) == 0) {
            EXPECT_NE(Copyright.find("\nCopyright: " + Line.substr(14) + "\n"), std::string::npos)
                << Copyright;
            EXPECT_NE(Copyright.find("\nLicense: Expat\n"), std::string::npos) << Copyright;
            InText = true;
            continue;
        }
        if (!InText || (Line.empty() && At == 0)) {
            continue;
        }
        const std::string Expected = "\n " + (Line.empty() ? std::string(".") : Line) + "\n";
        const auto Found = Copyright.find(Expected, At);
        ASSERT_NE(Found, std::string::npos) << Expected << " not in order in\n" << Copyright;
        At = Found + 1;
    }
    EXPECT_TRUE(InText) << "LICENSE has no copyright line";
}

TEST_F(Package, NeedsWhatTheImageAdapterLinksAndRecommendsTheScreensLibraries) {
    const std::string Depends = Field("Depends");
    const std::string Recommends = Field("Recommends");
    // The image driver deflates its frames through zlib; libpng is only the tests' decoder.
    EXPECT_NE(Depends.find("zlib1g"), std::string::npos) << Depends;
    EXPECT_EQ(Depends.find("libpng"), std::string::npos) << Depends;
    EXPECT_NE(Depends.find("libc6"), std::string::npos) << Depends;
    // The recorder codes its GIFs itself.
    EXPECT_EQ(Depends.find("libgif"), std::string::npos) << Depends;
    for (const char *Library : {"libsdl2", "libncursesw6"}) {
        EXPECT_NE(Recommends.find(Library), std::string::npos) << Recommends;
        EXPECT_EQ(Depends.find(Library), std::string::npos) << Depends;
    }
}

} // namespace
