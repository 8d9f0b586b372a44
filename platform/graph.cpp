#include "platform/graph.h"

#include "platform/dospath.h"
#include "platform/record.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct DlClose {
    void operator()(void *handle) const {
        dlclose(handle);
    }
};
using ModuleHandle = std::unique_ptr<void, DlClose>;

// A display adapter the kernel knows: the CUBE3D_ADAPTER value that names it, its driver file,
// and whether detection tries it when no adapter is named.
struct Adapter {
    std::string_view Name;
    const char *File;
    bool Detected;
};

// Detection tries these in order; the first that opens wins.
constexpr Adapter Adapters[] = {
    {"window", "WINDOW.BGI", true},
    {"terminal", "TERMINAL.BGI", true},
    {"image", "IMAGE.BGI", false},
};

struct Kernel {
    ModuleHandle Module;
    const Cube3dDriver *Driver = nullptr;
    graph::Framebuffer Pixels{};
    graph::Framebuffer Shown{};
    bool DrawnSinceShown = false;
    std::uint8_t Color = 15;

    ~Kernel() {
        if (Driver != nullptr) {
            Driver->close();
        }
    }
};

Kernel &State() {
    static Kernel K;
    return K;
}

[[noreturn]] void NotInitialized() {
    std::fputs("BGI Error: Graphics not initialized (use InitGraph)\n", stdout);
    std::exit(1);
}

// Hands the picture to the driver when it differs from the one the driver shows.
void Show(Kernel &K) {
    K.DrawnSinceShown = false;
    if (K.Pixels == K.Shown) {
        return;
    }
    K.Shown = K.Pixels;
    const Cube3dFrame Frame{K.Shown.data(), graph::Width, graph::Height, graph::DefaultPalette};
    K.Driver->present(&Frame);
    record::Frame(K.Shown);
}

bool ValidTable(const Cube3dDriver *Table) {
    return Table != nullptr && Table->abi == CUBE3D_DRIVER_ABI && Table->name != nullptr &&
           Table->open != nullptr && Table->present != nullptr && Table->key_pending != nullptr &&
           Table->read_key != nullptr && Table->close != nullptr;
}

void Opened(Kernel &K, const Cube3dDriver &Driver) {
    K.Driver = &Driver;
    K.Pixels.fill(0);
    K.Shown.fill(0);
    K.DrawnSinceShown = false;
    K.Color = 15;
}

// Loads and opens one adapter's driver file. On failure returns the error code and says why.
std::int16_t TryAdapter(Kernel &K, const Adapter &A, const std::string &Directory,
                        std::string &Why) {
    std::string DosFile = Directory;
    if (!DosFile.empty() && DosFile.back() != '\\' && DosFile.back() != '/' &&
        DosFile.back() != ':') {
        DosFile += '\\';
    }
    DosFile += A.File;

    std::string ResolveWhy;
    const auto HostFile = dospath::Resolve(DosFile, dospath::DriveC(), ResolveWhy);
    if (!HostFile) {
        Why = ResolveWhy;
        return GraphFileNotFound;
    }
    ModuleHandle Module(dlopen(HostFile->c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!Module) {
        const char *Error = dlerror();
        Why = DosFile + " does not load: " + (Error != nullptr ? Error : "unknown error");
        return GraphInvalidDriver;
    }
    void *Symbol = dlsym(Module.get(), CUBE3D_DRIVER_ENTRY);
    const Cube3dDriver *Table =
        Symbol != nullptr ? reinterpret_cast<Cube3dDriverEntry>(Symbol)() : nullptr;
    if (!ValidTable(Table)) {
        Why = DosFile + " is not a cube3d display driver of version " +
              std::to_string(CUBE3D_DRIVER_ABI);
        return GraphInvalidDriver;
    }
    char Reason[256] = "";
    if (Table->open(Reason, sizeof Reason) != 0) {
        Why = std::string(A.Name) + ": " + (Reason[0] != '\0' ? Reason : "does not open");
        return GraphNotDetected;
    }
    K.Module = std::move(Module);
    Opened(K, *Table);
    return VgaDriver;
}

// Sets the pixels of the line from (X1, Y1) to (X2, Y2) that lie on the screen. Along the
// major axis step i = 0..n sets the pixel whose minor offset is i * minor / n rounded half
// away from the start; clipping only skips pixels, so a line partly off screen sets exactly
// the on-screen pixels of the whole line.
void RasterLine(graph::Framebuffer &Pixels, std::int64_t X1, std::int64_t Y1, std::int64_t X2,
                std::int64_t Y2, std::uint8_t Color) {
    const std::int64_t Dx = X2 - X1;
    const std::int64_t Dy = Y2 - Y1;
    const bool XMajor = std::abs(Dx) >= std::abs(Dy);
    const std::int64_t Major0 = XMajor ? X1 : Y1;
    const std::int64_t Minor0 = XMajor ? Y1 : X1;
    const std::int64_t MajorStep = (XMajor ? Dx : Dy) < 0 ? -1 : 1;
    const std::int64_t MinorStep = (XMajor ? Dy : Dx) < 0 ? -1 : 1;
    const std::int64_t N = std::abs(XMajor ? Dx : Dy);
    const std::int64_t M = std::abs(XMajor ? Dy : Dx);
    const std::int64_t MajorLimit = (XMajor ? graph::Width : graph::Height) - 1;
    const std::int64_t MinorLimit = (XMajor ? graph::Height : graph::Width) - 1;

    // The steps whose major coordinate is on the screen.
    std::int64_t First = MajorStep > 0 ? -Major0 : Major0 - MajorLimit;
    std::int64_t Last = MajorStep > 0 ? MajorLimit - Major0 : Major0;
    First = std::max<std::int64_t>(First, 0);
    Last = std::min(Last, N);
    if (First > Last) {
        return;
    }

    // Minor offset at step i is floor((2 i M + N) / 2N), kept as a quotient and remainder.
    const std::int64_t Twice = 2 * std::max<std::int64_t>(N, 1);
    const std::int64_t Start = 2 * First * M + N;
    std::int64_t Offset = Start / Twice;
    std::int64_t Remainder = Start % Twice;
    for (std::int64_t I = First; I <= Last; ++I) {
        const std::int64_t Major = Major0 + MajorStep * I;
        const std::int64_t Minor = Minor0 + MinorStep * Offset;
        if (Minor >= 0 && Minor <= MinorLimit) {
            const std::int64_t X = XMajor ? Major : Minor;
            const std::int64_t Y = XMajor ? Minor : Major;
            Pixels[static_cast<std::size_t>(Y * graph::Width + X)] = Color;
        }
        Remainder += 2 * M;
        if (Remainder >= Twice) {
            Remainder -= Twice;
            Offset += 1;
        }
    }
}

} // namespace

void InitGraph(std::int16_t &GraphDriver, std::int16_t &GraphMode, const char *PathToDriver) {
    Kernel &K = State();
    CloseGraph();

    // Every adapter stands in for a VGA, so asking for one is the same as detecting.
    if (GraphDriver != Detect && GraphDriver != VgaDriver) {
        GraphDriver = GraphInvalidDriver;
        return;
    }

    const char *Setting = std::getenv("CUBE3D_ADAPTER");
    const std::string_view Named = Setting != nullptr ? Setting : "";
    const std::string Directory = PathToDriver != nullptr ? PathToDriver : "";

    std::vector<std::string> Reasons;
    std::int16_t Code = GraphNotDetected;
    bool Known = Named.empty();
    for (const Adapter &A : Adapters) {
        if (Named.empty() ? !A.Detected : A.Name != Named) {
            continue;
        }
        Known = true;
        std::string Why;
        Code = TryAdapter(K, A, Directory, Why);
        // A recording that cannot be made keeps the screen from opening.
        if (Code == VgaDriver && !record::Open(std::string_view(K.Driver->name) != "image", Why)) {
            CloseGraph();
            Code = GraphNotDetected;
            Reasons.push_back(Why);
            break;
        }
        if (Code == VgaDriver) {
            GraphDriver = VgaDriver;
            GraphMode = VgaHiMode;
            return;
        }
        Reasons.push_back(Why);
    }
    if (!Known) {
        Reasons.push_back("CUBE3D_ADAPTER=" + std::string(Named) +
                          " is not one of window, terminal, image");
    }
    GraphDriver = Code;

    std::string Hint = "cube3d: the graphics screen did not open: ";
    for (std::size_t I = 0; I < Reasons.size(); ++I) {
        Hint += (I == 0 ? "" : "; ") + Reasons[I];
    }
    std::fprintf(stderr, "%s\n", Hint.c_str());
}

void SetColor(int Color) {
    Kernel &K = State();
    if (K.Driver == nullptr) {
        NotInitialized();
    }
    K.Color = static_cast<std::uint8_t>(Color & (CUBE3D_PALETTE_SIZE - 1));
}

void Line(std::int16_t X1, std::int16_t Y1, std::int16_t X2, std::int16_t Y2) {
    Kernel &K = State();
    if (K.Driver == nullptr) {
        NotInitialized();
    }
    RasterLine(K.Pixels, X1, Y1, X2, Y2, K.Color);
    K.DrawnSinceShown = true;
}

void CloseGraph() {
    Kernel &K = State();
    if (K.Driver == nullptr) {
        return;
    }
    if (K.DrawnSinceShown) {
        Show(K);
    }
    const Cube3dDriver *Driver = K.Driver;
    K.Driver = nullptr;
    // The recording ends with the screen, before the driver whose signal handlers it may
    // stand in front of; a write to it that failed ends the run once the screen is given back.
    record::Close();
    Driver->close();
    K.Module.reset();
    if (!record::Failed().empty()) {
        std::fprintf(stderr, "%s\n", record::Failed().c_str());
        std::exit(1);
    }
}

namespace graph {

bool IsOpen() {
    return State().Driver != nullptr;
}

char ReadKey() {
    Kernel &K = State();
    if (K.Driver == nullptr) {
        NotInitialized();
    }
    // A flood of keys is worked through before the picture is shown again, so the screen
    // never lags behind the keyboard; the last picture is shown once the keys run dry.
    if (K.DrawnSinceShown && K.Driver->key_pending() == 0) {
        Show(K);
    }
    if (!record::Failed().empty()) {
        CloseGraph();
    }
    const int Key = K.Driver->read_key();
    if (Key == CUBE3D_KEY_END) {
        return 27;
    }
    if (Key == CUBE3D_KEY_FAILED) {
        // The device is gone: nothing more is shown on it before it is closed.
        K.DrawnSinceShown = false;
        CloseGraph();
        std::exit(1);
    }
    return static_cast<char>(Key);
}

const Framebuffer &Pixels() {
    return State().Pixels;
}

bool OpenWithDriver(const Cube3dDriver &Driver, char *Why, std::size_t WhySize) {
    Kernel &K = State();
    CloseGraph();
    if (Driver.open(Why, WhySize) != 0) {
        return false;
    }
    Opened(K, Driver);
    return true;
}

} // namespace graph
