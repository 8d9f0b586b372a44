// The recorder on its own: pictures handed to it straight, read back with giflib's decoder.
#include "platform/record.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

namespace {

class Recorder : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("CUBE3D_RECORD", File.c_str(), 1);
    }
    void TearDown() override {
        record::Close();
        unsetenv("CUBE3D_RECORD");
    }
    // The names in the folder.
    std::set<std::string> Names() const {
        std::set<std::string> All;
        for (const auto &Entry : std::filesystem::directory_iterator(Folder.Path())) {
            All.insert(Entry.path().filename().string());
        }
        return All;
    }
    void PutEarlierFile() const {
        std::ofstream(File) << Earlier;
    }
    testsupport::TempFolder Folder;
    std::string File = (Folder.Path() / "run.gif").string();
    const std::string Earlier = "an earlier recording";
};

ino_t Inode(const std::string &File) {
    struct stat Status {};
    return stat(File.c_str(), &Status) == 0 ? Status.st_ino : 0;
}

// Pictures that stretch the coder: noise fills its table of codes many times over, so that it
// must start again within a frame; lone pixels in the corners make the rectangle the whole
// screen; a picture the same as the last still makes a frame.
TEST_F(Recorder, EveryPictureComesBackAsItWasGiven) {
    std::mt19937 Random(11);
    std::vector<graph::Framebuffer> Pictures;
    graph::Framebuffer Noise{};
    for (auto &P : Noise) {
        P = static_cast<std::uint8_t>(Random() % 16);
    }
    Pictures.push_back(Noise);
    graph::Framebuffer Few{};
    for (int I = 0; I < 2000; ++I) {
        Few[Random() % Few.size()] = static_cast<std::uint8_t>(Random() % 3 == 0 ? 15 : 0);
    }
    Pictures.push_back(Few);
    graph::Framebuffer Corners{};
    Corners.front() = 9;
    Corners.back() = 14;
    Pictures.push_back(Corners);
    Pictures.push_back(Corners);
    graph::Framebuffer Stripes{};
    for (std::size_t I = 0; I < Stripes.size(); ++I) {
        Stripes[I] = static_cast<std::uint8_t>((I / 7) % 16);
    }
    Pictures.push_back(Stripes);
    Pictures.push_back(graph::Framebuffer{});

    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    for (const auto &P : Pictures) {
        record::Frame(P);
        // Whole after every frame, not only at the end.
        const testsupport::Gif SoFar = testsupport::ReadGif(File);
        ASSERT_EQ(SoFar.Error, "");
        ASSERT_FALSE(SoFar.Frames.empty());
        EXPECT_EQ(SoFar.Frames.back().Pixels, P);
    }
    record::Close();
    EXPECT_EQ(record::Failed(), "");
    const testsupport::Gif Gif = testsupport::ReadGif(File);
    ASSERT_EQ(Gif.Error, "");
    ASSERT_EQ(Gif.Frames.size(), Pictures.size());
    for (std::size_t I = 0; I < Pictures.size(); ++I) {
        EXPECT_EQ(Gif.Frames[I].Pixels, Pictures[I]) << "frame " << I + 1;
        EXPECT_EQ(Gif.Frames[I].Delay, 4);
    }
    EXPECT_EQ(Gif.Frames[2].Width * Gif.Frames[2].Height, graph::Width * graph::Height);
    EXPECT_EQ(Gif.Frames[3].Width * Gif.Frames[3].Height, 1);
}

// The recording is made beside the file and replaces it with its first picture, never before.
TEST_F(Recorder, AnEarlierFileStaysAsItWasUntilTheFirstPictureIsIn) {
    PutEarlierFile();
    const ino_t Before = Inode(File);
    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    EXPECT_EQ(testsupport::ReadFile(File), Earlier);
    EXPECT_EQ(Inode(File), Before);
    const auto During = Names();
    ASSERT_EQ(During.size(), 2u);
    EXPECT_EQ(During.begin()->rfind(".run.gif.", 0), 0u) << *During.begin();

    graph::Framebuffer Picture{};
    Picture[1234] = 7;
    record::Frame(Picture);
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
    EXPECT_NE(Inode(File), Before);
    const testsupport::Gif Gif = testsupport::ReadGif(File);
    ASSERT_EQ(Gif.Error, "");
    EXPECT_EQ(testsupport::Pictures(Gif), std::vector<graph::Framebuffer>{Picture});
}

// A first picture that does not fit (a file size limit stands for a full disk here, as it can
// be set for the one call) is no recording: the earlier file stays, and nothing is left beside.
TEST_F(Recorder, AFirstPictureThatCannotBeWrittenLeavesTheEarlierFile) {
    PutEarlierFile();
    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    graph::Framebuffer Noise{};
    std::mt19937 Random(5);
    for (auto &P : Noise) {
        P = static_cast<std::uint8_t>(Random() % 16);
    }
    // Going over the limit is then a write that fails, not a signal that ends the test.
    const auto BeforeSignal = signal(SIGXFSZ, SIG_IGN);
    rlimit Before{};
    getrlimit(RLIMIT_FSIZE, &Before);
    rlimit Small = Before;
    Small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &Small);
    record::Frame(Noise);
    setrlimit(RLIMIT_FSIZE, &Before);
    signal(SIGXFSZ, BeforeSignal);

    EXPECT_EQ(record::Failed(), "cube3d: cannot write " + File + ": File too large");
    record::Close();
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
    EXPECT_EQ(testsupport::ReadFile(File), Earlier);
}

volatile std::sig_atomic_t Terminated = 0;
void OnTerminate(int /*Signal*/) {
    Terminated = 1;
}

// A run that ends before its first picture, whether it closes the screen or is ended by a
// signal (here caught by a handler that lets the test go on), leaves the folder as it found it.
TEST_F(Recorder, ARecordingWithNoPictureLeavesNothingBehind) {
    for (const bool BySignal : {false, true}) {
        SCOPED_TRACE(BySignal ? "SIGTERM" : "closed");
        PutEarlierFile();
        struct sigaction Handler {};
        Handler.sa_handler = OnTerminate;
        sigaction(SIGTERM, &Handler, nullptr);
        Terminated = 0;
        std::string Why;
        ASSERT_TRUE(record::Open(false, Why)) << Why;
        ASSERT_EQ(Names().size(), 2u);
        if (BySignal) {
            raise(SIGTERM);
            EXPECT_EQ(Terminated, 1) << "the handler that was there before is still called";
            EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
        }
        record::Close();
        signal(SIGTERM, SIG_DFL);
        EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
        EXPECT_EQ(testsupport::ReadFile(File), Earlier);
    }
}

TEST_F(Recorder, NoSettingNoFile) {
    unsetenv("CUBE3D_RECORD");
    std::string Why;
    EXPECT_TRUE(record::Open(true, Why));
    record::Frame(graph::Framebuffer{});
    record::Close();
    EXPECT_EQ(record::Failed(), "");
    EXPECT_FALSE(std::filesystem::exists(File));
}

} // namespace
