#include "platform/record.h"

#include "platform/gif.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

// The GIF is coded into memory (platform/gif.h) and the file is written here. A run may be
// ended at any moment by a signal, so the file must be a whole GIF after every frame: each
// frame is written together with the trailer after it, the next frame overwrites that trailer,
// and a frame's delay, known only when the next frame comes, is patched in place. Coding takes
// up to a table look-up a pixel: only the rectangle that changed is coded, by one encoder kept
// for the whole run, with no allocation from one frame to the next. A burst of keys in the
// window or the terminal is one frame; only the image adapter, with a frame a key, runs
// measurably longer recorded.
//
// The name given is a regular file to replace or a name nothing has; anything else there (a
// link, a device, a pipe, a folder) is left alone, and nothing this run did not make is ever
// removed. The recording is written under a hidden name of its own in the same folder and takes
// the name given only once it holds its first picture, by a rename: until then a file of that
// name stays as it was, whatever fails, and a file that is in use (the driver just loaded, mapped
// into this very process) keeps its own content under the old inode. After the rename the same
// descriptor goes on writing the file under its new name.

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// A frame with no real time behind it lasts 1/25 s.
constexpr int FixedDelay = 4;
constexpr int MaxDelay = 0xFFFF;
constexpr std::uint8_t Trailer = gif::Trailer;
constexpr auto DelayOffset = static_cast<off_t>(gif::DelayOffset);

struct Recording {
    int Fd = -1;
    // The folder the file is in, held open so that every step looks at the same folder, however
    // the path to it changes meanwhile.
    int Folder = -1;
    // As given, for messages; Name is its last part.
    std::string File;
    std::string Name;
    // The name the file has until its first picture is in; empty once it has its own.
    std::string Hidden;
    bool SignalsCaught = false;
    bool RealTime = true;
    gif::Encoder Coder{CUBE3D_PALETTE_SIZE};
    // What is coded and not yet in the file; its room is kept from frame to frame.
    Bytes Buffer;
    graph::Framebuffer Last{};
    bool AnyFrame = false;
    // Where the trailer stands.
    off_t End = 0;
    std::string Error;
};

// The last frame's delay, still to be written, kept where a signal handler may reach it: a
// signal that ends the run gives the last frame its time on the screen before the run ends.
// The same handler removes the file a run that ends before its first picture leaves under its
// hidden name.
struct PendingDelay {
    std::atomic<int> Fd{-1};
    // Where in the file, or -1 when no delay is waiting.
    std::atomic<off_t> Offset{-1};
    std::atomic<long long> CentisecondsWritten{0};
    Clock::time_point FirstShown;
    std::atomic<int> Folder{-1};
    // The recording's hidden name, in the folder, or null once it has the name given.
    std::atomic<const char *> Hidden{nullptr};
};
static_assert(std::atomic<off_t>::is_always_lock_free &&
                  std::atomic<long long>::is_always_lock_free &&
                  std::atomic<const char *>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

PendingDelay Pending;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[std::size(EndingSignals)];

Recording &State() {
    static Recording R;
    return R;
}

bool WriteAt(int Fd, const std::uint8_t *Data, std::size_t Size, off_t Offset) {
    while (Size > 0) {
        const ssize_t N = pwrite(Fd, Data, Size, Offset);
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N <= 0) {
            if (N == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        Data += N;
        Size -= static_cast<std::size_t>(N);
        Offset += N;
    }
    return true;
}

// The reason is errno's text unless Why gives one.
void Fail(Recording &R, const std::string &Why = {}) {
    if (R.Error.empty()) {
        R.Error =
            "cube3d: cannot write " + R.File + ": " + (Why.empty() ? std::strerror(errno) : Why);
    }
}

// Writes the buffer, and the trailer after it, where the trailer stood. On a failure the old
// end is put back, so that the file stays the GIF it was.
bool Append(Recording &R) {
    R.Buffer.push_back(Trailer);
    if (!WriteAt(R.Fd, R.Buffer.data(), R.Buffer.size(), R.End)) {
        const int Saved = errno;
        if (ftruncate(R.Fd, R.End) == 0) {
            (void)WriteAt(R.Fd, &Trailer, 1, R.End);
        }
        errno = Saved;
        return false;
    }
    R.End += static_cast<off_t>(R.Buffer.size() - 1);
    R.Buffer.clear();
    return true;
}

bool WriteHeader(Recording &R) {
    gif::Colour Colours[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colours[I] = {graph::DefaultPalette[I][0], graph::DefaultPalette[I][1],
                      graph::DefaultPalette[I][2]};
    }
    try {
        gif::PutScreen(R.Buffer, graph::Width, graph::Height, Colours, CUBE3D_PALETTE_SIZE);
        // Shown again from the start, for ever, as a demonstration is.
        gif::PutLoopForever(R.Buffer);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
    return Append(R);
}

// Only what a signal handler may call.
bool WriteDelay(int Fd, off_t Offset, int Delay) {
    const std::uint8_t Bytes[] = {static_cast<std::uint8_t>(Delay & 0xFF),
                                  static_cast<std::uint8_t>((Delay >> 8) & 0xFF)};
    return WriteAt(Fd, Bytes, sizeof Bytes, Offset);
}

// The time the last frame has been on the screen, in whole hundredths counted from the first
// frame so that the delays add up to the run however they round; never 0, which viewers
// would replace by a guess of their own.
int Elapsed(Clock::time_point Now) {
    using Centiseconds = std::chrono::duration<long long, std::ratio<1, 100>>;
    const auto Since = std::chrono::round<Centiseconds>(Now - Pending.FirstShown).count();
    const long long Delay = std::clamp<long long>(Since - Pending.CentisecondsWritten, 1, MaxDelay);
    Pending.CentisecondsWritten += Delay;
    return static_cast<int>(Delay);
}

bool EndPendingDelay(Clock::time_point Now) {
    const off_t Offset = Pending.Offset.exchange(-1);
    return Offset < 0 || WriteDelay(Pending.Fd, Offset, Elapsed(Now));
}

// Removes the file made under the hidden name, if it has not taken the name given yet; only
// what a signal handler may call.
void RemoveHidden() {
    if (const char *Hidden = Pending.Hidden.exchange(nullptr); Hidden != nullptr) {
        unlinkat(Pending.Folder, Hidden, 0);
    }
}

// Writes the last delay, or removes a recording that has no picture yet, then does what was
// done before for that signal: as a rule the driver's handler giving the terminal back and
// ending the program, else the default action.
void OnEndingSignal(int Signal, siginfo_t *Info, void *Context) {
    const int Saved = errno;
    EndPendingDelay(Clock::now());
    RemoveHidden();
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

void CatchEndingSignals() {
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
void ReleaseEndingSignals() {
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
        struct sigaction Now {};
        sigaction(EndingSignals[I], nullptr, &Now);
        if ((Now.sa_flags & SA_SIGINFO) != 0 && Now.sa_sigaction == OnEndingSignal) {
            sigaction(EndingSignals[I], &Previous[I], nullptr);
        }
    }
}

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

// Whether the recording may take its name: nothing has it (Replaces false), or a regular file
// this run may write has it (Replaces true, with the permission bits the recording takes over).
// A symbolic link is refused rather than followed: whatever it points to, in whatever folder,
// would be replaced, and a link put in a shared folder under the name a run is known to use
// would make the run replace a file of the link's choosing. Asked at open and again just before
// the rename, so that another kind of file that has come in meanwhile is not replaced (the
// rename itself never follows a link).
bool MayTake(const Recording &R, bool &Replaces, mode_t &Permissions, std::string &Why) {
    struct stat Now {};
    if (fstatat(R.Folder, R.Name.c_str(), &Now, AT_SYMLINK_NOFOLLOW) != 0) {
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
    if (faccessat(R.Folder, R.Name.c_str(), W_OK, AT_EACCESS) != 0) {
        Why = std::strerror(errno);
        return false;
    }
    Replaces = true;
    Permissions = Now.st_mode & 0777;
    return true;
}

// Splits the path given into the folder, opened, and the name in it.
bool OpenFolder(Recording &R, std::string &Why) {
    const std::size_t Slash = R.File.rfind('/');
    const std::string Folder = Slash == std::string::npos ? "."
                               : Slash == 0               ? "/"
                                                          : R.File.substr(0, Slash);
    R.Name = Slash == std::string::npos ? R.File : R.File.substr(Slash + 1);
    R.Folder = open(Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (R.Folder < 0) {
        Why = std::strerror(errno);
        return false;
    }
    // A name ending in a slash is the folder's own.
    if (R.Name.empty()) {
        Why = NotRegular(S_IFDIR);
        return false;
    }
    return true;
}

// Makes the file under a hidden name beside the one given, new to the folder: O_EXCL makes it
// this run's alone, and O_NOFOLLOW refuses a link anyone may have put there under that name.
bool CreateHidden(Recording &R) {
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Only to make a clash unlikely: O_EXCL is what keeps the name this run's own.
    std::mt19937_64 Random(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^
                           static_cast<std::uint64_t>(getpid()));
    // Short enough that the hidden name fits wherever the name given does.
    const std::string Start = "." + R.Name.substr(0, 200) + ".";
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        std::string Hidden = Start;
        for (int I = 0; I < 6; ++I) {
            Hidden += Letters[Random() % (sizeof Letters - 1)];
        }
        const int Fd = openat(R.Folder, Hidden.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Fd >= 0) {
            R.Fd = Fd;
            R.Hidden = Hidden;
            Pending.Folder = R.Folder;
            Pending.Hidden = R.Hidden.c_str();
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Gives the recording, now holding its first picture, the name given. A name that was free
// is taken only while still free: RENAME_NOREPLACE, where the file system has it.
bool TakeName(Recording &R) {
    bool Replaces = false;
    mode_t Permissions = 0;
    std::string Why;
    if (!MayTake(R, Replaces, Permissions, Why)) {
        Fail(R, Why);
        return false;
    }
    if (Replaces && fchmod(R.Fd, Permissions) != 0) {
        Fail(R);
        return false;
    }
    int Done = renameat2(R.Folder, R.Hidden.c_str(), R.Folder, R.Name.c_str(),
                         Replaces ? 0U : RENAME_NOREPLACE);
    if (Done != 0 && !Replaces && errno == EINVAL) {
        Done = renameat(R.Folder, R.Hidden.c_str(), R.Folder, R.Name.c_str());
    }
    if (Done != 0) {
        Fail(R);
        return false;
    }
    // The handler reads the name through the pointer: it lets go of it before the name goes.
    Pending.Hidden = nullptr;
    R.Hidden.clear();
    return true;
}

using Rectangle = gif::Rectangle;

// The smallest rectangle holding every pixel that differs from the last frame; the whole
// screen for the first. One pixel when nothing changed, since a frame needs an image.
Rectangle Changed(const Recording &R, const graph::Framebuffer &Pixels) {
    if (!R.AnyFrame) {
        return {0, 0, graph::Width, graph::Height};
    }
    int Left = graph::Width, Right = -1, Top = graph::Height, Bottom = -1;
    for (int Y = 0; Y < graph::Height; ++Y) {
        const std::uint8_t *New = &Pixels[static_cast<std::size_t>(Y) * graph::Width];
        const std::uint8_t *Old = &R.Last[static_cast<std::size_t>(Y) * graph::Width];
        if (std::memcmp(New, Old, graph::Width) == 0) {
            continue;
        }
        Top = std::min(Top, Y);
        Bottom = Y;
        // Only the columns outside the rectangle so far need looking at, eight at a time.
        int X = 0;
        while (X + 8 <= Left && std::memcmp(New + X, Old + X, 8) == 0) {
            X += 8;
        }
        while (X < Left && New[X] == Old[X]) {
            ++X;
        }
        Left = std::min(Left, X);
        X = graph::Width;
        while (X - 8 > Right && std::memcmp(New + X - 8, Old + X - 8, 8) == 0) {
            X -= 8;
        }
        while (X - 1 > Right && New[X - 1] == Old[X - 1]) {
            --X;
        }
        Right = std::max(Right, X - 1);
    }
    if (Bottom < 0) {
        return {0, 0, 1, 1};
    }
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

bool WriteFrame(Recording &R, const graph::Framebuffer &Pixels, Rectangle &Box) {
    Box = Changed(R, Pixels);
    try {
        // The frame stays when the next is drawn over it, so the next needs to hold only what
        // changed.
        gif::PutControl(R.Buffer, gif::Disposal::Keep, R.RealTime ? 0 : FixedDelay);
        R.Coder.PutImage(R.Buffer, Box,
                         &Pixels[static_cast<std::size_t>(Box.Top) * graph::Width + Box.Left],
                         graph::Width);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
    const off_t Start = R.End;
    if (!Append(R)) {
        return false;
    }
    if (R.RealTime) {
        Pending.Offset = Start + DelayOffset;
    }
    return true;
}

// What is coded and not written is dropped.
void EndGif(Recording &R) {
    R.Buffer.clear();
}

// Lets go of everything the recording holds; a file that never got its first picture goes, as
// it was this run's own. A close that fails is a write that failed.
void Release(Recording &R) {
    if (R.SignalsCaught) {
        ReleaseEndingSignals();
        R.SignalsCaught = false;
    }
    Pending.Offset = -1;
    Pending.Fd = -1;
    RemoveHidden();
    R.Hidden.clear();
    Pending.Folder = -1;
    EndGif(R);
    if (R.Fd >= 0 && close(R.Fd) != 0) {
        Fail(R);
    }
    R.Fd = -1;
    if (R.Folder >= 0) {
        close(R.Folder);
    }
    R.Folder = -1;
}

// Checks the name given and makes the file under its hidden name, with the GIF's header.
bool Begin(Recording &R, std::string &Why) {
    bool Replaces = false;
    mode_t Permissions = 0;
    if (!OpenFolder(R, Why) || !MayTake(R, Replaces, Permissions, Why)) {
        return false;
    }
    // Before the hidden file is made, so that a signal never leaves it behind.
    CatchEndingSignals();
    R.SignalsCaught = true;
    if (!CreateHidden(R)) {
        Why = std::strerror(errno);
        return false;
    }
    Pending.Fd = R.Fd;
    if (!WriteHeader(R)) {
        Why = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

namespace record {

bool Open(bool RealTime, std::string &Why) {
    Close();
    Recording &R = State();
    R = Recording{};
    const char *Setting = std::getenv("CUBE3D_RECORD");
    if (Setting == nullptr || *Setting == '\0') {
        return true;
    }
    R.File = Setting;
    R.RealTime = RealTime;
    Pending.Offset = -1;
    Pending.CentisecondsWritten = 0;
    std::string Reason;
    if (!Begin(R, Reason)) {
        Why = "CUBE3D_RECORD file " + R.File + " cannot be created: " + Reason;
        Release(R);
        R = Recording{};
        return false;
    }
    return true;
}

void Frame(const graph::Framebuffer &Pixels) {
    Recording &R = State();
    if (R.Fd < 0 || !R.Error.empty()) {
        return;
    }
    const Clock::time_point Now = Clock::now();
    if (!R.AnyFrame) {
        Pending.FirstShown = Now;
    }
    Rectangle Box{};
    if (!EndPendingDelay(Now) || !WriteFrame(R, Pixels, Box)) {
        Fail(R);
        return;
    }
    if (!R.Hidden.empty() && !TakeName(R)) {
        return;
    }
    R.AnyFrame = true;
    // Only what changed needs keeping.
    for (int Y = Box.Top; Y < Box.Top + Box.Height; ++Y) {
        const auto Row = static_cast<std::size_t>(Y) * graph::Width + Box.Left;
        std::memcpy(&R.Last[Row], &Pixels[Row], static_cast<std::size_t>(Box.Width));
    }
}

void Close() {
    Recording &R = State();
    if (R.Fd < 0) {
        return;
    }
    // Before the handlers go, so that a signal now still finds the delay to write.
    if (R.Error.empty() && !EndPendingDelay(Clock::now())) {
        Fail(R);
    }
    Release(R);
}

const std::string &Failed() {
    return State().Error;
}

} // namespace record
