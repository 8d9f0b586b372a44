#include "tests/support/files.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

// A name nobody else holds: made under a random name that must not exist yet.
TempFolder::TempFolder() : TempFolder(fs::temp_directory_path()) {}

TempFolder::TempFolder(const fs::path &Parent) {
    std::random_device Seed;
    std::mt19937_64 Random(Seed());
    std::error_code Made;
    fs::create_directories(Parent, Made);
    for (int Tries = 0; Tries < 100; ++Tries) {
        const fs::path Candidate =
            Parent / ("cube3d-test-" + std::to_string(Random() % 1000000000));
        std::error_code Error;
        if (fs::create_directory(Candidate, Error)) {
            fs::permissions(Candidate, fs::perms::owner_all, fs::perm_options::replace, Error);
            Folder_ = Candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
    std::error_code Error;
    fs::remove_all(Folder_, Error);
}

std::string ReadFile(const fs::path &File) {
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

} // namespace testsupport
