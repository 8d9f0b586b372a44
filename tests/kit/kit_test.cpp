// What the driver kit and the kernel promise about driver files: detection tries the adapters
// of the table in order and never opens the file of an adapter whose device is not advertised;
// a file that is not a driver of this version is refused with a reason, never a crash or a
// hang; every refusal names its real cause; settings are whole numbers by one rule.
#include "platform/driver_kit.h"
#include "tests/support/case_names.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

extern "C" const Cube3dDriver *Cube3dDriverTableOne(void);
extern "C" const Cube3dDriver *Cube3dDriverTableTwo(void);

namespace fs = std::filesystem;
using testsupport::GraphError;
using testsupport::Legend;
using testsupport::RunProgram;
using testsupport::TempFolder;

namespace {

const fs::path Program = CUBE3D_PROGRAM;
const fs::path BuiltDrivers = CUBE3D_BUILT_DRIVERS;
const fs::path Modules = KIT_MODULES;

struct NumberCase {
    const char *Text;
    std::optional<long> Expected; // between 1 and 16
};

TEST(WholeNumberSetting, DigitsOnlyWithinBounds) {
    const NumberCase Cases[] = {
        {"1", 1},
        {"16", 16},
        {"007", 7},
        {"0", std::nullopt},
        {"17", std::nullopt},
        {"", std::nullopt},
        {"+3", std::nullopt},
        {"-1", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"2x", std::nullopt},
        {"0x2", std::nullopt},
        {"abc", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const NumberCase &C : Cases) {
        SCOPED_TRACE(std::string("\"") + C.Text + "\"");
        EXPECT_EQ(driverkit::ParseWholeNumber(C.Text, 1, 16), C.Expected);
    }
}

// A device for the helper's table that counts its lives and opens as told.
struct Counted {
    static inline int Alive = 0;
    static inline bool Opens = true;
    static inline std::string Reason;
    Counted() {
        ++Alive;
    }
    ~Counted() {
        --Alive;
    }
    bool Open(std::string &Why) {
        Why = Reason;
        return Opens;
    }
    bool Present(const Cube3dFrame &) {
        return true;
    }
    bool KeyPending() {
        return true;
    }
    int ReadKey() {
        return 'k';
    }
};

TEST(DriverHelper, MakesTheTableFromTheClass) {
    const Cube3dDriver &Table = *driverkit::Export<Counted>::Table("counted");
    EXPECT_EQ(Table.abi, static_cast<std::uint32_t>(CUBE3D_DRIVER_ABI));
    EXPECT_STREQ(Table.name, "counted");
    // Closed: nothing waits, and a key read says the device is gone.
    EXPECT_EQ(Table.key_pending(), 0);
    EXPECT_EQ(Table.read_key(), CUBE3D_KEY_FAILED);

    struct FailCase {
        const char *Reason;
        std::size_t Size;
        const char *Said;
    };
    const FailCase Fails[] = {
        {"no device here", 64, "no device here"},
        {"no device here", 6, "no de"},
        {"no device here", 1, ""},
        {"", 64, "does not open"},
    };
    Counted::Opens = false;
    for (const FailCase &C : Fails) {
        SCOPED_TRACE(C.Size);
        Counted::Reason = C.Reason;
        std::string Why(C.Size + 8, '#');
        EXPECT_EQ(Table.open(Why.data(), C.Size), 1);
        EXPECT_STREQ(Why.c_str(), C.Said);
        EXPECT_EQ(Why[C.Size], '#') << "written past why_size";
        EXPECT_EQ(Counted::Alive, 0) << "a device that did not open is not kept";
    }

    Counted::Opens = true;
    char Why[64] = "";
    ASSERT_EQ(Table.open(Why, sizeof Why), 0);
    EXPECT_EQ(Counted::Alive, 1);
    EXPECT_EQ(Table.key_pending(), 1);
    EXPECT_EQ(Table.read_key(), 'k');
    EXPECT_EQ(Table.open(Why, sizeof Why), 1);
    EXPECT_STREQ(Why, "the device is already open");
    EXPECT_EQ(Counted::Alive, 1);
    Table.close();
    EXPECT_EQ(Counted::Alive, 0);
    Table.close();
    EXPECT_EQ(Table.read_key(), CUBE3D_KEY_FAILED);
}

struct Outcome {
    int ExitCode = -1;
    std::string Output; // standard output, then standard error; merged in a terminal
};

// Runs the program with standard input, output and error on a fresh pseudo-terminal, typing
// Input, until it ends (killed after a deadline).
Outcome RunInTerminal(const std::string &Input, const testsupport::Environment &Env) {
    int Master = -1;
    int Slave = -1;
    Outcome Result;
    if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0) {
        return Result;
    }
    // The program holds the slave side only, so that its end is the end of the terminal.
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    testsupport::Session::Streams With;
    With.Terminal = Slave;
    testsupport::Session Started(Program, Env, With);
    close(Slave);
    (void)!write(Master, Input.data(), Input.size());
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        pollfd In{Master, POLLIN, 0};
        if (Left.count() <= 0 || poll(&In, 1, static_cast<int>(Left.count())) <= 0) {
            break;
        }
        char Buffer[4096];
        const ssize_t N = read(Master, Buffer, sizeof Buffer);
        if (N <= 0) {
            break;
        }
        Result.Output.append(Buffer, static_cast<std::size_t>(N));
    }
    close(Master);
    // The terminal's end comes a moment before the program's: wait for that with the kit's
    // deadline, which a busy machine needs and which costs nothing when the program has ended.
    if (Started.Ended()) {
        Result.ExitCode = Started.Result()->ExitCode;
    }
    return Result;
}

// A drive C: whose tp\bgi folder holds the chosen files.
struct Drive {
    TempFolder Temp;
    fs::path Root = Temp.Path() / "drive";
    fs::path Bgi = Root / "tp" / "bgi";
    fs::path Log = Temp.Path() / "opened";

    Drive() {
        fs::create_directories(Bgi);
    }
    void Put(const std::string &Name, const fs::path &From) {
        fs::copy_file(From, Bgi / Name);
    }
    std::map<std::string, std::string> Environment() const {
        return {{"CUBE3D_DRIVE_C", Root.string()},
                {"CUBE3D_PROBE_LOG", Log.string()},
                {"CUBE3D_FRAMES", (Temp.Path() / "frames").string()},
                {"LC_ALL", "C.UTF-8"}};
    }
};

struct DetectionCase {
    const char *Name;
    std::map<std::string, std::string> Files; // driver file -> module in KIT_MODULES
    std::map<std::string, std::string> Environment;
    bool InTerminal;
    const char *Opened; // the driver files asked to open, in order, one a line
    int ExitCode;
    std::vector<const char *> Said;
};

// Drivers linked into one program, each built with an entry name of its own, keep their own
// tables and devices.
TEST(DriverHelper, DriversLinkedIntoOneProgramKeepTheirOwnEntries) {
    const Cube3dDriver &One = *Cube3dDriverTableOne();
    const Cube3dDriver &Two = *Cube3dDriverTableTwo();
    EXPECT_NE(&One, &Two);
    EXPECT_STREQ(One.name, "one");
    EXPECT_STREQ(Two.name, "two");
    char Why[64] = "";
    ASSERT_EQ(One.open(Why, sizeof Why), 0) << Why;
    ASSERT_EQ(Two.open(Why, sizeof Why), 0) << Why;
    EXPECT_EQ(One.read_key(), CUBE3D_KEY_END);
    One.close();
    EXPECT_EQ(One.read_key(), CUBE3D_KEY_FAILED);
    EXPECT_EQ(Two.read_key(), CUBE3D_KEY_END);
    Two.close();
}

TEST(Detection, TriesTheAdvertisedAdaptersOfTheTableInOrder) {
    const std::map<std::string, std::string> NoDisplay = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const std::map<std::string, std::string> Display = {{"DISPLAY", ":4711"},
                                                        {"WAYLAND_DISPLAY", ""}};
    auto With = [](std::map<std::string, std::string> Base,
                   const std::map<std::string, std::string> &More) {
        for (const auto &[Name, Value] : More) {
            Base[Name] = Value;
        }
        return Base;
    };
    const DetectionCase Cases[] = {
        {"no display: the window's file is never opened",
         {{"WINDOW.BGI", "crash.so"}, {"TERMINAL.BGI", "probe.so"}},
         NoDisplay,
         true,
         "TERMINAL.BGI\n",
         1,
         {"window: no display: neither DISPLAY nor WAYLAND_DISPLAY is set",
          "terminal: TERMINAL.BGI refused by the probe"}},
        {"a display is advertised: the window first, then the terminal",
         {{"WINDOW.BGI", "probe.so"}, {"TERMINAL.BGI", "probe.so"}},
         Display,
         true,
         "WINDOW.BGI\nTERMINAL.BGI\n",
         1,
         {"window: WINDOW.BGI refused by the probe; terminal: TERMINAL.BGI refused by the probe"}},
        {"the first that opens wins",
         {{"WINDOW.BGI", "probe.so"}, {"TERMINAL.BGI", "crash.so"}},
         With(Display, {{"CUBE3D_PROBE_OPENS", "WINDOW.BGI"}}),
         true,
         "WINDOW.BGI\n",
         0,
         {}},
        {"nothing advertised: no file is opened, and the image adapter is never detected",
         {{"WINDOW.BGI", "crash.so"}, {"TERMINAL.BGI", "crash.so"}, {"IMAGE.BGI", "crash.so"}},
         NoDisplay,
         false,
         "",
         1,
         {"window: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; terminal: standard "
          "input is not a terminal"}},
        {"a named adapter is tried though its device is not advertised",
         {{"WINDOW.BGI", "probe.so"}, {"TERMINAL.BGI", "crash.so"}},
         With(NoDisplay, {{"CUBE3D_ADAPTER", "window"}}),
         false,
         "WINDOW.BGI\n",
         1,
         {"window: WINDOW.BGI refused by the probe"}},
        {"a named adapter is the only one tried",
         {{"WINDOW.BGI", "crash.so"}, {"TERMINAL.BGI", "crash.so"}, {"IMAGE.BGI", "probe.so"}},
         With(Display, {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_PROBE_OPENS", "IMAGE.BGI"}}),
         true,
         "IMAGE.BGI\n",
         0,
         {}},
    };
    for (const DetectionCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Drive D;
        for (const auto &[File, Module] : C.Files) {
            D.Put(File, Modules / Module);
        }
        auto Environment = D.Environment();
        for (const auto &[Name, Value] : C.Environment) {
            Environment[Name] = Value;
        }
        Outcome Run;
        if (C.InTerminal) {
            Run = RunInTerminal("\n", Environment);
        } else {
            const auto Piped = RunProgram(Program, "\n", Environment);
            Run = {Piped.ExitCode, Piped.Stdout + Piped.Stderr};
        }
        EXPECT_EQ(Run.ExitCode, C.ExitCode) << Run.Output;
        EXPECT_EQ(testsupport::ReadFile(D.Log), C.Opened);
        for (const char *Text : C.Said) {
            EXPECT_NE(Run.Output.find(Text), std::string::npos) << Text << "\n" << Run.Output;
        }
        if (C.ExitCode != 0) {
            EXPECT_NE(Run.Output.find("Graphics not initialized"), std::string::npos);
        }
    }
}

TEST(Detection, ARefusedSettingIsSaidWhenAnotherAdapterOpens) {
#ifndef KIT_WINDOW_DRIVER
    GTEST_SKIP() << "the window driver is left out of this build";
#endif
    Drive D;
    D.Put("WINDOW.BGI", BuiltDrivers / "WINDOW.BGI");
    D.Put("TERMINAL.BGI", Modules / "probe.so");
    auto Environment = D.Environment();
    Environment["DISPLAY"] = ":4711";
    Environment["WAYLAND_DISPLAY"] = "";
    Environment["CUBE3D_SCALE"] = "abc";
    Environment["CUBE3D_PROBE_OPENS"] = "TERMINAL.BGI";
    const Outcome Run = RunInTerminal("\n", Environment);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Output;
    EXPECT_NE(Run.Output.find("cube3d: window: CUBE3D_SCALE=abc is refused: the scale is a whole "
                              "number from 1 to 16; terminal opened instead"),
              std::string::npos)
        << Run.Output;
}

struct BadFileCase {
    const char *Name;
    std::function<void(const fs::path &)> Make;
    std::string Reason;
};

// A copy of a module that says it is for another processor: aarch64, or x86-64 where this is
// aarch64.
void OtherMachine(const fs::path &From, const fs::path &To) {
    std::string Bytes = testsupport::ReadFile(From);
    ASSERT_GT(Bytes.size(), sizeof(Elf64_Ehdr));
    const std::size_t Machine = offsetof(Elf64_Ehdr, e_machine);
    std::uint16_t Ours = 0;
    std::memcpy(&Ours, &Bytes[Machine], sizeof Ours);
    const std::uint16_t Other = Ours == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    std::memcpy(&Bytes[Machine], &Other, sizeof Other);
    std::ofstream(To, std::ios::binary) << Bytes;
}

void CopyPrefix(const fs::path &From, const fs::path &To, std::size_t Size) {
    const std::string Bytes = testsupport::ReadFile(From);
    ASSERT_GT(Bytes.size(), Size);
    std::ofstream(To, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Size));
}

TEST(DriverFiles, AFileThatIsNotADriverOfThisVersionIsRefusedWithAReason) {
    const fs::path Real = BuiltDrivers / "IMAGE.BGI";
    const BadFileCase Cases[] = {
        {"cut off after 1000 bytes", [&](const fs::path &F) { CopyPrefix(Real, F, 1000); },
         "beyond the end of the file"},
        {"cut off after 4096 bytes", [&](const fs::path &F) { CopyPrefix(Real, F, 4096); },
         "beyond the end of the file"},
        {"cut off after 8192 bytes", [&](const fs::path &F) { CopyPrefix(Real, F, 8192); },
         "beyond the end of the file"},
        {"cut off inside the ELF header", [&](const fs::path &F) { CopyPrefix(Real, F, 40); },
         "ELF header is cut off"},
        {"empty", [](const fs::path &F) { std::ofstream{F}; }, "the file is empty"},
        {"a FIFO", [](const fs::path &F) { ASSERT_EQ(mkfifo(F.c_str(), 0600), 0); },
         "not a regular file"},
        {"a folder", [](const fs::path &F) { fs::create_directory(F); }, "it is a directory"},
        {"text", [](const fs::path &F) { std::ofstream{F} << "not a driver"; }, "not an ELF file"},
        {"built for another processor", [&](const fs::path &F) { OtherMachine(Real, F); },
         "it is a shared module for another kind of processor"},
        {"an entry that is data",
         [](const fs::path &F) { fs::copy_file(Modules / "data_symbol.so", F); },
         "no function Cube3dDriverTable"},
        {"another version of the table",
         [](const fs::path &F) { fs::copy_file(Modules / "other_abi.so", F); },
         "is not a cube3d display driver of version " + std::to_string(CUBE3D_DRIVER_ABI)},
    };
    for (const BadFileCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Drive D;
        C.Make(D.Bgi / "IMAGE.BGI");
        auto Environment = D.Environment();
        Environment["CUBE3D_ADAPTER"] = "image";
        // Standard input stays open: a program that read a key would wait for ever.
        const auto Run = RunProgram(Program, "\n1", Environment, true);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Stderr;
        EXPECT_EQ(Run.Stdout, Legend + GraphError);
        EXPECT_NE(Run.Stderr.find(std::string("c:\\tp\\bgi\\IMAGE.BGI ")), std::string::npos)
            << Run.Stderr;
        EXPECT_NE(Run.Stderr.find(C.Reason), std::string::npos) << Run.Stderr;
        EXPECT_EQ(Run.Stderr.find('\n'), Run.Stderr.size() - 1) << "one line: " << Run.Stderr;
    }
}

struct BrokenCase {
    std::string Name;
    const char *Broken; // CUBE3D_BROKEN for tests/kit/broken_driver.cpp
    std::string Stdout;
    std::string Said; // all of standard error
};

void PrintTo(const BrokenCase &C, std::ostream *Out) {
    *Out << C.Name;
}

const BrokenCase BrokenCases[] = {
    {"a table outside the module", "table", Legend + GraphError,
     "cube3d: the graphics screen did not open: c:\\tp\\bgi\\IMAGE.BGI is not a cube3d display "
     "driver: its table lies outside the module\n"},
    {"a key of minus 7 pending for ever", "minus7", Legend,
     "cube3d: the image driver gave a key outside 0 to 255: -7\n"},
    {"a key beyond a byte", "0x131", Legend,
     "cube3d: the image driver gave a key outside 0 to 255: 305\n"},
};

class BrokenDriver : public testing::TestWithParam<BrokenCase> {};

// What a driver returns is checked before the kernel uses it: the run ends with exit code 1 and
// the reason, never a crash, a key taken for another or a loop that never waits.
TEST_P(BrokenDriver, EndsTheRunWithTheReason) {
    const BrokenCase &C = GetParam();
    Drive D;
    D.Put("IMAGE.BGI", Modules / "broken.so");
    auto Environment = D.Environment();
    Environment["CUBE3D_ADAPTER"] = "image";
    Environment["CUBE3D_BROKEN"] = C.Broken;
    // Standard input stays open: only the driver can end the run.
    testsupport::Session Started(Program, Environment);
    Started.Write("\n");
    ASSERT_TRUE(Started.Ended(std::chrono::seconds(60))) << "still running: " << Started.Errors();
    const testsupport::Run Run = *Started.Result();
    EXPECT_EQ(Run.ExitCode, 1) << Run.Stderr;
    EXPECT_EQ(Run.Stdout, C.Stdout);
    EXPECT_EQ(Run.Stderr, C.Said);
}

INSTANTIATE_TEST_SUITE_P(DriverFiles, BrokenDriver, testing::ValuesIn(BrokenCases),
                         testsupport::CaseName());

struct EscapedCase {
    std::string Name;
    // Puts what the run needs in place and gives the text that must stand in its one line.
    std::function<std::string(Drive &, std::map<std::string, std::string> &)> Arrange;
    std::vector<std::string> Arguments;
    int ExitCode = 1;
    // The most a file may hold, to fail the first frame's write; -1 for no limit.
    long FileSizeLimit = -1;
};

void PrintTo(const EscapedCase &C, std::ostream *Out) {
    *Out << C.Name;
}

const EscapedCase EscapedCases[] = {
    {"an adapter's name",
     [](Drive &, auto &Env) {
         Env["CUBE3D_ADAPTER"] = "im\nage";
         return std::string("CUBE3D_ADAPTER=im\\nage is not one of ");
     },
     {},
     1,
     -1},
    {"the folder of drive C:",
     [](Drive &D, auto &Env) {
         Env["CUBE3D_DRIVE_C"] = (D.Temp.Path() / "x\ny").string();
         return "drive C: (" + (D.Temp.Path() / "x\\ny").string() +
                ") cannot be used: No such file or directory";
     },
     {},
     1,
     -1},
    {"the frames folder, refused by the driver",
     [](Drive &D, auto &Env) {
         D.Put("IMAGE.BGI", BuiltDrivers / "IMAGE.BGI");
         std::ofstream(D.Temp.Path() / "plain") << "x";
         Env["CUBE3D_FRAMES"] = (D.Temp.Path() / "plain" / "a\rb\tc").string();
         return (D.Temp.Path() / "plain" / "a\\rb\\tc").string() +
                " cannot be written: Not a directory";
     },
     {},
     1,
     -1},
    {"the frames folder, when a frame cannot be written",
     [](Drive &D, auto &Env) {
         D.Put("IMAGE.BGI", BuiltDrivers / "IMAGE.BGI");
         Env["CUBE3D_FRAMES"] = (D.Temp.Path() / "a\033[2Jb").string();
         return "cube3d: cannot write " + (D.Temp.Path() / "a\\x1B[2Jb").string() +
                "/000001.png: File too large";
     },
     {},
     1,
     100},
    {"the recording's file",
     [](Drive &D, auto &Env) {
         D.Put("IMAGE.BGI", BuiltDrivers / "IMAGE.BGI");
         Env["CUBE3D_RECORD"] = (D.Temp.Path() / "no\nfolder" / "a\x7f.gif").string();
         return "CUBE3D_RECORD file " + (D.Temp.Path() / "no\\nfolder" / "a\\x7F.gif").string() +
                " cannot be created: No such file or directory";
     },
     {},
     1,
     -1},
    {"a C1 control in UTF-8, beside Cyrillic",
     [](Drive &, auto &Env) {
         Env["CUBE3D_ADAPTER"] = "экран\xC2\x9B"
                                 "2J";
         return std::string("CUBE3D_ADAPTER=экран\\u009B2J is not one of ");
     },
     {},
     1,
     -1},
    {"an argument",
     [](Drive &, auto &) { return std::string("cube3d: unknown argument -\\nx"); },
     {"-\nx"},
     2,
     -1},
};

class EscapedInMessages : public testing::TestWithParam<EscapedCase> {};

// Every message that quotes a value from outside shows its control characters escaped and stays
// one line, whoever makes it: the kernel, drive C:, a driver, the recorder, the command line.
TEST_P(EscapedInMessages, StayOneLine) {
    const EscapedCase &C = GetParam();
    Drive D;
    auto Environment = D.Environment();
    Environment["CUBE3D_ADAPTER"] = "image";
    const std::string Said = C.Arrange(D, Environment);
    testsupport::Session::Streams With;
    With.FileSizeLimit = C.FileSizeLimit;
    std::vector<std::string> Command = {Program.string()};
    Command.insert(Command.end(), C.Arguments.begin(), C.Arguments.end());
    testsupport::Session Started(Command, Environment, With);
    Started.Write("\n1");
    // Standard input stays open: a program that read a key would wait for ever.
    ASSERT_TRUE(Started.Ended(std::chrono::seconds(60)));
    const testsupport::Run Run = *Started.Result();
    EXPECT_EQ(Run.ExitCode, C.ExitCode) << Run.Stderr;
    EXPECT_NE(Run.Stderr.find(Said), std::string::npos) << Said << "\n" << Run.Stderr;
    const std::string First = Run.Stderr.substr(0, Run.Stderr.find('\n') + 1);
    EXPECT_EQ(First.find(Said), Run.Stderr.find(Said)) << "one line: " << Run.Stderr;
    EXPECT_EQ(Run.Stderr.rfind("cube3d: ", 0), 0u) << Run.Stderr;
}

INSTANTIATE_TEST_SUITE_P(Messages, EscapedInMessages, testing::ValuesIn(EscapedCases),
                         testsupport::CaseName());

struct ChangedFileCase {
    const char *Name;
    std::function<void(const fs::path &)> Change;
    int ExitCode;
    std::string Said;   // in the one line on standard error; nothing said when empty
    const char *Opened; // what the probe, put there, was asked to open
};

// The driver file is loaded while the legend waits for Enter; what InitGraph finds at Enter is
// what counts. A file changed meanwhile is said as it is then, once, after Enter, and one put
// in its place is loaded as itself, never taken for the module loaded before.
TEST(DriverFiles, AFileChangedWhileTheLegendWaitsIsTakenAsItIsAtEnter) {
    const ChangedFileCase Cases[] = {
        {"left as it is", [](const fs::path &) {}, 0, "", ""},
        {"removed", [](const fs::path &F) { fs::remove(F); }, 1, "c:\\tp\\bgi\\IMAGE.BGI not found",
         ""},
        {"replaced by text",
         [](const fs::path &F) {
             fs::remove(F);
             std::ofstream{F} << "not a driver";
         },
         1, "c:\\tp\\bgi\\IMAGE.BGI does not load: it is not an ELF file\n", ""},
        {"replaced by another driver",
         [](const fs::path &F) {
             fs::remove(F);
             fs::copy_file(Modules / "probe.so", F);
         },
         1, "image: IMAGE.BGI refused by the probe\n", "IMAGE.BGI\n"},
    };
    for (const ChangedFileCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Drive D;
        D.Put("IMAGE.BGI", BuiltDrivers / "IMAGE.BGI");
        auto Environment = D.Environment();
        Environment["CUBE3D_ADAPTER"] = "image";
        testsupport::Session Started(Program, Environment);
        const std::string Maps = "/proc/" + std::to_string(Started.Pid()) + "/maps";
        const std::string Loaded = (D.Bgi / "IMAGE.BGI").string();
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return Started.Output() == Legend &&
                   testsupport::ReadFile(Maps).find(Loaded) != std::string::npos;
        })) << "the driver is loaded while the legend waits";
        EXPECT_EQ(Started.Errors(), "");
        C.Change(D.Bgi / "IMAGE.BGI");
        Started.Write("\n");
        const testsupport::Run Run = Started.Wait();
        EXPECT_EQ(Run.ExitCode, C.ExitCode) << Run.Stderr;
        EXPECT_EQ(Run.Stdout, C.ExitCode == 0 ? Legend : Legend + GraphError);
        if (C.Said.empty()) {
            EXPECT_EQ(Run.Stderr, "");
        } else {
            EXPECT_NE(Run.Stderr.find(C.Said), std::string::npos) << Run.Stderr;
            EXPECT_EQ(Run.Stderr.find('\n'), Run.Stderr.size() - 1) << "one line: " << Run.Stderr;
        }
        EXPECT_EQ(testsupport::ReadFile(D.Log), C.Opened);
    }
}

struct MessageCase {
    const char *Name;
    std::function<void(Drive &, std::map<std::string, std::string> &)> Arrange;
    std::string Said;
};

TEST(Refusals, NameTheirRealCause) {
    const std::string LongName(200, 'x');
    const MessageCase Cases[] = {
        {"drive C: is a file",
         [](Drive &D, auto &Env) {
             std::ofstream(D.Temp.Path() / "file") << "x";
             Env["CUBE3D_DRIVE_C"] = (D.Temp.Path() / "file").string();
         },
         "drive C: (/file) cannot be used: it is not a folder"},
        {"drive C: is missing",
         [](Drive &D, auto &Env) { Env["CUBE3D_DRIVE_C"] = (D.Temp.Path() / "missing").string(); },
         "drive C: (/missing) cannot be used: No such file or directory"},
        {"two names differ only in case",
         [](Drive &D, auto &) {
             D.Put("image.bgi", BuiltDrivers / "IMAGE.BGI");
             D.Put("Image.BGI", BuiltDrivers / "IMAGE.BGI");
         },
         "c:\\tp\\bgi\\IMAGE.BGI: ambiguous: Image.BGI and image.bgi in /bgi differ only in case"},
        {"a long frames path is said whole",
         [&](Drive &D, auto &Env) {
             D.Put("IMAGE.BGI", BuiltDrivers / "IMAGE.BGI");
             std::ofstream(D.Temp.Path() / "plain") << "x";
             Env["CUBE3D_FRAMES"] =
                 (D.Temp.Path() / "plain" / LongName / LongName / LongName).string();
         },
         "/plain/" + LongName + "/" + LongName + "/" + LongName +
             " cannot be written: Not a directory\n"},
        {"an unknown adapter is met with the table's adapters",
         [](Drive &, auto &Env) { Env["CUBE3D_ADAPTER"] = "plotter"; },
         "CUBE3D_ADAPTER=plotter is not one of window (a desktop window), terminal (the terminal "
         "itself), image (PNG frames, keys from standard input)\n"},
    };
    for (const MessageCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Drive D;
        auto Environment = D.Environment();
        Environment["CUBE3D_ADAPTER"] = "image";
        C.Arrange(D, Environment);
        const auto Run = RunProgram(Program, "\n1", Environment, true);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Stderr;
        EXPECT_EQ(Run.Stdout, Legend + GraphError);
        // Paths are said from the temporary folder on.
        std::string Said = Run.Stderr;
        for (const fs::path &Folder : {D.Root / "tp", D.Temp.Path()}) {
            for (std::size_t At; (At = Said.find(Folder.string())) != std::string::npos;) {
                Said.erase(At, Folder.string().size());
            }
        }
        EXPECT_NE(Said.find(C.Said), std::string::npos) << Run.Stderr;
        EXPECT_EQ(Run.Stderr.find('\n'), Run.Stderr.size() - 1) << "one line: " << Run.Stderr;
    }
}

} // namespace
