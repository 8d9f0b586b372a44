// Files on a POSIX host: a descriptor and a folder descriptor, the *at calls relative to it,
// errno for errors (see platform/files.h).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace files {

inline std::string ErrorText(int Error) {
    return std::strerror(Error);
}

// A descriptor, closed with the object.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int Fd) : Fd_(Fd) {}
    ~Descriptor() {
        if (Fd_ >= 0) {
            ::close(Fd_);
        }
    }
    Descriptor(Descriptor &&Other) noexcept : Fd_(std::exchange(Other.Fd_, -1)) {}
    Descriptor &operator=(Descriptor &&Other) noexcept {
        if (this != &Other) {
            Descriptor Gone(std::exchange(Fd_, std::exchange(Other.Fd_, -1)));
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int Get() const {
        return Fd_;
    }
    bool IsOpen() const {
        return Fd_ >= 0;
    }
    // Closes it; 0, or the error close reports.
    int Close() {
        if (Fd_ < 0) {
            return 0;
        }
        return ::close(std::exchange(Fd_, -1)) == 0 ? 0 : errno;
    }

  private:
    int Fd_ = -1;
};

// Writes all Size bytes to Fd, at Offset or, when Offset is negative, where the file stands;
// 0, or the error (a write that takes nothing is a full disk). Only what a signal handler may
// call.
inline int WriteAll(int Fd, const void *Data, std::size_t Size, long long Offset = -1) {
    const auto *Bytes = static_cast<const char *>(Data);
    while (Size > 0) {
        const ssize_t N = Offset < 0 ? ::write(Fd, Bytes, Size)
                                     : ::pwrite(Fd, Bytes, Size, static_cast<off_t>(Offset));
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N <= 0) {
            return N == 0 ? ENOSPC : errno;
        }
        Bytes += N;
        Size -= static_cast<std::size_t>(N);
        if (Offset >= 0) {
            Offset += N;
        }
    }
    return 0;
}

class File {
  public:
    File() = default;
    explicit File(Descriptor Fd) : Fd_(std::move(Fd)) {}
    bool IsOpen() const {
        return Fd_.IsOpen();
    }
    int Write(const void *Data, std::size_t Size) {
        return WriteAll(Fd_.Get(), Data, Size);
    }
    int WriteAt(const void *Data, std::size_t Size, std::uint64_t Offset) {
        return WriteAll(Fd_.Get(), Data, Size, static_cast<long long>(Offset));
    }
    int Truncate(std::uint64_t Size) {
        return ::ftruncate(Fd_.Get(), static_cast<off_t>(Size)) == 0 ? 0 : errno;
    }
    int Close() {
        return Fd_.Close();
    }

  private:
    files::Descriptor Fd_;
};

class Folder {
  public:
    // Open to make files in: a folder this run may not add files to is refused here.
    static Folder Open(const std::string &Path, int &Error) {
        Folder Opened;
        if (::access(Path.c_str(), W_OK | X_OK) != 0) {
            Error = errno;
            return Opened;
        }
        Opened.Fd_ = files::Descriptor(::open(Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Error = Opened.Fd_.IsOpen() ? 0 : errno;
        return Opened;
    }
    bool IsOpen() const {
        return Fd_.IsOpen();
    }
    // O_EXCL makes it this run's alone, and O_NOFOLLOW refuses a link anyone may have put there
    // under that name.
    File Create(const std::string &Name, int &Error) const {
        files::Descriptor Made(::openat(
            Fd_.Get(), Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        Error = Made.IsOpen() ? 0 : errno;
        return File(std::move(Made));
    }
    // Where the file system has no exclusive rename, a second name and then the first one goes.
    int NameWithoutReplacing(const std::string &From, const std::string &To) const {
        if (::renameat2(Fd_.Get(), From.c_str(), Fd_.Get(), To.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        if (::linkat(Fd_.Get(), From.c_str(), Fd_.Get(), To.c_str(), 0) != 0) {
            return errno;
        }
        ::unlinkat(Fd_.Get(), From.c_str(), 0);
        return 0;
    }
    int Remove(const std::string &Name) const {
        return ::unlinkat(Fd_.Get(), Name.c_str(), 0) == 0 ? 0 : errno;
    }

  private:
    files::Descriptor Fd_;
};

} // namespace files
