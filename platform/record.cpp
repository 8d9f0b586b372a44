#include "platform/record.h"

#include "platform/driver_kit.h"
#include "platform/gif.h"
#include "platform/host.h"
#include "platform/recording_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

// The GIF is coded into memory (platform/gif.h) and the file is written here, through a
// RecordingFile (platform/recording_file.h), which holds the rules for which names may be taken. A
// run may be ended at any moment from outside, so the file must be a whole GIF after every frame:
// each frame is written together with the trailer after it, the next frame overwrites that trailer,
// and a frame's delay, known only when the next frame comes, is written with that frame, the last
// frame's bytes from the delay on written again with it, so that a frame is one write. Only the
// rectangle the kernel says changed is coded, by one encoder kept for the whole run, with no
// allocation from one frame to the next. A burst of keys in the window or the terminal is one
// frame; the image adapter makes a frame a key, the most a recording can cost (measured in
// docs/benchmarks.md).

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// A frame with no real time behind it lasts 1/25 s unless CUBE3D_RECORD_FRAME_MS says otherwise.
constexpr int FixedDelay = 4;
constexpr int MaxDelay = 0xFFFF;
// The setting is in milliseconds, a GIF's delays in hundredths of a second: from the shortest
// delay a viewer honours as given (0 it replaces by a guess of its own) to the longest.
constexpr long ShortestFrameMs = 10;
constexpr long LongestFrameMs = MaxDelay * 10L;
constexpr std::uint8_t Trailer = gif::Trailer;

struct Recording {
    std::unique_ptr<files::RecordingFile> File;
    // As given, for messages.
    std::string Name;
    // The file has taken the name given.
    bool Named = false;
    bool EndingCaught = false;
    bool RealTime = true;
    // Each frame's delay in hundredths when there is no real time.
    int FixedFrameDelay = FixedDelay;
    gif::Encoder Coder{CUBE3D_PALETTE_SIZE};
    // What is coded and not yet in the file; its room is kept from frame to frame.
    Bytes Buffer;
    // The last frame's bytes from its delay on, as they are in the file: its delay is written
    // with the next frame, in one write that starts there.
    Bytes Last;
    bool AnyFrame = false;
    // Where the trailer stands.
    std::uint64_t End = 0;
    std::string Error;
};

// The last frame's delay, still to be written, kept where a handler of a run ended from outside
// may reach it: such an end gives the last frame its time on the screen. The same handler
// removes the file of a run that ends before its first picture.
struct PendingDelay {
    std::atomic<files::RecordingFile *> File{nullptr};
    // Where in the file, or -1 when no delay is waiting.
    std::atomic<long long> Offset{-1};
    std::atomic<long long> CentisecondsWritten{0};
    Clock::time_point FirstShown;
};
static_assert(std::atomic<files::RecordingFile *>::is_always_lock_free &&
                  std::atomic<long long>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

PendingDelay Pending;

Recording &State() {
    static Recording R;
    return R;
}

void Fail(Recording &R, const std::string &Why) {
    if (R.Error.empty()) {
        R.Error = "cube3d: cannot write " + R.Name + ": " + Why;
    }
}

// Writes the buffer, and the trailer after it, from At: where the trailer stood, or before it
// where the buffer starts with the bytes there (the last frame's, its delay now given); the
// error, or 0. On a failure the old end is put back, so that the file stays the GIF it was.
int Append(Recording &R, std::uint64_t At) {
    R.Buffer.push_back(Trailer);
    if (const int Error = R.File->WriteAt(R.Buffer.data(), R.Buffer.size(), At); Error != 0) {
        if (R.File->Truncate(R.End) == 0) {
            (void)R.File->WriteAt(&Trailer, 1, R.End);
        }
        R.Buffer.clear();
        return Error;
    }
    R.End = At + R.Buffer.size() - 1;
    R.Buffer.clear();
    return 0;
}

// The screen, its colours and the loop; empty, or why it could not be written.
std::string WriteHeader(Recording &R) {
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
        return "out of memory";
    }
    const int Error = Append(R, R.End);
    return Error != 0 ? host::ErrorText(Error) : "";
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

// Writes the delay still owed; the error, or 0. Only what a signal handler may call.
int EndPendingDelay(Clock::time_point Now) {
    const long long Offset = Pending.Offset.exchange(-1);
    files::RecordingFile *File = Pending.File;
    if (Offset < 0 || File == nullptr) {
        return 0;
    }
    const int Delay = Elapsed(Now);
    const std::uint8_t Bytes[] = {static_cast<std::uint8_t>(Delay & 0xFF),
                                  static_cast<std::uint8_t>((Delay >> 8) & 0xFF)};
    return File->WriteAt(Bytes, sizeof Bytes, static_cast<std::uint64_t>(Offset));
}

// The run is being ended from outside: the last frame gets its time, and a recording with no
// picture yet goes.
void OnEnding() {
    (void)EndPendingDelay(Clock::now());
    if (files::RecordingFile *File = Pending.File; File != nullptr) {
        File->RemoveIfHidden();
    }
}

// The changed rectangle is coded; the whole screen for the first frame, and one pixel when
// nothing changed, since a frame needs an image.
std::string WriteFrame(Recording &R, const graph::Framebuffer &Pixels, graph::Rectangle Box,
                       Clock::time_point Now) {
    if (!R.AnyFrame) {
        Box = {0, 0, graph::Width, graph::Height};
    } else if (Box.Empty()) {
        Box = {0, 0, 1, 1};
    }
    const std::uint64_t Start = R.End;
    // The last frame's delay, known now, goes in the same write as this frame, which starts
    // where the delay stands and rewrites the rest of the last frame as it is: one write a
    // frame, not two. It is taken from the handler of an end from outside first.
    const long long Offset = R.RealTime ? Pending.Offset.exchange(-1) : -1;
    const bool WithDelay = Offset >= 0 && !R.Last.empty();
    std::size_t Before = 0;
    try {
        if (WithDelay) {
            const int Delay = Elapsed(Now);
            R.Last[0] = static_cast<std::uint8_t>(Delay & 0xFF);
            R.Last[1] = static_cast<std::uint8_t>((Delay >> 8) & 0xFF);
            R.Buffer.assign(R.Last.begin(), R.Last.end());
            Before = R.Last.size();
        }
        // The frame stays when the next is drawn over it, so the next needs to hold only what
        // changed.
        gif::PutControl(R.Buffer, gif::Disposal::Keep, R.RealTime ? 0 : R.FixedFrameDelay);
        R.Coder.PutImage(R.Buffer, {Box.X, Box.Y, Box.Width, Box.Height},
                         &Pixels[static_cast<std::size_t>(Box.Y) * graph::Width + Box.X],
                         graph::Width);
        if (R.RealTime) {
            R.Last.assign(R.Buffer.begin() + static_cast<std::ptrdiff_t>(Before + gif::DelayOffset),
                          R.Buffer.end());
        }
    } catch (const std::bad_alloc &) {
        R.Buffer.clear();
        R.Last.clear();
        return "out of memory";
    }
    if (const int Error = Append(R, WithDelay ? static_cast<std::uint64_t>(Offset) : R.End);
        Error != 0) {
        return host::ErrorText(Error);
    }
    if (R.RealTime) {
        Pending.Offset = static_cast<long long>(Start) + static_cast<long long>(gif::DelayOffset);
    }
    return "";
}

// Lets go of everything the recording holds; a file that never got its first picture goes, as
// it was this run's own. A close that fails is a write that failed.
void Release(Recording &R) {
    Pending.Offset = -1;
    Pending.File = nullptr;
    if (R.EndingCaught) {
        host::ReleaseEnding();
        R.EndingCaught = false;
    }
    R.Buffer.clear();
    if (R.File) {
        if (const int Error = R.File->Close(); Error != 0) {
            Fail(R, host::ErrorText(Error));
        }
        R.File.reset();
    }
}

// Checks the name given and makes the file under its hidden name, with the GIF's header.
std::string Begin(Recording &R) {
    std::string Why;
    R.File = files::RecordingFile::For(R.Name, Why);
    if (!R.File) {
        return Why;
    }
    // Before the hidden file is made, so that an end from outside never leaves it behind.
    Pending.File = R.File.get();
    host::CatchEnding(OnEnding);
    R.EndingCaught = true;
    if (Why = R.File->Create(); !Why.empty()) {
        return Why;
    }
    return WriteHeader(R);
}

// The time each frame lasts without real time, in hundredths: milliseconds rounded to the
// nearest hundredth, a half up; nothing when the setting is refused.
std::optional<int> FixedFrameDelay(const char *Setting) {
    if (Setting == nullptr || *Setting == '\0') {
        return FixedDelay;
    }
    const auto Ms = driverkit::ParseWholeNumber(Setting, ShortestFrameMs, LongestFrameMs);
    if (!Ms) {
        return std::nullopt;
    }
    return static_cast<int>((*Ms + 5) / 10);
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
    // Refused before anything at the name is touched, whatever the adapter: a value that
    // cannot be meant is said even where real time makes it unused.
    const char *FrameMs = std::getenv("CUBE3D_RECORD_FRAME_MS");
    const std::optional<int> Delay = FixedFrameDelay(FrameMs);
    if (!Delay) {
        Why = std::string("CUBE3D_RECORD_FRAME_MS=") + FrameMs +
              " is refused: the time a picture lasts is a whole number of milliseconds from " +
              std::to_string(ShortestFrameMs) + " to " + std::to_string(LongestFrameMs);
        return false;
    }
    R.Name = Setting;
    R.RealTime = RealTime;
    R.FixedFrameDelay = *Delay;
    Pending.Offset = -1;
    Pending.CentisecondsWritten = 0;
    if (const std::string Reason = Begin(R); !Reason.empty()) {
        Why = "CUBE3D_RECORD file " + R.Name + " cannot be created: " + Reason;
        Release(R);
        R = Recording{};
        return false;
    }
    return true;
}

void Frame(const graph::Framebuffer &Pixels, const graph::Rectangle &Changed) {
    Recording &R = State();
    if (!R.File || !R.Error.empty()) {
        return;
    }
    const Clock::time_point Now = Clock::now();
    if (!R.AnyFrame) {
        Pending.FirstShown = Now;
    }
    if (const std::string Why = WriteFrame(R, Pixels, Changed, Now); !Why.empty()) {
        Fail(R, Why);
        return;
    }
    if (!R.Named) {
        if (const std::string Why = R.File->TakeName(); !Why.empty()) {
            Fail(R, Why);
            return;
        }
        R.Named = true;
    }
    R.AnyFrame = true;
}

void Close() {
    Recording &R = State();
    if (!R.File) {
        return;
    }
    // Before the handlers go, so that an end from outside now still finds the delay to write.
    if (R.Error.empty()) {
        if (const int Error = EndPendingDelay(Clock::now()); Error != 0) {
            Fail(R, host::ErrorText(Error));
        }
    }
    Release(R);
}

const std::string &Failed() {
    return State().Error;
}

} // namespace record
