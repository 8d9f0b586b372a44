// Time of one command and of one line, measured on the kernel's framebuffer with a driver that
// shows nothing.
#include "app/cube3d.h"
#include "app/trace.h"
#include "platform/gif.h"
#include "platform/graph.h"
#include "platform/record.h"
#include "scene/cube.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int Open(char *, std::size_t) {
    return 0;
}
int Present(const Cube3dFrame *) {
    return 0;
}
int KeyPending() {
    return 0;
}
int ReadKey() {
    return CUBE3D_KEY_END;
}
void Close() {}

constexpr Cube3dDriver Silent = {CUBE3D_DRIVER_ABI, "silent", Open, Present,
                                 KeyPending,        ReadKey,  Close};

void StartPicture() {
    char Why[64];
    graph::OpenWithDriver(Silent, Why, sizeof Why);
    PlaceCube();
    DrawCube();
}

// One press of "1": erase, three passes over the vertices, draw.
void BmCommand(benchmark::State &State) {
    StartPicture();
    for (auto _ : State) {
        DispatchCommand('1');
        benchmark::DoNotOptimize(Vertices);
    }
    CloseGraph();
}
BENCHMARK(BmCommand);

// A line across the start picture, corner to corner.
void BmLine(benchmark::State &State) {
    StartPicture();
    SetColor(7);
    for (auto _ : State) {
        Line(150, 150, 250, 250);
        benchmark::ClobberMemory();
    }
    CloseGraph();
}
BENCHMARK(BmLine);

// A line from far off screen to far off screen, crossing it: clipping keeps it to the screen.
void BmLineFarOffScreen(benchmark::State &State) {
    StartPicture();
    SetColor(7);
    for (auto _ : State) {
        Line(-32000, -31000, 32000, 30000);
        benchmark::ClobberMemory();
    }
    CloseGraph();
}
BENCHMARK(BmLineFarOffScreen);

// One press of "1" recorded into a GIF: the changed rectangle found, coded, written
// after the frames before it, with the delay of the one before patched.
void BmRecordedCommand(benchmark::State &State) {
    char File[] = "/tmp/cube3d-bench-XXXXXX";
    const int Fd = mkstemp(File);
    close(Fd);
    setenv("CUBE3D_RECORD", File, 1);
    std::string Why;
    StartPicture();
    if (!record::Open(true, Why)) {
        State.SkipWithError(Why.c_str());
    }
    graph::Framebuffer Before = graph::Pixels();
    record::Frame(Before, {0, 0, graph::Width, graph::Height});
    for (auto _ : State) {
        DispatchCommand('1');
        // As the kernel does: the rectangle found, and only it kept for the next time.
        const graph::Rectangle Box = graph::Changed(graph::Pixels(), Before);
        record::Frame(graph::Pixels(), Box);
        for (int Y = Box.Y; Y < Box.Y + Box.Height; ++Y) {
            const auto Row = static_cast<std::size_t>(Y) * graph::Width + Box.X;
            std::memcpy(&Before[Row], &graph::Pixels()[Row], static_cast<std::size_t>(Box.Width));
        }
    }
    record::Close();
    CloseGraph();
    unsetenv("CUBE3D_RECORD");
    unlink(File);
}
BENCHMARK(BmRecordedCommand);

// The frames of the terminal benchmark's two sets of 40 keys, each its picture and the
// rectangle that changed.
struct RecordedFrame {
    std::unique_ptr<graph::Framebuffer> Pixels;
    graph::Rectangle Box;
};

std::vector<RecordedFrame> FramesOf(const char *Keys) {
    StartPicture();
    graph::Framebuffer Before = graph::Pixels();
    std::vector<RecordedFrame> Frames;
    for (const char *Key = Keys; *Key != '\0'; ++Key) {
        DispatchCommand(*Key);
        const graph::Rectangle Box = graph::Changed(graph::Pixels(), Before);
        Frames.push_back({std::make_unique<graph::Framebuffer>(graph::Pixels()), Box});
        Before = graph::Pixels();
    }
    CloseGraph();
    return Frames;
}

// One frame of those keys coded by the GIF encoder alone, its picture just read as the kernel
// has read it to find what changed: warm (the tables as the frame before left them) or cold
// (as when keys come far apart, 32 MB of other memory written first). The reading is out of
// the time.
void BmGifFrame(benchmark::State &State) {
    static const char *const KeySets[] = {"1357246813572468135724681357246813572468",
                                          "6371226141277242712417141357325324622148"};
    const std::vector<RecordedFrame> Frames = FramesOf(KeySets[State.range(0)]);
    const bool Cold = State.range(1) != 0;
    std::vector<std::uint8_t> Other(32U << 20U);
    gif::Encoder Coder(CUBE3D_PALETTE_SIZE);
    gif::Bytes Out;
    std::size_t Frame = 0;
    std::uint8_t Touch = 0;
    for (auto _ : State) {
        const RecordedFrame &F = Frames[Frame];
        const std::uint8_t *Pixels =
            &(*F.Pixels)[static_cast<std::size_t>(F.Box.Y) * graph::Width + F.Box.X];
        State.PauseTiming();
        if (Cold) {
            std::memset(Other.data(), ++Touch, Other.size());
        }
        for (int Y = 0; Y < F.Box.Height; ++Y) {
            const std::uint8_t *Row = Pixels + static_cast<std::size_t>(Y) * graph::Width;
            benchmark::DoNotOptimize(std::memchr(Row, 0xFF, static_cast<std::size_t>(F.Box.Width)));
        }
        benchmark::ClobberMemory();
        State.ResumeTiming();
        Out.clear();
        Coder.PutImage(Out, {F.Box.X, F.Box.Y, F.Box.Width, F.Box.Height}, Pixels, graph::Width);
        benchmark::DoNotOptimize(Out.data());
        Frame = (Frame + 1) % Frames.size();
    }
}
BENCHMARK(BmGifFrame)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"zooming", "cold"});

// One press of "1" traced (CUBE3D_TRACE): the command with its steps noted, the shadow's turn,
// the drift figures, the line written. Against BmCommand, the cost of the trace a key. The file
// is begun again every 1024 keys, out of the time, so that it stays small.
void BmTracedCommand(benchmark::State &State) {
    char File[] = "/tmp/cube3d-bench-XXXXXX";
    const int Fd = mkstemp(File);
    close(Fd);
    setenv("CUBE3D_TRACE", File, 1);
    std::string Why;
    StartPicture();
    if (!OpenTrace(Why)) {
        State.SkipWithError(Why.c_str());
    }
    int Keys = 0;
    for (auto _ : State) {
        DispatchCommand('1');
        TraceKey('1');
        if (++Keys % 1024 == 0) {
            State.PauseTiming();
            (void)CloseTrace(0);
            (void)OpenTrace(Why);
            State.ResumeTiming();
        }
    }
    (void)CloseTrace(0);
    CloseGraph();
    unsetenv("CUBE3D_TRACE");
    unlink(File);
}
BENCHMARK(BmTracedCommand);

} // namespace

BENCHMARK_MAIN();
