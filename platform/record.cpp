#include "platform/record.h"

#include "platform/gif.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The GIF is coded into memory (platform/gif.h) and the file is written here. A run may be
// ended at any moment by a signal, so the file must be a whole GIF after every frame: each
// frame is written together with the trailer after it, the next frame overwrites that trailer,
// and a frame's delay, known only when the next frame comes, is patched in place. Coding takes
// up to a table look-up a pixel: only the rectangle that changed is coded, by one encoder kept
// for the whole run, with no allocation from one frame to the next. A burst of keys in the
// window or the terminal is one frame; only the image adapter, with a frame a key, runs
// measurably longer recorded.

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
    std::string File;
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
struct PendingDelay {
    std::atomic<int> Fd{-1};
    // Where in the file, or -1 when no delay is waiting.
    std::atomic<off_t> Offset{-1};
    std::atomic<long long> CentisecondsWritten{0};
    Clock::time_point FirstShown;
};
static_assert(std::atomic<off_t>::is_always_lock_free &&
                  std::atomic<long long>::is_always_lock_free,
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

void Fail(Recording &R) {
    if (R.Error.empty()) {
        R.Error = "cube3d: cannot write " + R.File + ": " + std::strerror(errno);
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

// Writes the last delay, then does what was done before for that signal: as a rule the
// driver's handler giving the terminal back and ending the program, else the default action.
void OnEndingSignal(int Signal, siginfo_t *Info, void *Context) {
    const int Saved = errno;
    EndPendingDelay(Clock::now());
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
    R.Fd = open(Setting, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (R.Fd < 0 || !WriteHeader(R)) {
        Why = "CUBE3D_RECORD file " + R.File + " cannot be created: " + std::strerror(errno);
        // A file begun but not finished is no GIF: it goes.
        if (R.Fd >= 0) {
            close(R.Fd);
            unlink(Setting);
        }
        EndGif(R);
        R = Recording{};
        return false;
    }
    if (RealTime) {
        Pending.Fd = R.Fd;
        Pending.Offset = -1;
        Pending.CentisecondsWritten = 0;
        CatchEndingSignals();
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
    if (R.RealTime) {
        ReleaseEndingSignals();
    }
    if (R.Error.empty() && !EndPendingDelay(Clock::now())) {
        Fail(R);
    }
    Pending.Offset = -1;
    Pending.Fd = -1;
    EndGif(R);
    if (close(R.Fd) != 0 && R.Error.empty()) {
        Fail(R);
    }
    R.Fd = -1;
}

const std::string &Failed() {
    return State().Error;
}

} // namespace record
