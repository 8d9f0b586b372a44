// What a POSIX host says of a folder the program may not read.
#include "platform/dospath.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Run in a child process that gives up root first, as root reads any folder.
void ResolveAsUserAndSayWhy(const std::string &DosPath, const fs::path &Drive) {
    if (geteuid() == 0 && setuid(65534) != 0) {
        std::fprintf(stderr, "cannot give up root\n");
        std::exit(2);
    }
    std::string Why;
    const auto Found = dospath::Resolve(DosPath, Drive, Why);
    std::fprintf(stderr, "%s\n", Found ? "found" : Why.c_str());
    std::exit(Found ? 3 : 0);
}

TEST(DosPathDeathTest, AFolderThatCannotBeReadSaysSo) {
    testsupport::TempFolder Temp;
    const fs::path Drive = Temp.Path() / "drive";
    fs::create_directories(Drive / "tp" / "bgi");
    std::ofstream(Drive / "tp" / "bgi" / "IMAGE.BGI") << "x";
    for (const fs::path &Folder : {Temp.Path(), Drive, Drive / "tp"}) {
        chmod(Folder.c_str(), 0755);
    }
    chmod((Drive / "tp" / "bgi").c_str(), 0);
    EXPECT_EXIT(ResolveAsUserAndSayWhy("c:\\tp\\bgi\\IMAGE.BGI", Drive), testing::ExitedWithCode(0),
                "/tp/bgi cannot be read: Permission denied");
    chmod((Drive / "tp" / "bgi").c_str(), 0755);
}

} // namespace
