// Files for tests: a temporary folder, and reading a file back.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh empty folder under the system's temporary folder, or under Parent (made when
// missing), removed with the object.
class TempFolder {
  public:
    TempFolder();
    explicit TempFolder(const std::filesystem::path &Parent);
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &Path() const {
        return Folder_;
    }

  private:
    std::filesystem::path Folder_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path &File);

} // namespace testsupport
