// DOS names under the C library's Turkish locales, which a POSIX host builds with localedef.
#include "platform/dospath.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/unit/dospath_cases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Locales in which the C library folds case otherwise than DOS did: in tr_TR.UTF-8 tolower('I')
// is 'I', in tr_TR.ISO-8859-9 it is the dotless i (0xFD), and the dotted capital I (0xDD)
// folds to 'i'.
const char *const TurkishLocales[] = {"tr_TR.UTF-8", "tr_TR.ISO-8859-9"};

// A folder for LOCPATH holding the Turkish locales, built once with localedef from the
// definitions of the locales package, so that the tests do not depend on which locales the
// machine has generated. Empty when they cannot be built.
fs::path TurkishLocalePath() {
    static const testsupport::TempFolder Folder;
    static const bool Built = [] {
        for (const std::string Name : TurkishLocales) {
            const std::string Command = "localedef -c -i tr_TR -f " +
                                        Name.substr(Name.find('.') + 1) + " '" +
                                        (Folder.Path() / Name).string() + "' >/dev/null 2>&1";
            if (std::system(Command.c_str()) != 0) {
                return false;
            }
        }
        return true;
    }();
    return Built ? Folder.Path() : fs::path();
}

std::string LocaleName(const testing::TestParamInfo<const char *> &Info) {
    std::string Name;
    for (const char *C = Info.param; *C != '\0'; ++C) {
        const bool Plain =
            (*C >= 'a' && *C <= 'z') || (*C >= 'A' && *C <= 'Z') || (*C >= '0' && *C <= '9');
        Name += Plain ? *C : '_';
    }
    return Name;
}

// The test process itself in a Turkish locale, as the program's console sets it from the
// environment, given back to "C" afterwards. (The C library's locale is the one that folds
// case; a named std::locale would only add glibc's newlocale, which keeps its copy of
// LOCPATH for ever and so fails the leak checker.)
class DosPathInLocale : public testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        const fs::path Locales = TurkishLocalePath();
        if (Locales.empty()) {
            GTEST_SKIP() << "localedef cannot build the Turkish locales (the locales package "
                            "brings their definitions)";
        }
        Environment_.Set("LOCPATH", Locales.c_str());
        // The locale took effect and folds case otherwise, or the test would show nothing.
        ASSERT_STREQ(std::setlocale(LC_ALL, GetParam()), GetParam());
        ASSERT_NE(std::tolower('I'), 'i');
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
    }

    testsupport::ScopedEnvironment Environment_;
};

TEST_P(DosPathInLocale, NamesFoldAsAscii) {
    ExpectPathCases();
    // A byte beyond ASCII is no letter of a DOS name: it matches only itself.
    testsupport::TempFolder Drive;
    std::ofstream(Drive.Path() / "image.bgi") << "x";
    std::ofstream(Drive.Path() / "\xC9.BGI") << "x";
    for (const char *DosPath : {"c:\\\xDDMAGE.BGI", "c:\\\xFDmage.bgi", "c:\\\xE9.bgi"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(DosPath)));
        std::string Why;
        EXPECT_FALSE(dospath::Resolve(DosPath, Drive.Path(), Why));
        EXPECT_NE(Why.find(" not found"), std::string::npos) << Why;
    }
}

INSTANTIATE_TEST_SUITE_P(Turkish, DosPathInLocale, testing::ValuesIn(TurkishLocales), LocaleName);

// The real program under a Turkish locale finds its driver on a drive laid out in capitals with
// the driver's name in small letters.
TEST_P(DosPathInLocale, TheProgramFindsItsDriver) {
    testsupport::TempFolder Temp;
    const fs::path Bgi = Temp.Path() / "drive" / "TP" / "BGI";
    fs::create_directories(Bgi);
    fs::copy_file(fs::path(CUBE3D_PROGRAM).parent_path() / "drive_c" / "tp" / "bgi" / "IMAGE.BGI",
                  Bgi / "image.bgi");
    const auto Run = testsupport::RunProgram(CUBE3D_PROGRAM, "\n\033",
                                             {{"CUBE3D_ADAPTER", "image"},
                                              {"CUBE3D_DRIVE_C", (Temp.Path() / "drive").string()},
                                              {"CUBE3D_FRAMES", (Temp.Path() / "frames").string()},
                                              {"LC_ALL", GetParam()},
                                              {"LOCPATH", TurkishLocalePath().string()}});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Stderr;
    EXPECT_EQ(Run.Stderr, "");
    EXPECT_EQ(Run.Stdout, testsupport::Legend);
    const auto Frames =
        testsupport::ReadFrames(Temp.Path() / "frames").value_or(std::vector<graph::Framebuffer>{});
    ASSERT_EQ(Frames.size(), 2u);
    EXPECT_EQ(Frames[0], testsupport::StartPicture());
    EXPECT_EQ(Frames[1], graph::Framebuffer{});
}

} // namespace
