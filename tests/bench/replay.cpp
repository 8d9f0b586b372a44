/*
 * Measures the processor time a program's image adapter takes to replay a fixed run of keys, with
 * and without recording, against a bare display driver that writes the same frames as PNG files.
 * Measure writes the key file, then in each round forks one child for each of the three runs. The
 * adapter runs execute the program with the key file as standard input, while the plain run stays
 * in the forked copy and feeds the keys through a driver table. ProcessorTime reaps each child
 * before the next one starts, so the runs never overlap.
 */
#include "tests/bench/replay.h"

#include "app/cube3d.h"
#include "platform/graph.h"
#include "tests/support/files.h"

#include "platform/png_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace benchreplay {

namespace {

// Enter, then 10,000 rotation keys about Z, Y and X in turn, each of which changes the picture
// and so writes a frame, then Esc.
std::string Keys() {
    std::string Out;
    // 3333 rounds of three keys make 9,999, and the "1" added at the end carries the cycle on to
    // 10,000.
    for (int I = 0; I < 3333; ++I) {
        Out += "135";
    }
    return Out + "1";
}

double Seconds(const timeval &Time) {
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
}

// Waits for the child and returns its processor time, or a negative number when it failed.
double ProcessorTime(pid_t Child) {
    int Status = 0;
    rusage Usage{};
    // wait4 gives the usage of this one child, where getrusage would add up all the children
    // reaped so far. User and system time are summed, so time spent blocked is not counted.
    if (wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
        WEXITSTATUS(Status) != 0) {
        return -1;
    }
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

double RunAdapter(const std::string &Program, const fs::path &KeyFile, const fs::path &Frames,
                  const std::string &Record) {
    const pid_t Child = fork();
    if (Child == 0) {
        const int In = open(KeyFile.c_str(), O_RDONLY);
        const int Null = open("/dev/null", O_WRONLY);
        dup2(In, STDIN_FILENO);
        dup2(Null, STDOUT_FILENO);
        setenv("CUBE3D_ADAPTER", "image", 1);
        setenv("CUBE3D_FRAMES", Frames.c_str(), 1);
        // The child inherits this process's environment, so a CUBE3D_RECORD set outside must be
        // removed or the unrecorded run would carry it too.
        if (Record.empty()) {
            unsetenv("CUBE3D_RECORD");
        } else {
            setenv("CUBE3D_RECORD", Record.c_str(), 1);
        }
        execl(Program.c_str(), Program.c_str(), static_cast<char *>(nullptr));
        // Reached only when execl fails. The nonzero status makes ProcessorTime return -1, and
        // _exit leaves the parent's copied stdio buffers and exit handlers alone.
        _exit(127);
    }
    return ProcessorTime(Child);
}

// The plain writer: a display driver of the simplest kind, in this process.
struct Plain {
    std::string Keys;
    std::size_t Next = 0;
    fs::path Folder;
    unsigned Written = 0;
    bool Failed = false;
};

// The driver's functions take no context argument, so they share their state through this one
// object.
Plain &Writer() {
    static Plain P;
    return P;
}

// The PNG the image adapter writes for a frame, by the same writer with the same settings.
const std::vector<std::uint8_t> &FramePng(const Cube3dFrame &Frame) {
    static palettepng::Writer Encoder;
    static std::vector<std::uint8_t> Png;
    std::string Why;
    const palettepng::Picture Picture{Frame.pixels,
                                      Frame.width,
                                      Frame.height,
                                      Frame.width,
                                      Frame.palette,
                                      CUBE3D_PALETTE_SIZE,
                                      4};
    if (!Encoder.Write(Picture, Png, Why)) {
        Png.clear();
    }
    return Png;
}

int PlainOpen(char *, std::size_t) {
    return 0;
}

int PlainPresent(const Cube3dFrame *Frame) {
    Plain &P = Writer();
    char Name[32];
    // Counting up before printing names the first frame 000001.png, the numbering SameFiles relies
    // on.
    std::snprintf(Name, sizeof Name, "%06u.png", ++P.Written);
    const std::vector<std::uint8_t> &Bytes = FramePng(*Frame);
    const int Fd = open((P.Folder / Name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure too. Failed is never cleared, so one bad frame makes the
    // child exit with 1.
    if (Fd < 0 || Bytes.empty() ||
        write(Fd, Bytes.data(), Bytes.size()) != static_cast<ssize_t>(Bytes.size())) {
        P.Failed = true;
    }
    if (Fd >= 0) {
        close(Fd);
    }
    return P.Failed ? 1 : 0;
}

int PlainKeyPending() {
    return 0;
}

int PlainReadKey() {
    Plain &P = Writer();
    // The cast keeps a byte above 127 from becoming a negative key code. Once the keys run out,
    // every further call gives CUBE3D_KEY_END.
    return P.Next < P.Keys.size() ? static_cast<unsigned char>(P.Keys[P.Next++]) : CUBE3D_KEY_END;
}

void PlainClose() {}

constexpr Cube3dDriver PlainTable = {CUBE3D_DRIVER_ABI, "plain",      PlainOpen, PlainPresent,
                                     PlainKeyPending,   PlainReadKey, PlainClose};

double RunPlainWriter(const fs::path &Frames) {
    const pid_t Child = fork();
    if (Child == 0) {
        // This changes only the child's copy of the state, so each round starts again at key 0 and
        // frame 1.
        Plain &P = Writer();
        P.Keys = Keys();
        P.Folder = Frames;
        char Why[256];
        if (!graph::OpenWithDriver(PlainTable, Why, sizeof Why)) {
            _exit(1);
        }
        PlaceCube();
        RunKeyLoop();
        CloseGraph();
        _exit(P.Failed ? 1 : 0);
    }
    return ProcessorTime(Child);
}

double Median(std::vector<double> Values) {
    if (Values.empty()) {
        return 0;
    }
    std::sort(Values.begin(), Values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return Values[Values.size() / 2];
}

std::size_t CountFrames(const fs::path &Folder) {
    std::size_t Count = 0;
    for (const auto &Entry : fs::directory_iterator(Folder)) {
        Count += Entry.path().extension() == ".png" ? 1 : 0;
    }
    return Count;
}

bool SameFiles(const fs::path &A, const fs::path &B) {
    // The first two frames, one from the middle and the last: 10,000 keys after the start picture
    // end at 010001.png.
    for (const char *Name : {"000001.png", "000002.png", "005000.png", "010001.png"}) {
        const std::string Left = testsupport::ReadFile(A / Name);
        // Two empty files do not count as the same.
        if (Left.empty() || Left != testsupport::ReadFile(B / Name)) {
            return false;
        }
    }
    return true;
}

} // namespace

Figures Measure(const std::string &Program, int Rounds) {
    Figures Out;
    Out.Rounds = Rounds;
    const testsupport::TempFolder Work;
    const fs::path KeyFile = Work.Path() / "keys";
    {
        std::FILE *File = std::fopen(KeyFile.c_str(), "wb");
        // The plain run needs neither the Enter nor the Esc, since it calls RunKeyLoop directly
        // and its driver reports the end of the keys.
        const std::string Input = "\n" + Keys() + "\x1b";
        std::fwrite(Input.data(), 1, Input.size(), File);
        std::fclose(File);
    }
    // Each run writes into a folder of its own, and nothing is removed until every run is done:
    // a removal of ten thousand frames goes on in the file system after it returns, and would
    // slow the run after it.
    std::vector<double> Adapter, Recorded, Plain, RecordedRatio, PlainRatio;
    for (int Round = 0; Round < Rounds; ++Round) {
        const fs::path Frames = Work.Path() / ("adapter-" + std::to_string(Round));
        const fs::path RecordedFrames = Work.Path() / ("recorded-" + std::to_string(Round));
        const fs::path PlainFrames = Work.Path() / ("plain-" + std::to_string(Round));
        const fs::path Gif = Work.Path() / ("run-" + std::to_string(Round) + ".gif");
        // The recorded run first in every other round, so that a drift of the machine's speed
        // favours neither.
        if (Round % 2 == 1) {
            Recorded.push_back(RunAdapter(Program, KeyFile, RecordedFrames, Gif.string()));
        }
        Adapter.push_back(RunAdapter(Program, KeyFile, Frames, ""));
        if (Round % 2 == 0) {
            Recorded.push_back(RunAdapter(Program, KeyFile, RecordedFrames, Gif.string()));
        }
        // PlainPresent opens files in this folder but does not create it.
        fs::create_directories(PlainFrames);
        Plain.push_back(RunPlainWriter(PlainFrames));
        // Ratios are taken within a round, whose runs lie close in time, and their median is
        // reported, so it can differ from the ratio of the median times. With 3 s recorded, 2 s
        // unrecorded and 1.6 s plain, the round gives 1.5 and 1.25.
        RecordedRatio.push_back(Recorded.back() / Adapter.back());
        PlainRatio.push_back(Adapter.back() / Plain.back());
        if (Round == 0) {
            Out.Frames = CountFrames(Frames);
            Out.SameFrames =
                CountFrames(PlainFrames) == Out.Frames && SameFiles(Frames, PlainFrames);
            std::error_code Error;
            Out.GifBytes = static_cast<std::size_t>(fs::file_size(Gif, Error));
        }
    }
    Out.Adapter = Median(Adapter);
    Out.Recorded = Median(Recorded);
    Out.PlainWriter = Median(Plain);
    Out.RecordedRatio = Median(RecordedRatio);
    Out.PlainRatio = Median(PlainRatio);
    return Out;
}

} // namespace benchreplay
