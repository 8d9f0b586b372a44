#include "platform/record.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

// giflib encodes (its LZW coder is the tested part), but into memory: the file is written here.
// A run may be ended at any moment by a signal, so the file must be a whole GIF after every
// frame: each frame is written together with the trailer after it, the next frame overwrites
// that trailer, and a frame's delay, known only when the next frame comes, is patched in place.
// giflib's own file output cannot go back over what it wrote, and it writes the trailer only
// when closed.

namespace {

using Clock = std::chrono::steady_clock;

// A frame with no real time behind it lasts 1/25 s.
constexpr int FixedDelay = 4;
constexpr int MaxDelay = 0xFFFF;
constexpr GifByteType Trailer = ';';
// A graphic control extension: introducer, label, block size, flags, delay (two bytes,
// little-endian), transparent index, terminator. Flags 0x04: the frame stays when the next is
// drawn over it, so the next needs to hold only what changed.
constexpr GifByteType KeepFrame = 0x04;
constexpr off_t DelayOffset = 4;

struct Recording {
    int Fd = -1;
    std::string File;
    bool RealTime = true;
    GifFileType *Gif = nullptr;
    std::vector<GifByteType> Buffer;
    graph::Framebuffer Last{};
    bool AnyFrame = false;
    // Where the trailer stands, and where the delay still to be written is (or -1).
    off_t End = 0;
    off_t PendingDelay = -1;
    Clock::time_point FirstShown;
    long long CentisecondsWritten = 0;
    std::string Error;
};

Recording &State() {
    static Recording R;
    return R;
}

int ToBuffer(GifFileType *Gif, const GifByteType *Bytes, int Size) {
    auto &Buffer = *static_cast<std::vector<GifByteType> *>(Gif->UserData);
    Buffer.insert(Buffer.end(), Bytes, Bytes + Size);
    return Size;
}

bool WriteAt(int Fd, const GifByteType *Bytes, std::size_t Size, off_t Offset) {
    while (Size > 0) {
        const ssize_t N = pwrite(Fd, Bytes, Size, Offset);
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N <= 0) {
            if (N == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        Bytes += N;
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

// Writes what giflib has encoded, and the trailer after it, where the trailer stood. On a
// failure the old end is put back, so that the file stays the GIF it was.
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
    GifColorType Colors[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colors[I] = {graph::DefaultPalette[I][0], graph::DefaultPalette[I][1],
                     graph::DefaultPalette[I][2]};
    }
    ColorMapObject *Map = GifMakeMapObject(CUBE3D_PALETTE_SIZE, Colors);
    if (Map == nullptr) {
        errno = ENOMEM;
        return false;
    }
    EGifSetGifVersion(R.Gif, true);
    const bool Ok = EGifPutScreenDesc(R.Gif, graph::Width, graph::Height, 4, 0, Map) == GIF_OK;
    GifFreeMapObject(Map);
    // Shown again from the start, for ever, as a demonstration is.
    static const GifByteType Application[] = "NETSCAPE2.0";
    static const GifByteType Loop[] = {1, 0, 0};
    if (!Ok || EGifPutExtensionLeader(R.Gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(R.Gif, 11, Application) != GIF_OK ||
        EGifPutExtensionBlock(R.Gif, sizeof Loop, Loop) != GIF_OK ||
        EGifPutExtensionTrailer(R.Gif) != GIF_OK) {
        errno = ENOMEM;
        return false;
    }
    return Append(R);
}

bool WriteDelay(Recording &R, int Delay) {
    const GifByteType Bytes[] = {static_cast<GifByteType>(Delay & 0xFF),
                                 static_cast<GifByteType>(Delay >> 8)};
    return WriteAt(R.Fd, Bytes, sizeof Bytes, R.PendingDelay);
}

// The time the last frame has been on the screen, in whole hundredths counted from the first
// frame so that the delays add up to the run however they round; never 0, which viewers
// would replace by a guess of their own.
int Elapsed(Recording &R, Clock::time_point Now) {
    using Centiseconds = std::chrono::duration<long long, std::ratio<1, 100>>;
    const auto Since = std::chrono::round<Centiseconds>(Now - R.FirstShown).count();
    const long long Delay = std::clamp<long long>(Since - R.CentisecondsWritten, 1, MaxDelay);
    R.CentisecondsWritten += Delay;
    return static_cast<int>(Delay);
}

bool EndPendingDelay(Recording &R, Clock::time_point Now) {
    if (R.PendingDelay < 0) {
        return true;
    }
    const bool Ok = WriteDelay(R, Elapsed(R, Now));
    R.PendingDelay = -1;
    return Ok;
}

struct Rectangle {
    int Left, Top, Width, Height;
};

// The smallest rectangle holding every pixel that differs from the last frame; the whole
// screen for the first. One pixel when nothing changed, since a frame needs an image.
Rectangle Changed(const Recording &R, const graph::Framebuffer &Pixels) {
    if (!R.AnyFrame) {
        return {0, 0, graph::Width, graph::Height};
    }
    int Left = graph::Width, Right = -1, Top = graph::Height, Bottom = -1;
    for (int Y = 0; Y < graph::Height; ++Y) {
        const std::uint8_t *New = &Pixels[static_cast<std::size_t>(Y * graph::Width)];
        const std::uint8_t *Old = &R.Last[static_cast<std::size_t>(Y * graph::Width)];
        if (std::memcmp(New, Old, graph::Width) == 0) {
            continue;
        }
        Top = std::min(Top, Y);
        Bottom = Y;
        int X = 0;
        while (New[X] == Old[X]) {
            ++X;
        }
        Left = std::min(Left, X);
        X = graph::Width - 1;
        while (New[X] == Old[X]) {
            --X;
        }
        Right = std::max(Right, X);
    }
    if (Bottom < 0) {
        return {0, 0, 1, 1};
    }
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

bool WriteFrame(Recording &R, const graph::Framebuffer &Pixels) {
    const Rectangle Box = Changed(R, Pixels);
    const GifByteType Control[] = {KeepFrame, static_cast<GifByteType>(R.RealTime ? 0 : FixedDelay),
                                   0, 0};
    if (EGifPutExtension(R.Gif, GRAPHICS_EXT_FUNC_CODE, sizeof Control, Control) != GIF_OK ||
        EGifPutImageDesc(R.Gif, Box.Left, Box.Top, Box.Width, Box.Height, false, nullptr) !=
            GIF_OK) {
        errno = ENOMEM;
        return false;
    }
    GifPixelType Row[graph::Width];
    for (int Y = Box.Top; Y < Box.Top + Box.Height; ++Y) {
        const std::uint8_t *From = &Pixels[static_cast<std::size_t>(Y * graph::Width + Box.Left)];
        std::copy(From, From + Box.Width, Row);
        if (EGifPutLine(R.Gif, Row, Box.Width) != GIF_OK) {
            errno = ENOMEM;
            return false;
        }
    }
    const off_t Start = R.End;
    if (!Append(R)) {
        return false;
    }
    if (R.RealTime) {
        R.PendingDelay = Start + DelayOffset;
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
    R.Fd = open(Setting, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int GifError = 0;
    if (R.Fd >= 0) {
        R.Gif = EGifOpen(&R.Buffer, ToBuffer, &GifError);
        if (R.Gif == nullptr) {
            errno = ENOMEM;
        }
    }
    if (R.Fd < 0 || R.Gif == nullptr || !WriteHeader(R)) {
        Why = "CUBE3D_RECORD file " + R.File + " cannot be created: " + std::strerror(errno);
        // A file begun but not finished is no GIF: it goes.
        if (R.Fd >= 0) {
            unlink(Setting);
        }
        Close();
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
        R.FirstShown = Now;
    }
    if (!EndPendingDelay(R, Now) || !WriteFrame(R, Pixels)) {
        Fail(R);
        return;
    }
    R.AnyFrame = true;
    R.Last = Pixels;
}

void Close() {
    Recording &R = State();
    if (R.Fd < 0) {
        return;
    }
    if (R.Error.empty() && !EndPendingDelay(R, Clock::now())) {
        Fail(R);
    }
    if (R.Gif != nullptr) {
        // The trailer it adds goes to the buffer only: the file has its own already.
        int GifError = 0;
        EGifCloseFile(R.Gif, &GifError);
        R.Gif = nullptr;
    }
    if (close(R.Fd) != 0 && R.Error.empty()) {
        Fail(R);
    }
    R.Fd = -1;
}

const std::string &Failed() {
    return State().Error;
}

} // namespace record
