// The recording's file in a web page: a file of the page's virtual file system, which the page
// hands to the user when the run ends. The rules are those of every host (a regular file or a
// new name, written under a hidden name beside it and named with its first picture); nothing
// ends a run from outside, so nothing is caught.
#include "platform/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

class WebRecordingFile final : public host::RecordingFile {
  public:
    ~WebRecordingFile() override {
        Close();
    }

    bool Begin(const std::string &Path, std::string &Why) {
        Name_ = Path;
        if (!Path.empty() && Path.back() == '/') {
            Why = "it is a directory, not a regular file";
            return false;
        }
        return MayTake(Why);
    }

    std::string Create() override {
        const std::size_t Slash = Name_.rfind('/') + 1;
        Hidden_ = Name_.substr(0, Slash) + "." + Name_.substr(Slash) + ".recording";
        Fd_ = open(Hidden_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (Fd_ < 0) {
            Hidden_.clear();
            return std::strerror(errno);
        }
        return "";
    }

    int WriteAt(const std::uint8_t *Data, std::size_t Size, std::uint64_t Offset) override {
        while (Size > 0) {
            const ssize_t N = pwrite(Fd_, Data, Size, static_cast<off_t>(Offset));
            if (N <= 0) {
                return N == 0 ? ENOSPC : errno;
            }
            Data += N;
            Size -= static_cast<std::size_t>(N);
            Offset += static_cast<std::uint64_t>(N);
        }
        return 0;
    }

    int Truncate(std::uint64_t Size) override {
        return ftruncate(Fd_, static_cast<off_t>(Size)) == 0 ? 0 : errno;
    }

    std::string TakeName() override {
        std::string Why;
        if (!MayTake(Why)) {
            return Why;
        }
        if (rename(Hidden_.c_str(), Name_.c_str()) != 0) {
            return std::strerror(errno);
        }
        Hidden_.clear();
        return "";
    }

    void RemoveIfHidden() override {
        if (!Hidden_.empty()) {
            unlink(Hidden_.c_str());
            Hidden_.clear();
        }
    }

    int Close() override {
        RemoveIfHidden();
        if (Fd_ < 0) {
            return 0;
        }
        const int Result = close(Fd_) == 0 ? 0 : errno;
        Fd_ = -1;
        return Result;
    }

  private:
    bool MayTake(std::string &Why) const {
        struct stat Now {};
        if (lstat(Name_.c_str(), &Now) != 0) {
            if (errno == ENOENT) {
                return true;
            }
            Why = std::strerror(errno);
            return false;
        }
        if (!S_ISREG(Now.st_mode)) {
            Why = S_ISDIR(Now.st_mode) ? "it is a directory, not a regular file"
                                       : "it is not a regular file";
            return false;
        }
        return true;
    }

    int Fd_ = -1;
    std::string Name_;
    std::string Hidden_;
};

} // namespace

namespace host {

std::string ErrorText(int Error) {
    return std::strerror(Error);
}

std::unique_ptr<RecordingFile> RecordingFileFor(const std::string &Path, std::string &Why) {
    auto File = std::make_unique<WebRecordingFile>();
    if (!File->Begin(Path, Why)) {
        return nullptr;
    }
    return File;
}

void CatchEnding(void (* /*Handler*/)()) {}

void ReleaseEnding() {}

} // namespace host
