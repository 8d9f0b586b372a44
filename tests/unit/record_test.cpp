// The recorder on its own: pictures handed to it straight, read back by the test kit's GIF reader.
#include "platform/recording_file.h"
#include "tests/unit/recorder.h"

#include <random>

namespace {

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
    graph::Framebuffer Before{};
    for (const auto &P : Pictures) {
        record::Frame(P, graph::Changed(P, Before));
        Before = P;
        // Whole after every frame, not only at the end.
        const testsupport::Gif SoFar = testsupport::ReadGif(File_);
        ASSERT_EQ(SoFar.Error, "");
        ASSERT_FALSE(SoFar.Frames.empty());
        EXPECT_EQ(SoFar.Frames.back().Pixels, P);
    }
    record::Close();
    EXPECT_EQ(record::Failed(), "");
    const testsupport::Gif Gif = testsupport::ReadGif(File_);
    ASSERT_EQ(Gif.Error, "");
    ASSERT_EQ(Gif.Frames.size(), Pictures.size());
    for (std::size_t I = 0; I < Pictures.size(); ++I) {
        EXPECT_EQ(Gif.Frames[I].Pixels, Pictures[I]) << "frame " << I + 1;
        EXPECT_EQ(Gif.Frames[I].Delay, 4);
    }
    EXPECT_EQ(Gif.Frames[2].Width * Gif.Frames[2].Height, graph::Width * graph::Height);
    EXPECT_EQ(Gif.Frames[3].Width * Gif.Frames[3].Height, 1);
}

// The test kit's own reader, which hosts without giflib use, reads a recording as the
// decoder does.
TEST_F(Recorder, TheKitsOwnReaderSeesWhatTheDecoderSees) {
    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    graph::Framebuffer Before{};
    std::mt19937 Random(3);
    for (int Frame = 0; Frame < 4; ++Frame) {
        graph::Framebuffer Now = Before;
        for (int I = 0; I < 500; ++I) {
            Now[Random() % Now.size()] = static_cast<std::uint8_t>(Random() % 16);
        }
        record::Frame(Now, graph::Changed(Now, Before));
        Before = Now;
    }
    record::Close();
    const testsupport::Gif Decoded = testsupport::ReadGif(File_);
    const testsupport::Gif Parsed = testsupport::ParseGif(testsupport::ReadFile(File_));
    ASSERT_EQ(Decoded.Error, "");
    ASSERT_EQ(Parsed.Error, "");
    ASSERT_EQ(Parsed.Frames.size(), Decoded.Frames.size());
    for (std::size_t I = 0; I < Parsed.Frames.size(); ++I) {
        EXPECT_EQ(Parsed.Frames[I].Pixels, Decoded.Frames[I].Pixels) << "frame " << I + 1;
        EXPECT_EQ(Parsed.Frames[I].Delay, Decoded.Frames[I].Delay) << "frame " << I + 1;
    }
}

// Two runs recording to one name at once: while the first holds the file, under its hidden
// name or under the name itself, a second is refused, and once the first is done the next
// replaces its recording as usual.
TEST_F(Recorder, ASecondRunIsRefusedWhileAFirstRecordsIntoTheName) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "a web page runs one program at a time, and its file system has no locks";
#endif
    std::string Why;
    const auto First = files::RecordingFile::For(File_, Why);
    ASSERT_TRUE(First) << Why;
    ASSERT_EQ(First->Create(), "");
    for (const bool Named : {false, true}) {
        SCOPED_TRACE(Named ? "after the first picture" : "before the first picture");
        if (Named) {
            ASSERT_EQ(First->TakeName(), "");
        }
        Why.clear();
        if (const auto Second = files::RecordingFile::For(File_, Why)) {
            Why = Second->Create();
        }
        EXPECT_EQ(Why, "another run is recording into it");
    }
    const std::uint8_t First3[] = {'o', 'n', 'e'};
    EXPECT_EQ(First->WriteAt(First3, sizeof First3, 0), 0);
    EXPECT_EQ(First->Close(), 0);
    EXPECT_EQ(testsupport::ReadFile(File_), "one");

    const auto Next = files::RecordingFile::For(File_, Why);
    ASSERT_TRUE(Next) << Why;
    ASSERT_EQ(Next->Create(), "");
    const std::uint8_t Next3[] = {'t', 'w', 'o'};
    EXPECT_EQ(Next->WriteAt(Next3, sizeof Next3, 0), 0);
    EXPECT_EQ(Next->TakeName(), "");
    EXPECT_EQ(Next->Close(), 0);
    EXPECT_EQ(testsupport::ReadFile(File_), "two");
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
}

// A run that ended without removing its hidden file (killed before its first picture) does not
// keep later runs from recording: what it left is taken over, and nothing of it stays.
TEST_F(Recorder, AHiddenFileLeftByARunThatEndedIsTakenOver) {
    std::ofstream(Folder_.Path() / ".run.gif.recording") << "left by a run that was killed";
    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    graph::Framebuffer Picture{};
    Picture[4321] = 12;
    record::Frame(Picture, {0, 0, graph::Width, graph::Height});
    record::Close();
    EXPECT_EQ(record::Failed(), "");
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
    const testsupport::Gif Gif = testsupport::ReadGif(File_);
    ASSERT_EQ(Gif.Error, "");
    EXPECT_EQ(testsupport::Pictures(Gif), std::vector<graph::Framebuffer>{Picture});
}

// What is at the hidden name and no file a run left is named in the refusal, and left as it is.
TEST_F(Recorder, AFolderWhereTheHiddenFileGoesIsNamedAndLeftAsItIs) {
    std::filesystem::create_directory(Folder_.Path() / ".run.gif.recording");
    PutEarlierFile();
    const auto Before = Names();
    std::string Why;
    EXPECT_FALSE(record::Open(false, Why));
    EXPECT_EQ(Why.rfind("CUBE3D_RECORD file " + File_ +
                            " cannot be created: its hidden file .run.gif.recording cannot be "
                            "taken over: ",
                        0),
              0u)
        << Why;
    EXPECT_EQ(Names(), Before);
    EXPECT_TRUE(std::filesystem::is_directory(Folder_.Path() / ".run.gif.recording"));
    EXPECT_EQ(testsupport::ReadFile(File_), Earlier_);
}

TEST_F(Recorder, NoSettingNoFile) {
    Environment_.Set("CUBE3D_RECORD", nullptr);
    std::string Why;
    EXPECT_TRUE(record::Open(true, Why));
    record::Frame(graph::Framebuffer{}, {0, 0, graph::Width, graph::Height});
    record::Close();
    EXPECT_EQ(record::Failed(), "");
    EXPECT_FALSE(std::filesystem::exists(File_));
}

} // namespace
