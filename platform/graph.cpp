#include "platform/graph.h"

#include "platform/adapters.h"
#include "platform/changed.h"
#include "platform/devices.h"
#include "platform/dospath.h"
#include "platform/escape.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/raster.h"
#include "platform/record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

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

// The colour lines are drawn in until SetColor says otherwise: white in graph::DefaultPalette.
constexpr std::uint8_t StartColor = 15;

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
    std::uint8_t Color = StartColor;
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
// rectangle that changed; only the rows in which the two differ are copied into what is
// shown, each as soon as it has been compared.
void Show(Kernel &K) {
    K.DrawnSinceShown = false;
    const graph::Rectangle Box = graph::CatchUpWithin(*K.Pixels, *K.Shown, K.Drawn);
    K.Drawn = {0, 0, 0, 0};
    if (Box.Empty()) {
        return;
    }
    const graph::Rectangle Whole{0, 0, graph::Width, graph::Height};
    // The driver is told of the whole screen at its first present, as driver.h says.
    const graph::Rectangle &Reported = K.Presented ? Box : Whole;
    K.Presented = true;
    const Cube3dFrame Frame{K.Shown->data(), graph::Width, graph::Height,  graph::DefaultPalette,
                            Reported.X,      Reported.Y,   Reported.Width, Reported.Height};
    if (K.Driver->present(&Frame) != 0) {
        DeviceLost(K);
    }
    record::Frame(*K.Shown, Reported);
}

// Puts the kernel in the state of a screen just opened on Driver: black, nothing shown or
// drawn yet, StartColor. Called once the driver has opened.
void ResetForOpenedDriver(Kernel &K, const Cube3dDriver &Driver, std::string_view Name) {
    K.Driver = &Driver;
    K.Name = Name;
    Blacken(K.Pixels);
    Blacken(K.Shown);
    K.Presented = false;
    K.Drawn = {0, 0, 0, 0};
    K.DrawnSinceShown = false;
    K.Color = StartColor;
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

    const std::string_view Named = adapters::NamedAdapter();
    const std::string Directory = PathToDriver != nullptr ? PathToDriver : "";

    std::vector<std::string> Reasons;
    std::vector<std::string> RefusedSettings;
    std::int16_t Code = GraphNotDetected;
    bool Known = Named.empty();
    for (const adapters::Adapter &A : adapters::Adapters) {
        if (!adapters::WouldBeTried(A, Named)) {
            continue;
        }
        Known = true;
        if (const char *NotThere = devices::NotAdvertised(A.Device);
            Named.empty() && NotThere != nullptr) {
            Reasons.push_back(std::string(A.Name) + ": " + NotThere);
            continue;
        }
        std::string Why;
        adapters::Loaded Loaded;
        Code = adapters::LoadAndOpen(A, Directory, Loaded, Why);
        if (Code == VgaDriver) {
            K.Module = std::move(Loaded.Module);
            ResetForOpenedDriver(K, *Loaded.Driver, A.Name);
        }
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
        Reasons.push_back("CUBE3D_ADAPTER=" + std::string(Named) + " is not one of " +
                          adapters::Choices());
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
    raster::Line(*K.Pixels, X1, Y1, X2, Y2, K.Color);
    K.DrawnSinceShown = true;
    // The line's pixels lie within its ends' box, cut to the screen.
    const int Left = std::max<int>(0, std::min(X1, X2));
    const int Right = std::min<int>(graph::Width - 1, std::max(X1, X2));
    const int Top = std::max<int>(0, std::min(Y1, Y2));
    const int Bottom = std::min<int>(graph::Height - 1, std::max(Y1, Y2));
    if (Left <= Right && Top <= Bottom) {
        K.Drawn = driverkit::Union(K.Drawn, {Left, Top, Right - Left + 1, Bottom - Top + 1});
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

void LoadDriverAhead(const char *PathToDriver) {
    Kernel &K = State();
    K.Ahead.reset();
    const std::string_view Named = adapters::NamedAdapter();
    const auto First =
        std::find_if(std::begin(adapters::Adapters), std::end(adapters::Adapters),
                     [&](const adapters::Adapter &A) {
                         return adapters::WouldBeTried(A, Named) &&
                                (!Named.empty() || devices::NotAdvertised(A.Device) == nullptr);
                     });
    if (First == std::end(adapters::Adapters)) {
        return;
    }
    std::string Why;
    const auto HostFile =
        dospath::Resolve(adapters::DriverFile(*First, PathToDriver != nullptr ? PathToDriver : ""),
                         dospath::DriveC(), Why);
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
    ResetForOpenedDriver(K, Driver, Driver.name != nullptr ? Driver.name : "display");
    return true;
}

} // namespace graph
