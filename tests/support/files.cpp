#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

TempFolder::TempFolder() {
    std::string Pattern = (fs::temp_directory_path() / "cube3d-test-XXXXXX").string();
    if (mkdtemp(Pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    Folder = Pattern;
}

TempFolder::~TempFolder() {
    std::error_code Error;
    fs::remove_all(Folder, Error);
}

std::string ReadFile(const fs::path &File) {
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

} // namespace testsupport
