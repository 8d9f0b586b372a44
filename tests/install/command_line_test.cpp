// The program's command line, and its usage as --help, the manual page and the README tell it.
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace fs = std::filesystem;
using testsupport::RunProgram;

namespace {

const fs::path Program = CUBE3D_PROGRAM;
const fs::path Source = CUBE3D_SOURCE_DIR;

// Standard input stays open in every run: a program that went on to its legend and read a line
// would wait for ever.
testsupport::Run Start(const std::vector<std::string> &Arguments) {
    return RunProgram(Program, "\n\033", {{"CUBE3D_ADAPTER", "image"}, {"LC_ALL", "C"}}, true,
                      Arguments);
}

TEST(CommandLine, HelpAndVersionAreWrittenAndTheProgramEnds) {
    const auto Help = Start({"--help"});
    EXPECT_EQ(Help.ExitCode, 0);
    EXPECT_EQ(Help.Stderr, "");
    EXPECT_EQ(Help.Stdout.rfind("Usage: cube3d [--help | --version]\n", 0), 0u) << Help.Stdout;
    for (const char *Part : {"1, 2", "3, 4", "5, 6", "7, 8", "Esc", "c:\\tp\\bgi\\", "WINDOW.BGI",
                             "TERMINAL.BGI", "IMAGE.BGI"}) {
        EXPECT_NE(Help.Stdout.find(Part), std::string::npos) << Part;
    }
    // Where this very program looks for drive C:.
    EXPECT_NE(Help.Stdout.find((Program.parent_path() / "drive_c").string()), std::string::npos)
        << Help.Stdout;

    const auto Version = Start({"--version"});
    EXPECT_EQ(Version.ExitCode, 0);
    EXPECT_EQ(Version.Stdout, "cube3d " CUBE3D_VERSION "\n");
    EXPECT_EQ(Version.Stderr, "");
}

// --help or --version whose output does not get through: the shell sends it nowhere, or it
// goes into a pipe whose reader has ended (`| true`).
struct UnwritableCase {
    const char *Name;
    const char *Option;
    const char *Redirection; // "| true" for the pipe
    const char *Reason;
};

const UnwritableCase UnwritableCases[] = {
    {"HelpToAFullDevice", "--help", ">/dev/full", "No space left on device"},
    {"HelpToAClosedOutput", "--help", ">&-", "Bad file descriptor"},
    {"HelpToAPipeNobodyReads", "--help", "| true", "Broken pipe"},
    {"VersionToAFullDevice", "--version", ">/dev/full", "No space left on device"},
    {"VersionToAClosedOutput", "--version", ">&-", "Bad file descriptor"},
    {"VersionToAPipeNobodyReads", "--version", "| true", "Broken pipe"},
};

void PrintTo(const UnwritableCase &C, std::ostream *Out) {
    *Out << C.Option << ' ' << C.Redirection;
}

class UnwritableOutput : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutput, EndsWithExitCode1AndTheReason) {
    const UnwritableCase &C = GetParam();
    const bool Pipe = std::string(C.Redirection) == "| true";
    testsupport::Session::Streams With;
    With.OutputToClosedPipe = Pipe;
    testsupport::Session Shell(
        std::vector<std::string>{"sh", "-c",
                                 std::string("exec \"$0\" \"$1\" ") + (Pipe ? "" : C.Redirection),
                                 Program.string(), C.Option},
        {{"LC_ALL", "C"}}, With);
    const auto Run = Shell.Wait();
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Stderr, std::string("cube3d: cannot write standard output: ") + C.Reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UnwritableOutput, testing::ValuesIn(UnwritableCases),
                         [](const testing::TestParamInfo<UnwritableCase> &Info) {
                             return std::string(Info.param.Name);
                         });

TEST(CommandLine, AnyOtherArgumentIsAUsageError) {
    const std::vector<std::string> Cases[] = {
        {"-h"}, {"help"}, {"--HELP"}, {"--version=2"}, {""}, {"--help", "--version"}, {"-"},
    };
    for (const auto &Arguments : Cases) {
        SCOPED_TRACE(Arguments.front());
        const auto Run = Start(Arguments);
        EXPECT_EQ(Run.ExitCode, 2);
        EXPECT_EQ(Run.Stdout, "");
        EXPECT_NE(Run.Stderr.find("Usage: cube3d [--help | --version]\n"), std::string::npos)
            << Run.Stderr;
        EXPECT_EQ(Run.Stderr.rfind("cube3d: ", 0), 0u) << Run.Stderr;
    }
}

// The legend as the program writes it, line for line, in a block of its own.
TEST(Readme, ShowsTheLegendAsTheProgramWritesIt) {
    EXPECT_NE(
        testsupport::ReadFile(Source / "README.md").find("\n```\n" + testsupport::Legend + "```\n"),
        std::string::npos);
}

// The settings the README's table lists, by name.
std::set<std::string> Matches(const std::string &Text, const std::string &Pattern) {
    std::set<std::string> Names;
    const std::regex Re(Pattern);
    for (auto It = std::sregex_iterator(Text.begin(), Text.end(), Re); It != std::sregex_iterator();
         ++It) {
        Names.insert((*It)[1].str());
    }
    return Names;
}

TEST(CommandLine, HelpManualAndReadmeNameTheSameSettings) {
    const auto Readme =
        Matches(testsupport::ReadFile(Source / "README.md"), "\n\\| `(CUBE3D_[A-Z_]+)` \\|");
    const auto Help = Matches(Start({"--help"}).Stdout, "\n  (CUBE3D_[A-Z_]+) ");
    const auto Manual =
        Matches(testsupport::ReadFile(Source / "man" / "cube3d.1"), "\n\\.It Ev (CUBE3D_[A-Z_]+)");
    EXPECT_GE(Readme.size(), 5u);
    EXPECT_EQ(Help, Readme);
    EXPECT_EQ(Manual, Readme);
}

TEST(Manual, RendersWithoutAWarning) {
    const fs::path Page = Source / "man" / "cube3d.1";
    testsupport::TempFolder Temp;
    const std::string Command = "mandoc -T lint -W warning '" + Page.string() + "' > '" +
                                (Temp.Path() / "lint").string() + "' 2>&1";
    EXPECT_EQ(std::system(Command.c_str()), 0) << testsupport::ReadFile(Temp.Path() / "lint");
    EXPECT_EQ(testsupport::ReadFile(Temp.Path() / "lint"), "");
}

// A text with each run of white space, line ends and indents included, as one space.
std::string OneLine(const std::string &Text) {
    return std::regex_replace(Text, std::regex("\\s+"), " ");
}

// The README and every page of docs/, as one text.
std::string ReadmeAndDocs() {
    std::string All = testsupport::ReadFile(Source / "README.md");
    for (const auto &Page : fs::directory_iterator(Source / "docs")) {
        if (Page.path().extension() == ".md") {
            All += "\n" + testsupport::ReadFile(Page.path());
        }
    }
    return All;
}

// Every cause of exit code 1 that the README and docs/ name, by the words of its message.
TEST(Manual, ExitStatusNamesEveryCauseOfExitCode1TheReadmeNames) {
    const std::string Readme = OneLine(ReadmeAndDocs());
    const std::string Page = OneLine(testsupport::ReadFile(Source / "man" / "cube3d.1"));
    const auto Start = Page.find(" .Sh EXIT STATUS ");
    ASSERT_NE(Start, std::string::npos);
    const std::string ExitStatus = Page.substr(Start, Page.find(" .Sh ", Start + 1) - Start);
    for (const char *Message : {
             "BGI Error: Graphics not initialized (use InitGraph)",
             "cube3d: cannot read standard input",
             "cube3d: cannot read keys from standard input",
             "cube3d: cannot write standard output",
             "cube3d: cannot write ",
             "cube3d: cannot read the terminal",
             "cube3d: the connection to the display was lost",
             "cube3d: the window was destroyed by another program",
         }) {
        EXPECT_NE(Readme.find(Message), std::string::npos) << Message;
        EXPECT_NE(ExitStatus.find(Message), std::string::npos) << Message;
    }
}

TEST(Manual, IsInstalledInSection1) {
    testsupport::TempFolder Prefix;
    const std::string Command = "cmake --install '" + std::string(CUBE3D_BUILD_DIR) +
                                "' --prefix '" + Prefix.Path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(Command.c_str()), 0);
    const fs::path Page = Prefix.Path() / "share" / "man" / "man1" / "cube3d.1.gz";
    EXPECT_EQ(testsupport::RunCommand({"gzip", "-dc", Page.string()}),
              testsupport::ReadFile(Source / "man" / "cube3d.1"));
}

} // namespace
