// Files on a POSIX host: a descriptor and a folder descriptor, the *at calls relative to it,
// errno for errors, an advisory lock (flock) on a claimed file (see platform/files.h). The web
// host takes this header too: emscripten's libc is POSIX over the page's own file system. What
// only Linux has is used where it is there, and plain POSIX where not: O_PATH for a folder held
// only to look names up in it, renameat2's RENAME_NOREPLACE.
#pragma once

#include "platform/files.h"
#include <dirent.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace files {

inline std::string ErrorText(int Error) {
    return std::strerror(Error);
}

// Every name is a file's or a folder's here: devices have names of their own (in /dev).
inline int PathError(const std::string &) {
    return 0;
}

// The names in a folder, "." and ".." left out: 0, or the error.
inline int FolderNames(const std::string &Path, std::vector<std::string> &Names) {
    DIR *Listed = ::opendir(Path.c_str());
    if (Listed == nullptr) {
        return errno;
    }
    errno = 0;
    while (const dirent *Entry = ::readdir(Listed)) {
        const std::string Name = Entry->d_name;
        if (Name != "." && Name != "..") {
            Names.push_back(Name);
        }
        errno = 0;
    }
    const int Error = errno;
    ::closedir(Listed);
    return Error;
}

constexpr char Separators[] = "/";
constexpr int Busy = EWOULDBLOCK;

inline Kind KindOf(mode_t Mode) {
    switch (Mode & S_IFMT) {
    case S_IFREG:
        return Kind::Regular;
    case S_IFDIR:
        return Kind::Folder;
    case S_IFLNK:
        return Kind::Link;
    case S_IFIFO:
        return Kind::Pipe;
    case S_IFCHR:
        return Kind::CharacterDevice;
    case S_IFBLK:
        return Kind::BlockDevice;
    case S_IFSOCK:
        return Kind::Socket;
    default:
        return Kind::Other;
    }
}

inline bool SameFile(const struct stat &One, const struct stat &Other) {
    return One.st_dev == Other.st_dev && One.st_ino == Other.st_ino;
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
    int TakePermissions(const Entry &From) {
        return ::fchmod(Fd_.Get(), static_cast<mode_t>(From.Permissions)) == 0 ? 0 : errno;
    }
    int Close() {
        return Fd_.Close();
    }

  private:
    friend class Folder;
    files::Descriptor Fd_;
};

// A folder is held only to look names up in it: O_PATH, where there is one, needs no right to
// read it.
#ifdef O_PATH
constexpr int FolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

class Folder {
  public:
    // Open to make files in: a folder this run may not add files to is refused here.
    static Folder Open(const std::string &Path, int &Error) {
        Folder Opened = Find(Path, Error);
        if (Error == 0) {
            Error = Opened.MayAdd();
        }
        return Error == 0 ? std::move(Opened) : Folder();
    }
    // Open to look names up in, whether or not this run may add files to it.
    static Folder Find(const std::string &Path, int &Error) {
        Folder Opened;
        Opened.Fd_ = files::Descriptor(::open(Path.c_str(), FolderOpenFlags));
        Error = Opened.Fd_.IsOpen() ? 0 : errno;
        return Opened;
    }
    // 0 when this run may add files to it, or why not.
    int MayAdd() const {
        return ::faccessat(Fd_.Get(), ".", W_OK | X_OK, 0) == 0 ? 0 : errno;
    }
    bool IsOpen() const {
        return Fd_.IsOpen();
    }
    Entry Look(const std::string &Name, int &Error) const {
        Entry Found;
        struct stat Now {};
        Error = 0;
        if (::fstatat(Fd_.Get(), Name.c_str(), &Now, AT_SYMLINK_NOFOLLOW) != 0) {
            Error = errno == ENOENT ? 0 : errno;
            return Found;
        }
        Found.What = KindOf(Now.st_mode);
        Found.Permissions = Now.st_mode & 0777;
        if (Found.What == Kind::Regular &&
            ::faccessat(Fd_.Get(), Name.c_str(), W_OK, AT_EACCESS) != 0) {
            Found.NotWritable = ErrorText(errno);
        }
        return Found;
    }
    // O_EXCL makes it this run's alone, and O_NOFOLLOW refuses a link anyone may have put there
    // under that name.
    File Create(const std::string &Name, int &Error) const {
        files::Descriptor Made(::openat(
            Fd_.Get(), Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        Error = Made.IsOpen() ? 0 : errno;
        return File(std::move(Made));
    }
    // The claim is an exclusive flock, which ends with the run however it ends: a file left by a
    // run that ended is taken over, emptied, once it is sure to be the one the name still has.
    File Claim(const std::string &Name, int &Error) const {
        for (int Attempt = 0; Attempt < 10; ++Attempt) {
            File Made = Create(Name, Error);
            if (Error == 0) {
                Error = Lock(Made.Fd_.Get(), LOCK_EX);
                return Error == 0 ? std::move(Made) : File();
            }
            if (Error != EEXIST) {
                return File();
            }
            files::Descriptor Left(
                ::openat(Fd_.Get(), Name.c_str(),
                         O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!Left.IsOpen()) {
                Error = errno;
                if (Error == ENOENT) {
                    continue;
                }
                return File();
            }
            struct stat Opened {};
            if (::fstat(Left.Get(), &Opened) != 0 || !S_ISREG(Opened.st_mode)) {
                Error = EEXIST;
                return File();
            }
            if (Error = Lock(Left.Get(), LOCK_EX); Error != 0) {
                return File();
            }
            struct stat Named {};
            if (::fstatat(Fd_.Get(), Name.c_str(), &Named, AT_SYMLINK_NOFOLLOW) != 0 ||
                !SameFile(Opened, Named)) {
                continue;
            }
            File Taken(std::move(Left));
            if (Error = Taken.Truncate(0); Error != 0) {
                return File();
            }
            return Taken;
        }
        Error = EEXIST;
        return File();
    }
    // Asks for a shared lock, which a claim's exclusive one refuses. A file that cannot be opened
    // to ask is not known to be in use; whatever is done to it next meets the reason.
    bool InUse(const std::string &Name) const {
        const int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        files::Descriptor Opened(::openat(Fd_.Get(), Name.c_str(), O_RDONLY | Flags));
        if (!Opened.IsOpen() && errno == EACCES) {
            Opened = files::Descriptor(::openat(Fd_.Get(), Name.c_str(), O_WRONLY | Flags));
        }
        struct stat Now {};
        return Opened.IsOpen() && ::fstat(Opened.Get(), &Now) == 0 && S_ISREG(Now.st_mode) &&
               Lock(Opened.Get(), LOCK_SH) == Busy;
    }
    // Never a rename that replaces. Where the file system or the system has no exclusive rename,
    // a second name and then the first one goes; the web page's file system, which has no second
    // names, has one writer, this program, which does one thing at a time, so that a name it
    // finds free is still free at the rename.
    int NameWithoutReplacing(const std::string &From, const std::string &To) const {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
        if (::renameat2(Fd_.Get(), From.c_str(), Fd_.Get(), To.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
#endif
#ifdef __EMSCRIPTEN__
        struct stat Now {};
        if (::fstatat(Fd_.Get(), To.c_str(), &Now, AT_SYMLINK_NOFOLLOW) == 0) {
            return EEXIST;
        }
        return Replace(From, To);
#else
        if (::linkat(Fd_.Get(), From.c_str(), Fd_.Get(), To.c_str(), 0) != 0) {
            return errno;
        }
        ::unlinkat(Fd_.Get(), From.c_str(), 0);
        return 0;
#endif
    }
    int Replace(const std::string &From, const std::string &To) const {
        return ::renameat(Fd_.Get(), From.c_str(), Fd_.Get(), To.c_str()) == 0 ? 0 : errno;
    }
    int Remove(const char *Name) const {
        return ::unlinkat(Fd_.Get(), Name, 0) == 0 ? 0 : errno;
    }

  private:
    static int Lock(int Descriptor, int How) {
        while (::flock(Descriptor, How | LOCK_NB) != 0) {
            if (errno != EINTR) {
                return errno;
            }
        }
        return 0;
    }

    files::Descriptor Fd_;
};

} // namespace files
