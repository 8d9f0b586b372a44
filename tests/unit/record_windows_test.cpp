// The recording file on a Windows host (run under wine): which names it may take, and that an
// earlier file stays as it was until a whole first picture replaces it.
#include "tests/unit/recorder.h"

#include <windows.h>

#include <fstream>

namespace {

// The recording is made beside the file and replaces it with its first picture, never before.
TEST_F(Recorder, AnEarlierFileStaysAsItWasUntilTheFirstPictureIsIn) {
    PutEarlierFile();
    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    EXPECT_EQ(testsupport::ReadFile(File_), Earlier_);
    const auto During = Names();
    ASSERT_EQ(During.size(), 2u);
    EXPECT_EQ(During.begin()->rfind(".run.gif.", 0), 0u) << *During.begin();

    graph::Framebuffer Picture{};
    Picture[1234] = 7;
    record::Frame(Picture, {0, 0, graph::Width, graph::Height});
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
    record::Close();
    const testsupport::Gif Gif = testsupport::ReadGif(File_);
    ASSERT_EQ(Gif.Error, "");
    EXPECT_EQ(testsupport::Pictures(Gif), std::vector<graph::Framebuffer>{Picture});
}

TEST_F(Recorder, ARecordingWithNoPictureLeavesNothingBehind) {
    PutEarlierFile();
    std::string Why;
    ASSERT_TRUE(record::Open(false, Why)) << Why;
    ASSERT_EQ(Names().size(), 2u);
    record::Close();
    EXPECT_EQ(Names(), std::set<std::string>{"run.gif"});
    EXPECT_EQ(testsupport::ReadFile(File_), Earlier_);
}

// What is not a regular file this run may write is refused at open and left as it is.
TEST_F(Recorder, OnlyARegularFileThatMayBeWrittenOrANewNameIsTaken) {
    const struct {
        const char *Name;
        void (*Make)(const std::string &File);
        std::string Said;
    } Cases[] = {
        {"a folder", [](const std::string &F) { std::filesystem::create_directory(F); },
         "it is a directory, not a regular file"},
        {"a read-only file",
         [](const std::string &F) {
             std::ofstream(F) << "kept";
             SetFileAttributesW(std::filesystem::u8path(F).c_str(), FILE_ATTRIBUTE_READONLY);
         },
         "Permission denied: the file is read-only"},
        {"a name ending in a backslash", nullptr, "it is a directory, not a regular file"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Named = C.Make != nullptr ? File_ : Folder_.Path().string() + "\\";
        Environment_.Set("CUBE3D_RECORD", Named.c_str());
        if (C.Make != nullptr) {
            C.Make(Named);
        }
        const auto Before = Names();
        std::string Why;
        EXPECT_FALSE(record::Open(false, Why));
        EXPECT_NE(Why.find(C.Said), std::string::npos) << Why;
        EXPECT_EQ(Names(), Before);
        SetFileAttributesW(std::filesystem::u8path(File_).c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(File_);
    }
}

} // namespace
