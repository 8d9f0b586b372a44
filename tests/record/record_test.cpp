// Recording the screen into a GIF, with the image adapter: the GIF's frames against the PNG
// frames the same run writes.
#include "tests/support/case_names.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>

namespace fs = std::filesystem;
using testsupport::Legend;
using testsupport::RunProgram;
using testsupport::TempFolder;

namespace {

const fs::path Program = CUBE3D_PROGRAM;
const fs::path BuiltDrivers = CUBE3D_BUILT_DRIVERS;
const std::string GraphError = "BGI Error: Graphics not initialized (use InitGraph)\n";

struct Recorded {
    testsupport::Run Run;
    testsupport::Gif Gif;
    std::vector<graph::Framebuffer> Pngs;
};

// With FrameMs, CUBE3D_RECORD_FRAME_MS is set to it.
Recorded Record(const std::string &Input, const fs::path &Gif, const fs::path &Frames,
                const std::optional<std::string> &FrameMs = std::nullopt) {
    Recorded R;
    testsupport::Environment Settings = {{"CUBE3D_ADAPTER", "image"},
                                         {"CUBE3D_FRAMES", Frames.string()},
                                         {"CUBE3D_RECORD", Gif.string()},
                                         {"LC_ALL", "C"}};
    if (FrameMs) {
        Settings["CUBE3D_RECORD_FRAME_MS"] = *FrameMs;
    }
    R.Run = RunProgram(Program, Input, Settings);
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

// The image adapter's frames but the last, black, the screen erased as the run ends, which the
// recording leaves out.
std::vector<graph::Framebuffer> AllButTheErased(const std::vector<graph::Framebuffer> &Pngs) {
    const graph::Framebuffer Black{};
    if (Pngs.size() < 2 || Pngs.back() != Black || Pngs[Pngs.size() - 2] == Black) {
        ADD_FAILURE() << "the image adapter's frames do not end with the cube erased";
        return Pngs;
    }
    return {Pngs.begin(), Pngs.end() - 1};
}

TEST(Recording, EveryFrameIsTheImageAdaptersOwnOnlyWhatChangedAtOneTwentyFifth) {
    const struct {
        std::string Input;
        // Whether the cube is still on the screen when the run ends: erasing it then shows a
        // picture of its own.
        bool ErasedAtTheEnd;
    } Cases[] = {
        {"\n\033", true},
        {"\n1\033", true},
        {"\n12345678\033", true},
        // Ended by the end of the input, not Esc.
        {"\n" + std::string(40, '3') + std::string(30, '8') + "6565" + std::string(20, '7'), true},
        // Grown as far as it may be, the cube turned about X leaves the screen: the picture
        // shown last is black, and erasing it changes nothing.
        {"\n" + std::string(60, '7') + "135\033", false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Input.substr(1, 20));
        TempFolder Temp;
        const auto R = Record(C.Input, Temp.Path() / "run.gif", Temp.Path() / "frames");
        EXPECT_EQ(R.Run.ExitCode, 0) << R.Run.Stderr;
        EXPECT_EQ(R.Run.Stdout, Legend);
        ASSERT_EQ(R.Gif.Error, "");
        ASSERT_GE(R.Pngs.size(), 2u);
        // The last frame is the last picture shown while the cube ran, so that a GIF playing
        // in a loop goes from it straight back to the first, with no flash of the erased screen.
        EXPECT_EQ(testsupport::Pictures(R.Gif),
                  C.ErasedAtTheEnd ? AllButTheErased(R.Pngs) : R.Pngs);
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

struct FrameTimeCase {
    const char *Name;
    // CUBE3D_RECORD_FRAME_MS, or null to leave it unset.
    const char *Setting;
    // Each frame's delay in hundredths of a second.
    int Delay;
};

void PrintTo(const FrameTimeCase &C, std::ostream *Out) {
    *Out << C.Name;
}

const FrameTimeCase FrameTimeCases[] = {
    {"unset", nullptr, 4},
    {"empty", "", 4},
    {"a quarter second", "250", 25},
    {"the shortest", "10", 1},
    {"the longest", "655350", 65535},
    {"a half rounds up", "45", 5},
    {"less than a half rounds down", "44", 4},
    {"more than a half rounds up", "36", 4},
};

class RecordingFrameTime : public testing::TestWithParam<FrameTimeCase> {};

// Without real time every picture lasts the time set, in milliseconds rounded to the GIF's
// hundredths; the decoded GIF's frames are still the image adapter's, every one of them.
TEST_P(RecordingFrameTime, EveryPictureLastsTheTimeSetRoundedToHundredths) {
    const FrameTimeCase &C = GetParam();
    TempFolder Temp;
    const auto R =
        Record("\n135246\033", Temp.Path() / "run.gif", Temp.Path() / "frames",
               C.Setting != nullptr ? std::optional<std::string>(C.Setting) : std::nullopt);
    EXPECT_EQ(R.Run.ExitCode, 0) << R.Run.Stderr;
    EXPECT_EQ(R.Run.Stderr, "");
    ASSERT_EQ(R.Gif.Error, "");
    EXPECT_EQ(testsupport::Pictures(R.Gif), AllButTheErased(R.Pngs));
    ASSERT_EQ(R.Gif.Frames.size(), 7u);
    for (std::size_t I = 0; I < R.Gif.Frames.size(); ++I) {
        EXPECT_EQ(R.Gif.Frames[I].Delay, C.Delay) << "frame " << I + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingFrameTime, testing::ValuesIn(FrameTimeCases),
                         testsupport::CaseName());

struct RefusedFrameTimeCase {
    const char *Name;
    const char *Setting;
};

void PrintTo(const RefusedFrameTimeCase &C, std::ostream *Out) {
    *Out << C.Name;
}

const RefusedFrameTimeCase RefusedFrameTimeCases[] = {
    {"not a number", "abc"},
    {"zero", "0"},
    {"below the shortest", "9"},
    {"above the longest", "655351"},
    {"too long for any number", "99999999999999999999999"},
    {"signed", "+250"},
    {"negative", "-250"},
    {"a space before", " 250"},
    {"a space after", "250 "},
    {"another base", "0x19"},
    {"a fraction", "250.5"},
};

class RecordingFrameTimeRefused : public testing::TestWithParam<RefusedFrameTimeCase> {};

// A time that is not a whole number of milliseconds the GIF can hold keeps the screen from
// opening, with the reason in one line; nothing is recorded and no frame is written.
TEST_P(RecordingFrameTimeRefused, KeepsTheScreenFromOpeningAndRecordsNothing) {
    const RefusedFrameTimeCase &C = GetParam();
    TempFolder Temp;
    const auto R = Record("\n1\033", Temp.Path() / "run.gif", Temp.Path() / "frames", C.Setting);
    EXPECT_EQ(R.Run.ExitCode, 1);
    EXPECT_EQ(R.Run.Stdout, Legend + GraphError);
    EXPECT_EQ(R.Run.Stderr, std::string("cube3d: the graphics screen did not open: "
                                        "CUBE3D_RECORD_FRAME_MS=") +
                                C.Setting +
                                " is refused: the time a picture lasts is a whole number of "
                                "milliseconds from 10 to 655350\n");
    EXPECT_FALSE(fs::exists(Temp.Path() / "run.gif"));
    EXPECT_EQ(R.Pngs, std::vector<graph::Framebuffer>{});
    // No hidden file of the recording's either.
    EXPECT_EQ(std::distance(fs::directory_iterator(Temp.Path()), fs::directory_iterator()),
              fs::exists(Temp.Path() / "frames") ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingFrameTimeRefused,
                         testing::ValuesIn(RefusedFrameTimeCases), testsupport::CaseName());

TEST(Recording, AFileThatCannotBeCreatedKeepsTheScreenFromOpening) {
    TempFolder Temp;
    const struct {
        const char *Name;
        fs::path File;
        const char *Reason;
    } Cases[] = {
        {"no such folder", Temp.Path() / "missing" / "run.gif", "No such file or directory"},
        {"a folder", Temp.Path(), "it is a directory, not a regular file"},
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

// Two runs recording to one name, the second started after the first's first picture: the
// second is refused before its screen opens, and the first records on to a whole GIF of every
// picture it showed.
TEST(Recording, ASecondRunRecordingToTheSameNameIsRefusedAndTheFirstKeepsItsRecording) {
    TempFolder Temp;
    const fs::path Gif = Temp.Path() / "run.gif";
    const auto Settings = [&](const char *Frames) {
        return testsupport::Environment{{"CUBE3D_ADAPTER", "image"},
                                        {"CUBE3D_FRAMES", (Temp.Path() / Frames).string()},
                                        {"CUBE3D_RECORD", Gif.string()},
                                        {"LC_ALL", "C"}};
    };
    testsupport::Session First(Program, Settings("first"), testsupport::Session::Streams{});
    First.Write("\n1");
    ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::ReadGif(Gif).Frames.size() >= 2; }))
        << "the first run's pictures did not come";

    const auto Second = RunProgram(Program, "\n3\033", Settings("second"));
    EXPECT_EQ(Second.ExitCode, 1);
    EXPECT_EQ(Second.Stdout, Legend + GraphError);
    EXPECT_EQ(Second.Stderr, "cube3d: the graphics screen did not open: CUBE3D_RECORD file " +
                                 Gif.string() +
                                 " cannot be created: another run is recording "
                                 "into it\n");

    First.Write("2\033");
    First.CloseInput();
    ASSERT_TRUE(First.Ended(std::chrono::seconds(60))) << "the first run still waits";
    const testsupport::Run Run = First.Result().value_or(testsupport::Run{});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    const testsupport::Gif Recorded = testsupport::ReadGif(Gif);
    ASSERT_EQ(Recorded.Error, "");
    const auto Pngs = testsupport::ReadFrames(Temp.Path() / "first");
    ASSERT_TRUE(Pngs.has_value());
    EXPECT_EQ(Pngs->size(), 4u);
    EXPECT_EQ(testsupport::Pictures(Recorded), AllButTheErased(*Pngs));
}

// A small file system of its own, mounted for the test (in a folder of its own, or at the
// folder given) and unmounted after it.
class SmallDisk {
  public:
    explicit SmallDisk(const char *Size, const fs::path &At = {})
        : Options_(std::string("size=") + Size), Where_(At.empty() ? Folder_.Path() / "disk" : At) {
        fs::create_directories(Where_);
        if (mount("tmpfs", Where_.c_str(), "tmpfs", 0, Options_.c_str()) != 0) {
            Why = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (Why.empty()) {
            umount2(Where_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    const fs::path &Path() const {
        return Where_;
    }
    void MakeReadOnly() {
        if (Why.empty() && mount("tmpfs", Where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                                 Options_.c_str()) != 0) {
            Why = std::strerror(errno);
        }
    }
    // Fills what room is left, with a file of its own; only the small disk, and never more
    // than it can hold, should it not be the small disk after all.
    void Fill() const {
        if (!Why.empty()) {
            return;
        }
        std::ofstream Filler(Where_ / "filler", std::ios::binary);
        const std::string Page(4096, 'x');
        for (int I = 0;
             I < 1024 &&
             Filler.write(Page.data(), static_cast<std::streamsize>(Page.size())).flush();
             ++I) {
        }
    }
    std::string Why;

  private:
    TempFolder Folder_;
    std::string Options_;
    fs::path Where_;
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

// What a name stands for, as far as a run could change it: its kind, inode and permissions,
// and the content of a file or the target of a link.
struct Entry {
    mode_t Mode = 0;
    ino_t Inode = 0;
    dev_t Device = 0;
    std::string Content;
    bool operator==(const Entry &Other) const {
        return std::tie(Mode, Inode, Device, Content) ==
               std::tie(Other.Mode, Other.Inode, Other.Device, Other.Content);
    }
};

std::ostream &operator<<(std::ostream &Out, const Entry &E) {
    return Out << "mode " << std::oct << E.Mode << std::dec << ", inode " << E.Inode << ", \""
               << E.Content.substr(0, 40) << "\"";
}

// Nothing there is an Entry of mode 0. Only a regular file is read: a pipe would wait.
Entry Look(const fs::path &Name) {
    Entry E;
    struct stat Status {};
    if (lstat(Name.c_str(), &Status) != 0) {
        return E;
    }
    E.Mode = Status.st_mode;
    E.Inode = Status.st_ino;
    E.Device = Status.st_rdev;
    if (S_ISREG(Status.st_mode)) {
        E.Content = testsupport::ReadFile(Name);
    } else if (S_ISLNK(Status.st_mode)) {
        E.Content = fs::read_symlink(Name).string();
    }
    return E;
}

// Every name under the folder, links not followed.
std::map<std::string, Entry> LookUnder(const fs::path &Folder) {
    std::map<std::string, Entry> All;
    for (const auto &Item : fs::recursive_directory_iterator(Folder)) {
        All[fs::relative(Item.path(), Folder).string()] = Look(Item.path());
    }
    return All;
}

// A folder of the test's own, watched whole, holding what the path names and a copy of the
// driver the run loads, so that the driver file itself can be named.
struct Place {
    ~Place() {
        if (!Locked.empty()) {
            fs::permissions(Locked, fs::perms::owner_all);
        }
    }
    TempFolder Temp;
    fs::path Here = Temp.Path();
    fs::path Drive = Here / "drive";
    fs::path Driver = Drive / "tp" / "bgi" / "IMAGE.BGI";
    // Outside the folder watched: the frames are the run's to write.
    TempFolder Outside;
    fs::path Frames = Outside.Path() / "frames";
    std::unique_ptr<SmallDisk> Disk;
    fs::path Locked;
    // Why the case cannot be tried here, if it cannot.
    std::string Skip;
};

void Put(const fs::path &File, mode_t Permissions = 0644) {
    std::ofstream(File) << "an earlier recording";
    chmod(File.c_str(), Permissions);
}

const char *const AsRoot = "root may write whatever the permissions say; this needs a user";

struct PathCase {
    const char *Name;
    // Makes what the path names; returns the path.
    fs::path (*Make)(Place &);
    // The reason the run refuses it for; null when the run records into it.
    const char *Refused;
};

// A case is shown by its name, in a failure as in the test's name.
void PrintTo(const PathCase &C, std::ostream *Out) {
    *Out << C.Name;
}

const PathCase PathCases[] = {
    {"NewName", [](Place &P) { return P.Here / "run.gif"; }, nullptr},
    {"EarlierRecording",
     [](Place &P) {
         Put(P.Here / "run.gif", 0640);
         return P.Here / "run.gif";
     },
     nullptr},
    // Mapped into the run: cut short under it, it would end the run with SIGBUS.
    {"TheDriverJustLoaded", [](Place &P) { return P.Driver; }, nullptr},
    {"Folder",
     [](Place &P) {
         fs::create_directory(P.Here / "run.gif");
         Put(P.Here / "run.gif" / "inside");
         return P.Here / "run.gif";
     },
     "it is a directory, not a regular file"},
    // Nobody reads it: opened for writing, it would keep the run waiting for ever.
    {"PipeWithNoReader",
     [](Place &P) {
         mkfifo((P.Here / "run.gif").c_str(), 0644);
         return P.Here / "run.gif";
     },
     "it is a named pipe, not a regular file"},
    // Only looked at: the run must leave it as it is.
    {"DeviceNode", [](Place &) { return fs::path("/dev/null"); },
     "it is a character device, not a regular file"},
    {"LinkToAFile",
     [](Place &P) {
         Put(P.Here / "earlier.gif");
         fs::create_symlink("earlier.gif", P.Here / "run.gif");
         return P.Here / "run.gif";
     },
     "it is a symbolic link, not a regular file"},
    {"LinkToNothing",
     [](Place &P) {
         fs::create_symlink("nowhere.gif", P.Here / "run.gif");
         return P.Here / "run.gif";
     },
     "it is a symbolic link, not a regular file"},
    {"MissingFolder", [](Place &P) { return P.Here / "missing" / "run.gif"; },
     "No such file or directory"},
    {"FullDisk",
     [](Place &P) {
         P.Disk = std::make_unique<SmallDisk>("32k", P.Here / "disk");
         Put(P.Disk->Path() / "run.gif");
         P.Disk->Fill();
         return P.Disk->Path() / "run.gif";
     },
     "No space left on device"},
    {"ReadOnlyFileSystem",
     [](Place &P) {
         P.Disk = std::make_unique<SmallDisk>("32k", P.Here / "disk");
         Put(P.Disk->Path() / "run.gif");
         P.Disk->MakeReadOnly();
         return P.Disk->Path() / "run.gif";
     },
     "Read-only file system"},
    // The recording is made beside the file: a folder the run cannot write keeps it out.
    {"FolderNotWritable",
     [](Place &P) {
         P.Locked = P.Here / "locked";
         fs::create_directory(P.Locked);
         Put(P.Locked / "run.gif");
         chmod(P.Locked.c_str(), 0555);
         P.Skip = geteuid() == 0 ? AsRoot : "";
         return P.Locked / "run.gif";
     },
     "Permission denied"},
    {"FileNotWritable",
     [](Place &P) {
         Put(P.Here / "run.gif", 0444);
         P.Skip = geteuid() == 0 ? AsRoot : "";
         return P.Here / "run.gif";
     },
     "Permission denied"},
};

// Makes what the case's path names in a place of the test's own, with a copy of the image
// driver; the path, with why the case cannot be tried here in P.Skip.
fs::path Prepare(const PathCase &C, Place &P) {
    fs::create_directories(P.Driver.parent_path());
    fs::copy_file(BuiltDrivers / "IMAGE.BGI", P.Driver);
    fs::path File = C.Make(P);
    if (P.Disk != nullptr && !P.Disk->Why.empty()) {
        P.Skip = "a tmpfs cannot be mounted here (" + P.Disk->Why +
                 "); this needs root with the right to mount";
    }
    return File;
}

// The program under the image adapter with Setting naming File, for the keys 1357.
testsupport::Run RunWith(const Place &P, const char *Setting, const fs::path &File) {
    testsupport::Session Started(Program,
                                 {{"CUBE3D_ADAPTER", "image"},
                                  {"CUBE3D_DRIVE_C", P.Drive.string()},
                                  {"CUBE3D_FRAMES", P.Frames.string()},
                                  {Setting, File.string()},
                                  {"LC_ALL", "C"}},
                                 testsupport::Session::Streams{});
    Started.Write("\n1357\033");
    Started.CloseInput();
    EXPECT_TRUE(Started.Ended(std::chrono::seconds(60))) << "the run still waits";
    return Started.Result().value_or(testsupport::Run{});
}

// The file is there, a new one where one was, which keeps the permissions of the one it
// replaced; nothing else under the place changed.
void ExpectOnlyTheFileChanged(const Place &P, const fs::path &File, const Entry &Was,
                              std::map<std::string, Entry> Before,
                              std::map<std::string, Entry> After) {
    const Entry Now = Look(File);
    if (Was.Mode != 0) {
        EXPECT_NE(Now.Inode, Was.Inode);
        EXPECT_EQ(Now.Mode, Was.Mode);
    }
    const std::string Name = fs::relative(File, P.Here).string();
    EXPECT_EQ(After.erase(Name), 1u);
    Before.erase(Name);
    EXPECT_EQ(After, Before);
}

class RecordingInto : public testing::TestWithParam<PathCase> {};

// Only a regular file the run may write, or a new name in a folder that is there, is recorded
// into; anything else is refused before the screen opens, with the reason, and left as it was.
// Nothing else in the folder changes either way: no file is left beside it, none is removed.
TEST_P(RecordingInto, OnlyARegularFileOrANewNameAndNothingElseIsTouched) {
    const PathCase &C = GetParam();
    Place P;
    const fs::path File = Prepare(C, P);
    if (!P.Skip.empty()) {
        GTEST_SKIP() << P.Skip;
    }
    const auto Before = LookUnder(P.Here);
    const Entry Was = Look(File);

    const testsupport::Run Run = RunWith(P, "CUBE3D_RECORD", File);
    auto After = LookUnder(P.Here);
    const auto Pngs = testsupport::ReadFrames(P.Frames);

    if (C.Refused != nullptr) {
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Stdout, Legend + GraphError);
        EXPECT_EQ(Run.Stderr, "cube3d: the graphics screen did not open: CUBE3D_RECORD file " +
                                  File.string() + " cannot be created: " + C.Refused + "\n");
        EXPECT_EQ(Look(File), Was);
        EXPECT_EQ(After, Before);
        EXPECT_EQ(Pngs, std::vector<graph::Framebuffer>{});
        if (File == "/dev/null") {
            EXPECT_TRUE(S_ISCHR(Look(File).Mode));
        }
        return;
    }
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    EXPECT_EQ(Run.Stderr, "");
    const testsupport::Gif Gif = testsupport::ReadGif(File);
    ASSERT_EQ(Gif.Error, "");
    ASSERT_TRUE(Pngs.has_value());
    EXPECT_EQ(Pngs->size(), 6u);
    EXPECT_EQ(testsupport::Pictures(Gif), AllButTheErased(*Pngs));
    ExpectOnlyTheFileChanged(P, File, Was, Before, After);
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingInto, testing::ValuesIn(PathCases),
                         testsupport::CaseName());

class TraceInto : public testing::TestWithParam<PathCase> {};

// The trace keeps the recording's rules: anything but a regular file or a new name is refused
// before the screen opens, with the reason, and the run ends; what it takes holds the start
// line, one for each key and the end, and nothing else in the folder changes.
TEST_P(TraceInto, OnlyARegularFileOrANewNameAndNothingElseIsTouched) {
    const PathCase &C = GetParam();
    Place P;
    const fs::path File = Prepare(C, P);
    // Made before the screen opens, the trace would take the driver's name before the driver
    // is opened from it.
    if (File == P.Driver) {
        P.Skip = "the trace is made before the screen opens";
    }
    if (!P.Skip.empty()) {
        GTEST_SKIP() << P.Skip;
    }
    const auto Before = LookUnder(P.Here);
    const Entry Was = Look(File);

    const testsupport::Run Run = RunWith(P, "CUBE3D_TRACE", File);
    auto After = LookUnder(P.Here);
    const auto Pngs = testsupport::ReadFrames(P.Frames);

    if (C.Refused != nullptr) {
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Stdout, Legend);
        EXPECT_EQ(Run.Stderr, "cube3d: CUBE3D_TRACE file " + File.string() +
                                  " cannot be created: " + C.Refused + "\n");
        EXPECT_EQ(Look(File), Was);
        EXPECT_EQ(After, Before);
        EXPECT_FALSE(Pngs.has_value() && !Pngs->empty());
        return;
    }
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    EXPECT_EQ(Run.Stderr, "");
    const std::string Trace = testsupport::ReadFile(File);
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), '\n'), 7);
    EXPECT_EQ(Trace.rfind("{\"event\":\"start\",", 0), 0u) << Trace.substr(0, 80);
    EXPECT_NE(Trace.find("\n{\"event\":\"end\",\"exit\":0}\n"), std::string::npos);
    ExpectOnlyTheFileChanged(P, File, Was, Before, After);
}

// A run the kernel ends (here a screen that did not open) still ends its trace, with its exit
// code.
TEST(Trace, ARunEndedByAnErrorEndsItsTraceWithItsExitCode) {
    const TempFolder Temp;
    const fs::path File = Temp.Path() / "run.trace";
    const testsupport::Run Run =
        RunProgram(Program, "\n1\033",
                   {{"CUBE3D_ADAPTER", "none"}, {"CUBE3D_TRACE", File.string()}, {"LC_ALL", "C"}});
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Stdout, Legend + GraphError);
    const std::string Trace = testsupport::ReadFile(File);
    EXPECT_EQ(Trace.rfind("{\"event\":\"start\",", 0), 0u) << Trace;
    EXPECT_EQ(std::count(Trace.begin(), Trace.end(), '\n'), 2);
    EXPECT_NE(Trace.find("\n{\"event\":\"end\",\"exit\":1}\n"), std::string::npos) << Trace;
}

INSTANTIATE_TEST_SUITE_P(Trace, TraceInto, testing::ValuesIn(PathCases), testsupport::CaseName());

} // namespace
