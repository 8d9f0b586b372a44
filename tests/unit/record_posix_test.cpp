// The recording file on a POSIX host: which file the name stands for, a write that goes over a
// size limit, a signal that ends the run.
#include "tests/unit/recorder.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <random>

namespace {

ino_t Inode(const std::string &File) {
    struct stat Status {};
    return stat(File.c_str(), &Status) == 0 ? Status.st_ino : 0;
}

// The recording is made beside the file and replaces it with its first picture, never before.
TEST_F(Recorder, AnEarlierFileStaysAsItWasUntilTheFirstPictureIsIn) {
    PutEarlierFile();
    const ino_t Before = Inode(File_);
    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    EXPECT_EQ(testsupport::ReadFile(File_), Earlier_);
    EXPECT_EQ(Inode(File_), Before);
    const auto During = Names();
    ASSERT_EQ(During.size(), 2u);
    EXPECT_EQ(During.begin()->rfind(".run.gif.", 0), 0u) << *During.begin();

    graph::Framebuffer Picture{};
    Picture[1234] = 7;
    record::Frame(Picture, {0, 0, graph::Width, graph::Height});
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
    EXPECT_NE(Inode(File_), Before);
    const testsupport::Gif Gif = testsupport::ReadGif(File_);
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
    record::Frame(Noise, {0, 0, graph::Width, graph::Height});
    setrlimit(RLIMIT_FSIZE, &Before);
    signal(SIGXFSZ, BeforeSignal);

    EXPECT_EQ(record::Failed(), "cube3d: cannot write " + File_ + ": File too large");
    record::Close();
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
    EXPECT_EQ(testsupport::ReadFile(File_), Earlier_);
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
        EXPECT_EQ(testsupport::ReadFile(File_), Earlier_);
    }
}

} // namespace
