// The recording's file on a POSIX host, and the signals that end a run (SIGINT, SIGTERM,
// SIGHUP). The name given is a regular file to replace or a name nothing has; anything else
// there (a link, a device, a pipe, a folder) is left alone, and nothing this run did not make is
// ever removed. The file is made under a hidden name of its own in the same folder and takes the
// name given only once it holds its first picture, by a rename: until then a file of that name
// stays as it was, whatever fails, and a file that is in use (the driver just loaded, mapped
// into this very process) keeps its own content under the old inode. After the rename the same
// descriptor goes on writing the file under its new name.
#include "platform/files.h"
#include "platform/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

namespace {

std::string NotRegular(mode_t Mode) {
    static const struct {
        mode_t Type;
        const char *Kind;
    } Kinds[] = {{S_IFDIR, "a directory"},    {S_IFLNK, "a symbolic link"},
                 {S_IFIFO, "a named pipe"},   {S_IFCHR, "a character device"},
                 {S_IFBLK, "a block device"}, {S_IFSOCK, "a socket"}};
    const char *Kind = "something else";
    for (const auto &K : Kinds) {
        if ((Mode & S_IFMT) == K.Type) {
            Kind = K.Kind;
        }
    }
    return std::string("it is ") + Kind + ", not a regular file";
}

class PosixRecordingFile final : public host::RecordingFile {
  public:
    ~PosixRecordingFile() override {
        Close();
    }

    // Splits the path given into the folder, opened, and the name in it, and checks that the
    // name may be taken.
    bool Begin(const std::string &Path, std::string &Why) {
        const std::size_t Slash = Path.rfind('/');
        const std::string FolderName = Slash == std::string::npos ? "."
                                       : Slash == 0               ? "/"
                                                                  : Path.substr(0, Slash);
        Name_ = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
        // Held open so that every step looks at the same folder, however the path to it changes
        // meanwhile.
        Folder_ = files::Descriptor(open(FolderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!Folder_.IsOpen()) {
            Why = std::strerror(errno);
            return false;
        }
        // A name ending in a slash is the folder's own.
        if (Name_.empty()) {
            Why = NotRegular(S_IFDIR);
            return false;
        }
        bool Replaces = false;
        mode_t Permissions = 0;
        return MayTake(Replaces, Permissions, Why);
    }

    std::string Create() override {
        return CreateHidden() ? "" : std::strerror(errno);
    }

    int WriteAt(const std::uint8_t *Data, std::size_t Size, std::uint64_t Offset) override {
        return files::WriteAll(Fd_.Get(), Data, Size, static_cast<long long>(Offset));
    }

    int Truncate(std::uint64_t Size) override {
        return ftruncate(Fd_.Get(), static_cast<off_t>(Size)) == 0 ? 0 : errno;
    }

    // A name that was free is taken only while still free: RENAME_NOREPLACE, where the file
    // system has it.
    std::string TakeName() override {
        bool Replaces = false;
        mode_t Permissions = 0;
        std::string Why;
        if (!MayTake(Replaces, Permissions, Why)) {
            return Why;
        }
        if (Replaces && fchmod(Fd_.Get(), Permissions) != 0) {
            return std::strerror(errno);
        }
        int Done = renameat2(Folder_.Get(), Hidden_.c_str(), Folder_.Get(), Name_.c_str(),
                             Replaces ? 0U : RENAME_NOREPLACE);
        if (Done != 0 && !Replaces && errno == EINVAL) {
            Done = renameat(Folder_.Get(), Hidden_.c_str(), Folder_.Get(), Name_.c_str());
        }
        if (Done != 0) {
            return std::strerror(errno);
        }
        // A signal handler reads the name through the pointer: it lets go of it before the
        // name goes.
        HiddenNow_ = nullptr;
        Hidden_.clear();
        return "";
    }

    void RemoveIfHidden() override {
        if (const char *Left = HiddenNow_.exchange(nullptr); Left != nullptr) {
            unlinkat(Folder_.Get(), Left, 0);
        }
    }

    int Close() override {
        RemoveIfHidden();
        Hidden_.clear();
        return Fd_.Close();
    }

  private:
    // Whether the recording may take its name: nothing has it (Replaces false), or a regular
    // file this run may write has it (Replaces true, with the permission bits the recording
    // takes over). A symbolic link is refused rather than followed: whatever it points to, in
    // whatever folder, would be replaced, and a link put in a shared folder under the name a
    // run is known to use would make the run replace a file of the link's choosing. Asked at
    // open and again just before the rename, so that another kind of file that has come in
    // meanwhile is not replaced (the rename itself never follows a link).
    bool MayTake(bool &Replaces, mode_t &Permissions, std::string &Why) const {
        struct stat Now {};
        if (fstatat(Folder_.Get(), Name_.c_str(), &Now, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                Why = std::strerror(errno);
                return false;
            }
            Replaces = false;
            return true;
        }
        if (!S_ISREG(Now.st_mode)) {
            Why = NotRegular(Now.st_mode);
            return false;
        }
        // A file kept from being written is not replaced behind its back.
        if (faccessat(Folder_.Get(), Name_.c_str(), W_OK, AT_EACCESS) != 0) {
            Why = std::strerror(errno);
            return false;
        }
        Replaces = true;
        Permissions = Now.st_mode & 0777;
        return true;
    }

    // Makes the file under a hidden name beside the one given, new to the folder: O_EXCL makes
    // it this run's alone, and O_NOFOLLOW refuses a link anyone may have put there under that
    // name.
    bool CreateHidden() {
        static const char Letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        // Only to make a clash unlikely: O_EXCL is what keeps the name this run's own.
        std::mt19937_64 Random(static_cast<std::uint64_t>(
                                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
                               static_cast<std::uint64_t>(getpid()));
        // Short enough that the hidden name fits wherever the name given does.
        const std::string Start = "." + Name_.substr(0, 200) + ".";
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            std::string Candidate = Start;
            for (int I = 0; I < 6; ++I) {
                Candidate += Letters[Random() % (sizeof Letters - 1)];
            }
            files::Descriptor Made(openat(Folder_.Get(), Candidate.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                          0666));
            if (Made.IsOpen()) {
                Fd_ = std::move(Made);
                Hidden_ = Candidate;
                HiddenNow_ = Hidden_.c_str();
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    files::Descriptor Fd_;
    files::Descriptor Folder_;
    std::string Name_;
    // The name the file has until its first picture is in; empty once it has its own.
    std::string Hidden_;
    // The same, where a signal handler may reach it; null once the file has its own name.
    std::atomic<const char *> HiddenNow_{nullptr};
    static_assert(std::atomic<const char *>::is_always_lock_free,
                  "a signal handler may only touch lock-free atomics");
};

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[std::size(EndingSignals)];
void (*EndingHandler)() = nullptr;

// Runs the recorder's handler, then does what was done before for that signal: as a rule the
// driver's handler giving the terminal back and ending the program, else the default action.
void OnEndingSignal(int Signal, siginfo_t *Info, void *Context) {
    const int Saved = errno;
    if (EndingHandler != nullptr) {
        EndingHandler();
    }
    errno = Saved;
    std::size_t I = 0;
    while (EndingSignals[I] != Signal) {
        ++I;
    }
    const struct sigaction &Before = Previous[I];
    if ((Before.sa_flags & SA_SIGINFO) != 0) {
        Before.sa_sigaction(Signal, Info, Context);
    } else if (Before.sa_handler == SIG_DFL) {
        // Ends the program once this handler returns, by the signal, as it would have.
        signal(Signal, SIG_DFL);
        raise(Signal);
    } else if (Before.sa_handler != SIG_IGN) {
        Before.sa_handler(Signal);
    }
}

} // namespace

namespace host {

std::string ErrorText(int Error) {
    return files::ErrorText(Error);
}

std::unique_ptr<RecordingFile> RecordingFileFor(const std::string &Path, std::string &Why) {
    auto File = std::make_unique<PosixRecordingFile>();
    if (!File->Begin(Path, Why)) {
        return nullptr;
    }
    return File;
}

void CatchEnding(void (*Handler)()) {
    EndingHandler = Handler;
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
        sigaction(EndingSignals[I], nullptr, &Previous[I]);
        struct sigaction Mine {};
        Mine.sa_sigaction = OnEndingSignal;
        Mine.sa_mask = Previous[I].sa_mask;
        Mine.sa_flags = SA_SIGINFO | (Previous[I].sa_flags & SA_RESTART);
        sigaction(EndingSignals[I], &Mine, nullptr);
    }
}

// Puts back what was there, unless someone has since put in a handler of their own.
void ReleaseEnding() {
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
        struct sigaction Now {};
        sigaction(EndingSignals[I], nullptr, &Now);
        if ((Now.sa_flags & SA_SIGINFO) != 0 && Now.sa_sigaction == OnEndingSignal) {
            sigaction(EndingSignals[I], &Previous[I], nullptr);
        }
    }
    EndingHandler = nullptr;
}

} // namespace host
