#include "platform/graph.h"

#include "platform/devices.h"
#include "platform/dospath.h"
#include "platform/escape.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A display adapter the kernel knows: the CUBE3D_ADAPTER value that names it, what it shows,
// its driver file, the hosts it exists on and those whose detection tries it when no adapter
// is named, the device that must be advertised for detection to load its driver, and whether
// its pictures stand on a screen in real time (so that a recording gives each frame the time it
// was shown). A named adapter is always tried, and its driver refuses in its own open when the
// device does not answer.
struct Adapter {
    std::string_view Name;
    std::string_view Description;
    const char *File;
    unsigned Hosts;
    unsigned DetectedOn;
    devices::Device Device;
    bool RealTime;
};

// Detection tries these in order; the first that opens wins.
constexpr Adapter Adapters[] = {
    {"window", "a desktop window", "WINDOW.BGI", devices::Posix | devices::Windows,
     devices::Posix | devices::Windows, devices::Device::Display, true},
    {"terminal", "the terminal itself", "TERMINAL.BGI", devices::Posix | devices::Windows,
     devices::Posix | devices::Windows, devices::Device::Terminal, true},
    {"canvas", "the web page's canvas", "CANVAS.BGI", devices::Web, devices::Web,
     devices::Device::Page, true},
    {"image", "PNG frames, keys from standard input", "IMAGE.BGI",
     devices::Posix | devices::Windows, 0, devices::Device::Files, false},
};

bool OnThisHost(unsigned Hosts) {
    return (Hosts & devices::ThisHost) != 0;
}

// A framebuffer of zeros. calloc hands out memory that the system has just zeroed without
// writing it again, so that a screen costs neither time nor memory until it is drawn on; an
// array of bytes needs no constructor to run.
struct FreeFramebuffer {
    void operator()(graph::Framebuffer *Pixels) const {
        std::free(Pixels);
    }
};
using FramebufferPointer = std::unique_ptr<graph::Framebuffer, FreeFramebuffer>;

FramebufferPointer BlackFramebuffer() {
    void *Made = std::calloc(1, sizeof(graph::Framebuffer));
    if (Made == nullptr) {
        throw std::bad_alloc();
    }
    return FramebufferPointer(static_cast<graph::Framebuffer *>(Made));
}

// Black again, made when first needed.
void Blacken(FramebufferPointer &Pixels) {
    if (Pixels) {
        Pixels->fill(0);
    } else {
        Pixels = BlackFramebuffer();
    }
}

// The smallest rectangle holding every pixel in which the two pictures differ, looked for only
// inside Box: outside it they are known to be the same.
graph::Rectangle ChangedWithin(const graph::Framebuffer &Now, const graph::Framebuffer &Before,
                               const graph::Rectangle &Box) {
    const int First = Box.Left;
    const int End = Box.Left + Box.Width;
    int Left = End, Right = First - 1, Top = -1, Bottom = -1;
    for (int Y = Box.Top; Y < Box.Top + Box.Height; ++Y) {
        const std::uint8_t *New = &Now[static_cast<std::size_t>(Y) * graph::Width];
        const std::uint8_t *Old = &Before[static_cast<std::size_t>(Y) * graph::Width];
        if (std::memcmp(New + First, Old + First, static_cast<std::size_t>(Box.Width)) == 0) {
            continue;
        }
        Top = Top < 0 ? Y : Top;
        Bottom = Y;
        // Only the columns outside the rectangle so far need looking at, eight at a time.
        int X = First;
        while (X + 8 <= Left && std::memcmp(New + X, Old + X, 8) == 0) {
            X += 8;
        }
        while (X < Left && New[X] == Old[X]) {
            ++X;
        }
        Left = std::min(Left, X);
        X = End;
        while (X - 8 > Right && std::memcmp(New + X - 8, Old + X - 8, 8) == 0) {
            X -= 8;
        }
        while (X - 1 > Right && New[X - 1] == Old[X - 1]) {
            --X;
        }
        Right = std::max(Right, X - 1);
    }
    if (Bottom < 0) {
        return {0, 0, 0, 0};
    }
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

// The smallest rectangle holding both; an empty one (Width 0) adds nothing.
graph::Rectangle Union(const graph::Rectangle &A, const graph::Rectangle &B) {
    if (A.Width == 0) {
        return B;
    }
    if (B.Width == 0) {
        return A;
    }
    const int Left = std::min(A.Left, B.Left);
    const int Top = std::min(A.Top, B.Top);
    const int Right = std::max(A.Left + A.Width, B.Left + B.Width);
    const int Bottom = std::max(A.Top + A.Height, B.Top + B.Height);
    return {Left, Top, Right - Left, Bottom - Top};
}

// The kernel's state. Its destructor leaves the driver alone: a process that ends inside a
// driver call (a library calling exit) must not have the driver closed under that call, so
// only CloseGraph gives the device back. The framebuffers are made when a screen first opens,
// so that a program that never opens one carries none.
struct Kernel {
    std::optional<host::Module> Module;
    // The driver file LoadDriverAhead loaded, held until InitGraph has tried its first adapter.
    std::optional<host::Module> Ahead;
    const Cube3dDriver *Driver = nullptr;
    // The adapter the driver is open for, as its messages name it.
    std::string Name;
    FramebufferPointer Pixels;
    FramebufferPointer Shown;
    bool Presented = false;
    bool DrawnSinceShown = false;
    // Where the lines drawn since the picture was last shown may have set pixels: the picture
    // can differ from the one shown only there.
    graph::Rectangle Drawn{0, 0, 0, 0};
    std::uint8_t Color = 15;
};

Kernel &State() {
    static Kernel K;
    return K;
}

[[noreturn]] void NotInitialized() {
    std::fputs("BGI Error: Graphics not initialized (use InitGraph)\n", stdout);
    std::exit(1);
}

// Closes the driver without showing it anything more and ends the run: the device is gone,
// and the driver has said why, or the kernel says it once the device is given back.
[[noreturn]] void DeviceLost(Kernel &K, const std::string &Why = "") {
    K.DrawnSinceShown = false;
    CloseGraph();
    if (!Why.empty()) {
        std::fprintf(stderr, "cube3d: %s\n", escape::Shown(Why).c_str());
    }
    std::exit(1);
}

// Hands the picture to the driver when it differs from the one the driver shows, with the
// rectangle that changed; only that rectangle needs copying into what is shown.
void Show(Kernel &K) {
    K.DrawnSinceShown = false;
    const graph::Rectangle Box = ChangedWithin(*K.Pixels, *K.Shown, K.Drawn);
    K.Drawn = {0, 0, 0, 0};
    if (Box.Width == 0) {
        return;
    }
    for (int Y = Box.Top; Y < Box.Top + Box.Height; ++Y) {
        const auto Row = static_cast<std::size_t>(Y) * graph::Width + Box.Left;
        std::memcpy(K.Shown->data() + Row, K.Pixels->data() + Row,
                    static_cast<std::size_t>(Box.Width));
    }
    const graph::Rectangle Whole{0, 0, graph::Width, graph::Height};
    const graph::Rectangle &Told = K.Presented ? Box : Whole;
    K.Presented = true;
    const Cube3dFrame Frame{K.Shown->data(), graph::Width, graph::Height, graph::DefaultPalette,
                            Told.Left,       Told.Top,     Told.Width,    Told.Height};
    if (K.Driver->present(&Frame) != 0) {
        DeviceLost(K);
    }
    record::Frame(*K.Shown, Told);
}

bool ValidTable(const Cube3dDriver *Table) {
    return Table != nullptr && Table->abi == CUBE3D_DRIVER_ABI && Table->open != nullptr &&
           Table->present != nullptr && Table->key_pending != nullptr &&
           Table->read_key != nullptr && Table->close != nullptr;
}

void Opened(Kernel &K, const Cube3dDriver &Driver, std::string_view Name) {
    K.Driver = &Driver;
    K.Name = Name;
    Blacken(K.Pixels);
    Blacken(K.Shown);
    K.Presented = false;
    K.Drawn = {0, 0, 0, 0};
    K.DrawnSinceShown = false;
    K.Color = 15;
}

// The DOS path of an adapter's driver file in the driver directory.
std::string DriverFile(const Adapter &A, const std::string &Directory) {
    std::string DosFile = Directory;
    if (!DosFile.empty() && DosFile.back() != '\\' && DosFile.back() != '/' &&
        DosFile.back() != ':') {
        DosFile += '\\';
    }
    return DosFile + A.File;
}

// Whether InitGraph tries the adapter: the one named by CUBE3D_ADAPTER, else those that
// detection tries on this host.
bool Tried(const Adapter &A, std::string_view Named) {
    return OnThisHost(A.Hosts) && (Named.empty() ? OnThisHost(A.DetectedOn) : A.Name == Named);
}

// What CUBE3D_ADAPTER names; empty when unset.
std::string_view NamedAdapter() {
    const char *Setting = std::getenv("CUBE3D_ADAPTER");
    return Setting != nullptr ? Setting : "";
}

// Loads and opens one adapter's driver file. On failure returns the error code and says why.
std::int16_t TryAdapter(Kernel &K, const Adapter &A, const std::string &Directory,
                        std::string &Why) {
    const std::string DosFile = DriverFile(A, Directory);

    std::string ResolveWhy;
    const auto HostFile = dospath::Resolve(DosFile, dospath::DriveC(), ResolveWhy);
    if (!HostFile) {
        Why = ResolveWhy;
        return GraphFileNotFound;
    }
    std::string LoadWhy;
    std::optional<host::Module> Module = host::LoadModule(*HostFile, LoadWhy);
    if (!Module) {
        Why = DosFile + " " + LoadWhy;
        return GraphInvalidDriver;
    }
    const Cube3dDriver *Table = Module->Entry();
    if (Table != nullptr && !host::InModule(*Module, Table, sizeof *Table)) {
        Why = DosFile + " is not a cube3d display driver: its table lies outside the module";
        return GraphInvalidDriver;
    }
    if (!ValidTable(Table)) {
        Why = DosFile + " is not a cube3d display driver of version " +
              std::to_string(CUBE3D_DRIVER_ABI);
        return GraphInvalidDriver;
    }
    std::vector<char> Reason(CUBE3D_REASON_SIZE, '\0');
    if (Table->open(Reason.data(), Reason.size()) != 0) {
        Reason.back() = '\0';
        Why = std::string(A.Name) + ": " + (Reason[0] != '\0' ? Reason.data() : "does not open");
        return GraphNotDetected;
    }
    K.Module = std::move(Module);
    Opened(K, *Table, A.Name);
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
        K.Ahead.reset();
        GraphDriver = GraphInvalidDriver;
        return;
    }

    const std::string_view Named = NamedAdapter();
    const std::string Directory = PathToDriver != nullptr ? PathToDriver : "";

    std::vector<std::string> Reasons;
    std::vector<std::string> RefusedSettings;
    std::int16_t Code = GraphNotDetected;
    bool Known = Named.empty();
    for (const Adapter &A : Adapters) {
        if (!Tried(A, Named)) {
            continue;
        }
        Known = true;
        if (const char *NotThere = devices::NotAdvertised(A.Device);
            Named.empty() && NotThere != nullptr) {
            Reasons.push_back(std::string(A.Name) + ": " + NotThere);
            continue;
        }
        std::string Why;
        Code = TryAdapter(K, A, Directory, Why);
        // The module loaded ahead was the first adapter's: its load has found it in the process
        // (and holds it when it opened), or the adapter did not get that far.
        K.Ahead.reset();
        // A recording that cannot be made keeps the screen from opening.
        if (Code == VgaDriver && !record::Open(A.RealTime, Why)) {
            CloseGraph();
            Code = GraphNotDetected;
            Reasons.push_back(Why);
            break;
        }
        if (Code == VgaDriver) {
            // A setting that kept an earlier adapter from opening is said all the same.
            for (const std::string &Refused : RefusedSettings) {
                std::fprintf(stderr, "cube3d: %s; %s opened instead\n",
                             escape::Shown(Refused).c_str(), std::string(A.Name).c_str());
            }
            GraphDriver = VgaDriver;
            GraphMode = VgaHiMode;
            return;
        }
        // The driver's reason follows "name: "; one that begins with a setting's name refuses it.
        const std::string Prefix = std::string(A.Name) + ": CUBE3D_";
        if (Code == GraphNotDetected && Why.compare(0, Prefix.size(), Prefix) == 0) {
            RefusedSettings.push_back(Why);
        }
        Reasons.push_back(Why);
    }
    K.Ahead.reset();
    if (!Known) {
        std::string Choices;
        for (const Adapter &A : Adapters) {
            if (!OnThisHost(A.Hosts)) {
                continue;
            }
            Choices += (Choices.empty() ? "" : ", ") + std::string(A.Name) + " (" +
                       std::string(A.Description) + ")";
        }
        Reasons.push_back("CUBE3D_ADAPTER=" + std::string(Named) + " is not one of " + Choices);
    }
    GraphDriver = Code;

    std::string Hint = "cube3d: the graphics screen did not open: ";
    for (std::size_t I = 0; I < Reasons.size(); ++I) {
        Hint += (I == 0 ? "" : "; ") + Reasons[I];
    }
    // The reasons quote settings, paths and what drivers and the system say.
    std::fprintf(stderr, "%s\n", escape::Shown(Hint).c_str());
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
    RasterLine(*K.Pixels, X1, Y1, X2, Y2, K.Color);
    K.DrawnSinceShown = true;
    // The line's pixels lie within its ends' box, cut to the screen.
    const int Left = std::max<int>(0, std::min(X1, X2));
    const int Right = std::min<int>(graph::Width - 1, std::max(X1, X2));
    const int Top = std::max<int>(0, std::min(Y1, Y2));
    const int Bottom = std::min<int>(graph::Height - 1, std::max(Y1, Y2));
    if (Left <= Right && Top <= Bottom) {
        K.Drawn = Union(K.Drawn, {Left, Top, Right - Left + 1, Bottom - Top + 1});
    }
}

void CloseGraph() {
    Kernel &K = State();
    if (K.Driver == nullptr) {
        return;
    }
    // The recording ends on the last picture shown while the screen was in use, which keeps
    // its time until now: what is drawn as the screen closes (the cube erased at Esc) is shown
    // but not recorded, so that a GIF playing in a loop goes from the last picture straight
    // back to the first rather than through a flash of the erased screen. It ends before the
    // driver whose signal handlers it may stand in front of; a write to it that failed ends the
    // run once the screen is given back.
    record::Close();
    if (K.DrawnSinceShown) {
        Show(K);
    }
    const Cube3dDriver *Driver = K.Driver;
    K.Driver = nullptr;
    Driver->close();
    K.Module.reset();
    if (!record::Failed().empty()) {
        std::fprintf(stderr, "%s\n", escape::Shown(record::Failed()).c_str());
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
    host::AwaitKey(K.Driver->key_pending);
    const int Key = K.Driver->read_key();
    if (Key == CUBE3D_KEY_END) {
        return static_cast<char>(keys::Esc);
    }
    if (Key == CUBE3D_KEY_FAILED) {
        DeviceLost(K);
    }
    // Anything else is no key: taken for one, 0x131 would be read as '1', and a driver that
    // gave such a value for ever, with a key always pending, would hold the run in a loop that
    // never waits.
    if (Key < 0 || Key > 255) {
        DeviceLost(K,
                   "the " + K.Name + " driver gave a key outside 0 to 255: " + std::to_string(Key));
    }
    return static_cast<char>(Key);
}

const Framebuffer &Pixels() {
    Kernel &K = State();
    if (!K.Pixels) {
        K.Pixels = BlackFramebuffer();
    }
    return *K.Pixels;
}

Rectangle Changed(const Framebuffer &Now, const Framebuffer &Before) {
    return ChangedWithin(Now, Before, {0, 0, Width, Height});
}

void LoadDriverAhead(const char *PathToDriver) {
    Kernel &K = State();
    K.Ahead.reset();
    const std::string_view Named = NamedAdapter();
    const auto First =
        std::find_if(std::begin(Adapters), std::end(Adapters), [&](const Adapter &A) {
            return Tried(A, Named) &&
                   (!Named.empty() || devices::NotAdvertised(A.Device) == nullptr);
        });
    if (First == std::end(Adapters)) {
        return;
    }
    std::string Why;
    const auto HostFile = dospath::Resolve(
        DriverFile(*First, PathToDriver != nullptr ? PathToDriver : ""), dospath::DriveC(), Why);
    if (HostFile) {
        K.Ahead = host::LoadModuleAhead(*HostFile);
    }
}

bool OpenWithDriver(const Cube3dDriver &Driver, char *Why, std::size_t WhySize) {
    Kernel &K = State();
    CloseGraph();
    if (Driver.open(Why, WhySize) != 0) {
        return false;
    }
    Opened(K, Driver, Driver.name != nullptr ? Driver.name : "display");
    return true;
}

} // namespace graph
