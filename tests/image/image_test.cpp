// The real program, run as a user runs it headless: keys on standard input, pictures as PNG
// files in the frames folder, each the picture the program's own key loop draws in this
// process for the same keys.
#include "platform/graph.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using testsupport::GraphError;
using testsupport::Legend;
using testsupport::RunProgram;
using testsupport::TempFolder;

namespace {

const fs::path Program = CUBE3D_PROGRAM;
const fs::path BuiltDrivers = CUBE3D_BUILT_DRIVERS;

std::vector<graph::Framebuffer> Frames(const fs::path &Folder) {
    const auto Result = testsupport::ReadFrames(Folder);
    EXPECT_TRUE(Result) << "a frame is not a 640x480 picture in the 16-colour palette";
    return Result.value_or(std::vector<graph::Framebuffer>{});
}

using testsupport::PicturesAfter;

struct Headless {
    TempFolder Temp;
    fs::path FramesFolder = Temp.Path() / "out";

    testsupport::Run Start(const std::string &Input,
                           std::map<std::string, std::string> Environment = {}) {
        Environment.emplace("CUBE3D_ADAPTER", "image");
        Environment.emplace("CUBE3D_FRAMES", FramesFolder.string());
        Environment.emplace("LC_ALL", "C");
        return RunProgram(Program, Input, Environment);
    }
};

TEST(ImageAdapter, LegendThenStartPictureThenOneTurnThenBlack) {
    Headless H;
    const auto Run = H.Start("\n1\033");
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    EXPECT_EQ(Run.Stdout, Legend);
    const auto Got = Frames(H.FramesFolder);
    ASSERT_EQ(Got.size(), 3u);
    EXPECT_EQ(Got[0], testsupport::StartPicture());
    const int Corners[][2] = {{248, 251}, {251, 151}, {148, 248}, {151, 148}};
    for (const auto &C : Corners) {
        EXPECT_EQ(Got[1][static_cast<std::size_t>(C[1] * graph::Width + C[0])], 7);
    }
    EXPECT_EQ(Got[1], PicturesAfter("1\033")[1]);
    EXPECT_EQ(Got[2], graph::Framebuffer{});
}

struct KeysCase {
    const char *Name;
    std::string Input;
    std::string KeysSeen; // what the key loop reads after the line
};

const KeysCase KeyCases[] = {
    {"every command", "\n12345678\033", "12345678\033"},
    {"a typed line before Enter changes nothing", "7777 and more\n1\033", "1\033"},
    {"other keys are ignored", "\nabc 9\r\033", "abc 9\r\033"},
    {"an extended key whose scan code is a digit runs it", std::string("\n\0\x31\033", 4),
     std::string("\0\x31\033", 3)},
    {"up and F1 change nothing", std::string("\n\0\x48\0\x3b\033", 6),
     std::string("\0\x48\0\x3b\033", 5)},
    {"end of input in the key loop ends as Esc", "\n1", "1\033"},
    {"end of input while waiting for Enter goes on", "", "\033"},
    {"keys after Esc are not read", "\n1\0333", "1\033"},
    {"a long walk",
     "\n" + std::string(40, '3') + std::string(30, '8') + "6565" + std::string(20, '7') + "\033",
     std::string(40, '3') + std::string(30, '8') + "6565" + std::string(20, '7') + "\033"},
};

TEST(ImageAdapter, EveryPictureIsWhatTheCommandsDraw) {
    for (const KeysCase &C : KeyCases) {
        SCOPED_TRACE(C.Name);
        Headless H;
        const auto Run = H.Start(C.Input);
        EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
        EXPECT_EQ(Run.Stdout, Legend);
        EXPECT_EQ(Frames(H.FramesFolder), PicturesAfter(C.KeysSeen));
    }
}

TEST(ImageAdapter, ZoomingFarInAndOutStaysSafeAndComesBack) {
    const std::string In = std::string(120, '7') + "135";
    const std::string OutAndBack = std::string(400, '8') + std::string(300, '7') + "246";
    for (const std::string &Keys : {In, OutAndBack}) {
        Headless H;
        const auto Run = H.Start("\n" + Keys);
        EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
        const auto Got = Frames(H.FramesFolder);
        EXPECT_EQ(Got, PicturesAfter(Keys + "\033"));
        // Refused zooms show nothing new: far fewer pictures than keys.
        EXPECT_LT(Got.size(), Keys.size());
    }
}

std::string ToCharset(const std::string &Utf8, const char *Charset) {
    iconv_t Cd = iconv_open(Charset, "UTF-8");
    std::string In = Utf8;
    std::string Out(In.size() * 2, '\0');
    char *InPtr = In.data();
    char *OutPtr = Out.data();
    std::size_t InLeft = In.size();
    std::size_t OutLeft = Out.size();
    iconv(Cd, &InPtr, &InLeft, &OutPtr, &OutLeft);
    iconv_close(Cd);
    Out.resize(Out.size() - OutLeft);
    return Out;
}

TEST(ImageAdapter, LegendIsWrittenInTheLocalesCharacterSet) {
    // Locales of their own, so that the test does not depend on what the machine has built.
    TempFolder Locales;
    const std::string Build = "localedef -c -i ru_RU -f KOI8-R '" + Locales.Path().string() +
                              "/ru_RU.KOI8-R' >/dev/null 2>&1; localedef -c -i en_GB -f "
                              "ISO-8859-1 '" +
                              Locales.Path().string() + "/en_GB.ISO-8859-1' >/dev/null 2>&1";
    std::system(Build.c_str());

    const struct {
        const char *Locale;
        std::string Expected;
    } Cases[] = {
        {"C", Legend},
        {"POSIX", Legend},
        {"C.UTF-8", Legend},
        {"ru_RU.KOI8-R", ToCharset(Legend, "KOI8-R")},
        // Latin-1 has no Cyrillic: UTF-8 is written instead.
        {"en_GB.ISO-8859-1", Legend},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Locale);
        Headless H;
        const auto Run =
            H.Start("\n\033", {{"LC_ALL", C.Locale}, {"LOCPATH", Locales.Path().string()}});
        EXPECT_EQ(Run.Stdout, C.Expected);
    }
    EXPECT_NE(ToCharset(Legend, "KOI8-R"), Legend);
}

struct FailureCase {
    const char *Name;
    std::map<std::string, std::string> Environment;
    const char *Hint;
};

TEST(ImageAdapter, AScreenThatCannotOpenEndsWithTheKernelsErrorBeforeAnyKey) {
    TempFolder Temp;
    const fs::path EmptyDrive = Temp.Path() / "empty";
    fs::create_directories(EmptyDrive);
    const fs::path BadDrive = Temp.Path() / "bad";
    fs::create_directories(BadDrive / "tp" / "bgi");
    std::ofstream(BadDrive / "tp" / "bgi" / "IMAGE.BGI") << "not a driver";
    const fs::path NotAFolder = Temp.Path() / "file";
    std::ofstream(NotAFolder) << "x";

    const FailureCase Cases[] = {
        {"drive C: is empty", {{"CUBE3D_DRIVE_C", EmptyDrive.string()}}, "IMAGE.BGI not found"},
        {"the driver file is not a driver",
         {{"CUBE3D_DRIVE_C", BadDrive.string()}},
         "IMAGE.BGI does not load"},
        {"unknown adapter", {{"CUBE3D_ADAPTER", "plotter"}}, "CUBE3D_ADAPTER=plotter"},
        {"frames folder cannot be written",
         {{"CUBE3D_FRAMES", (NotAFolder / "frames").string()}},
         "cannot be written"},
    };
    for (const FailureCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::map<std::string, std::string> Environment = C.Environment;
        Environment.emplace("CUBE3D_ADAPTER", "image");
        Environment.emplace("CUBE3D_FRAMES", (Temp.Path() / "frames").string());
        Environment.emplace("LC_ALL", "C");
        // Standard input stays open: a program that read a key would wait for ever.
        const auto Run = RunProgram(Program, "\n1", Environment, true);
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Stdout, Legend + GraphError);
        EXPECT_NE(Run.Stderr.find(C.Hint), std::string::npos) << Run.Stderr;
        EXPECT_EQ(Run.Stderr.find('\n'), Run.Stderr.size() - 1) << "one line: " << Run.Stderr;
    }
}

std::map<std::string, std::string> HeadlessInto(const fs::path &Folder) {
    return {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", Folder.string()}, {"LC_ALL", "C"}};
}

// The names in Folder, in order.
std::vector<std::string> Names(const fs::path &Folder) {
    std::vector<std::string> Result;
    for (const auto &Entry : fs::directory_iterator(Folder)) {
        Result.push_back(Entry.path().filename().string());
    }
    std::sort(Result.begin(), Result.end());
    return Result;
}

void ExpectOneLine(const std::string &Text) {
    EXPECT_EQ(Text.find('\n'), Text.size() - 1) << "one line: " << Text;
}

// What a frames folder holds before the run: anything named as a frame is a run's frame.
struct FolderCase {
    const char *Name;
    std::vector<std::string> Files; // made with "old" in them
    std::vector<std::string> Links; // links to precious.txt
    bool Refused;
};

const FolderCase FolderCases[] = {
    {"the frames of a longer run",
     {"000001.png", "000002.png", "000003.png", "000004.png", "000005.png", "000006.png",
      "000007.png", "000008.png", "000009.png", "000010.png", "000011.png", "000012.png"},
     {},
     true},
    {"one frame among other files", {"notes.txt", "000007.png"}, {}, true},
    {"a link named as the first frame", {}, {"000001.png"}, true},
    {"files that are not frames", {"notes.txt", "1.png", "0000001.png", "00001.png"}, {}, false},
};

TEST(ImageAdapter, AFoldersFramesAreNeverMixedWithAnotherRunsOrReplaced) {
    for (const FolderCase &C : FolderCases) {
        SCOPED_TRACE(C.Name);
        TempFolder Temp;
        const fs::path Folder = Temp.Path() / "out";
        fs::create_directories(Folder);
        const fs::path Precious = Temp.Path() / "precious.txt";
        std::ofstream(Precious) << "precious";
        for (const std::string &File : C.Files) {
            std::ofstream(Folder / File) << "old";
        }
        for (const std::string &Link : C.Links) {
            fs::create_symlink(Precious, Folder / Link);
        }
        const auto Before = Names(Folder);

        const auto Run = RunProgram(Program, "\n1\033", HeadlessInto(Folder));
        EXPECT_EQ(testsupport::ReadFile(Precious), "precious");
        for (const std::string &File : C.Files) {
            EXPECT_EQ(testsupport::ReadFile(Folder / File), "old") << File;
        }
        if (C.Refused) {
            EXPECT_EQ(Run.ExitCode, 1);
            EXPECT_EQ(Run.Stdout, Legend + GraphError);
            EXPECT_NE(Run.Stderr.find("already holds frames"), std::string::npos) << Run.Stderr;
            ExpectOneLine(Run.Stderr);
            EXPECT_EQ(Names(Folder), Before);
        } else {
            EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
            EXPECT_EQ(Frames(Folder), PicturesAfter("1\033"));
        }
    }
}

// A name the run is about to write, taken by someone else while it runs: a frame or a link of
// another run's, or a folder; the picture due either after a key or at the end of the run.
struct TakenCase {
    const char *Name;
    std::string Keys; // after the start picture is written
    void (*Take)(const fs::path &Frame, const fs::path &Precious);
};

const TakenCase TakenCases[] = {
    {"a link, while keys are read", "1\033",
     [](const fs::path &Frame, const fs::path &Precious) { fs::create_symlink(Precious, Frame); }},
    {"a link, at the end", "\033",
     [](const fs::path &Frame, const fs::path &Precious) { fs::create_symlink(Precious, Frame); }},
    {"a file, at the end", "\033",
     [](const fs::path &Frame, const fs::path &) { std::ofstream(Frame) << "old"; }},
    {"a folder, while keys are read", "1\033",
     [](const fs::path &Frame, const fs::path &) { fs::create_directory(Frame); }},
};

TEST(ImageAdapter, AFrameThatCannotBeWrittenEndsTheRunWithAnErrorAndReplacesNothing) {
    for (const TakenCase &C : TakenCases) {
        SCOPED_TRACE(C.Name);
        TempFolder Temp;
        const fs::path Folder = Temp.Path() / "out";
        const fs::path Precious = Temp.Path() / "precious.txt";
        std::ofstream(Precious) << "precious";
        testsupport::Session Program3d(Program, HeadlessInto(Folder));
        Program3d.Write("\n");
        ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Folder / "000001.png"); }));
        C.Take(Folder / "000002.png", Precious);
        Program3d.Write(C.Keys);
        const auto Run = Program3d.Wait();

        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_NE(
            Run.Stderr.find("cannot write " + (Folder / "000002.png").string() + ": File exists"),
            std::string::npos)
            << Run.Stderr;
        ExpectOneLine(Run.Stderr);
        EXPECT_EQ(testsupport::ReadFile(Precious), "precious");
        EXPECT_EQ(testsupport::ReadFrame(Folder / "000001.png"), testsupport::StartPicture());
        // Nothing else: no later frame, no file left half written under any name.
        EXPECT_EQ(Names(Folder), (std::vector<std::string>{"000001.png", "000002.png"}));
    }
}

TEST(ImageAdapter, AFrameThatDoesNotFitLeavesNoFileAndSaysWhy) {
    TempFolder Temp;
    const fs::path Folder = Temp.Path() / "out";
    fs::create_directories(Folder);
    testsupport::Session::Streams Small;
    // Room for the messages (the files that keep them count too), not for a frame.
    Small.FileSizeLimit = 512;
    testsupport::Session Program3d(Program, HeadlessInto(Folder), Small);
    Program3d.Write("\n1\033");
    const auto Run = Program3d.Wait();
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_NE(
        Run.Stderr.find("cannot write " + (Folder / "000001.png").string() + ": File too large"),
        std::string::npos)
        << Run.Stderr;
    ExpectOneLine(Run.Stderr);
    EXPECT_EQ(Names(Folder), std::vector<std::string>{});
}

// Standard streams that fail rather than end: the run is not passed off as a complete one.
struct LostCase {
    const char *Name;
    enum { InputClosed, InputAFolder, TerminalHungUp, OutputFull, OutputClosedPipe } What;
    const char *Said;
    std::size_t FramesWritten;
};

const LostCase LostCases[] = {
    {"standard input closed", LostCase::InputClosed,
     "cube3d: cannot read standard input: Bad file descriptor\n", 0},
    {"standard input a folder", LostCase::InputAFolder,
     "cube3d: cannot read standard input: Is a directory\n", 0},
    {"a terminal that goes away after a key", LostCase::TerminalHungUp,
     "cube3d: cannot read keys from standard input: Input/output error\n", 2},
    {"standard output full", LostCase::OutputFull,
     "cube3d: cannot write standard output: No space left on device\n", 3},
    {"standard output a pipe nobody reads", LostCase::OutputClosedPipe,
     "cube3d: cannot write standard output: Broken pipe\n", 3},
};

TEST(ImageAdapter, LostInputOrOutputEndsTheRunWithAnError) {
    for (const LostCase &C : LostCases) {
        SCOPED_TRACE(C.Name);
        TempFolder Temp;
        const fs::path Folder = Temp.Path() / "out";
        testsupport::Session::Streams With;
        int Terminal = -1;
        if (C.What == LostCase::InputClosed) {
            With.Input = -2;
        } else if (C.What == LostCase::InputAFolder) {
            With.Input = open(Temp.Path().c_str(), O_RDONLY | O_CLOEXEC);
        } else if (C.What == LostCase::TerminalHungUp) {
            // A terminal that is not the program's controlling one: its end brings no SIGHUP.
            Terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(Terminal, 0);
            ASSERT_EQ(grantpt(Terminal), 0);
            ASSERT_EQ(unlockpt(Terminal), 0);
            With.Input = open(ptsname(Terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios Raw{};
            tcgetattr(With.Input, &Raw);
            cfmakeraw(&Raw);
            tcsetattr(With.Input, TCSANOW, &Raw);
        } else if (C.What == LostCase::OutputFull) {
            With.OutputFile = "/dev/full";
        } else {
            With.OutputToClosedPipe = true;
        }
        testsupport::Session Program3d(Program, HeadlessInto(Folder), With);
        if (With.Input >= 0) {
            close(With.Input);
        }
        if (Terminal >= 0) {
            ASSERT_EQ(write(Terminal, "\n1", 2), 2);
            ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Folder / "000002.png"); }));
            close(Terminal);
        }
        Program3d.Write("\n1\033");
        const auto Run = Program3d.Wait();

        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Stderr, C.Said);
        if (C.What != LostCase::OutputFull && C.What != LostCase::OutputClosedPipe) {
            EXPECT_EQ(Run.Stdout, Legend);
        }
        const auto Written = fs::exists(Folder) ? Frames(Folder) : decltype(Frames(Folder)){};
        const auto Expected = PicturesAfter("1\033");
        EXPECT_EQ(Written, decltype(Written)(Expected.begin(), Expected.begin() + C.FramesWritten));
    }
}

TEST(ImageAdapter, DriverPathsMatchWhateverTheirCase) {
    TempFolder Temp;
    const fs::path Drive = Temp.Path() / "drive";
    fs::create_directories(Drive / "Tp" / "bGi");
    fs::copy_file(BuiltDrivers / "IMAGE.BGI", Drive / "Tp" / "bGi" / "image.bgi");
    Headless H;
    const auto Run = H.Start("\n\033", {{"CUBE3D_DRIVE_C", Drive.string()}});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    EXPECT_EQ(Frames(H.FramesFolder).size(), 2u);
}

} // namespace
