#include "platform/graph.h"

#include "platform/dospath.h"
#include "platform/keys.h"
#include "platform/record.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct DlClose {
    void operator()(void *Handle) const {
        dlclose(Handle);
    }
};
using ModuleHandle = std::unique_ptr<void, DlClose>;

bool HasText(const char *Name) {
    const char *Value = std::getenv(Name);
    return Value != nullptr && Value[0] != '\0';
}

const char *NoDisplay() {
    return HasText("DISPLAY") || HasText("WAYLAND_DISPLAY")
               ? nullptr
               : "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

const char *NoTerminal() {
    return !isatty(STDIN_FILENO)    ? "standard input is not a terminal"
           : !isatty(STDOUT_FILENO) ? "standard output is not a terminal"
                                    : nullptr;
}

const char *AlwaysThere() {
    return nullptr;
}

// A display adapter the kernel knows: the CUBE3D_ADAPTER value that names it, what it shows,
// its driver file, whether detection tries it when no adapter is named, and whether its device
// is advertised at all (nothing when it is, else why not). Detection never loads the driver of
// a device that is not advertised; a named adapter is always tried, and its driver refuses in
// its own open when the device does not answer.
struct Adapter {
    std::string_view Name;
    std::string_view Description;
    const char *File;
    bool Detected;
    const char *(*NotAdvertised)();
};

// Detection tries these in order; the first that opens wins.
constexpr Adapter Adapters[] = {
    {"window", "a desktop window", "WINDOW.BGI", true, NoDisplay},
    {"terminal", "the terminal itself", "TERMINAL.BGI", true, NoTerminal},
    {"image", "PNG frames, keys from standard input", "IMAGE.BGI", false, AlwaysThere},
};

// The kernel's state. Its destructor leaves the driver alone: a process that ends inside a
// driver call (a library calling exit) must not have the driver closed under that call, so
// only CloseGraph gives the device back.
struct Kernel {
    ModuleHandle Module;
    const Cube3dDriver *Driver = nullptr;
    graph::Framebuffer Pixels{};
    graph::Framebuffer Shown{};
    bool DrawnSinceShown = false;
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
// and the driver has said why.
[[noreturn]] void DeviceLost(Kernel &K) {
    K.DrawnSinceShown = false;
    CloseGraph();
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
    if (K.Driver->present(&Frame) != 0) {
        DeviceLost(K);
    }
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

// Closes a descriptor when it goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int Fd) : Fd(Fd) {}
    ~FileDescriptor() {
        if (Fd >= 0) {
            close(Fd);
        }
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const {
        return Fd;
    }

  private:
    int Fd;
};

bool ReadAt(int Fd, void *Buffer, std::size_t Size, std::uint64_t Offset) {
    auto *Bytes = static_cast<char *>(Buffer);
    while (Size > 0) {
        const ssize_t N = pread(Fd, Bytes, Size, static_cast<off_t>(Offset));
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N <= 0) {
            return false;
        }
        Bytes += N;
        Size -= static_cast<std::size_t>(N);
        Offset += static_cast<std::uint64_t>(N);
    }
    return true;
}

// The program headers of an ELF file of class Ehdr/Phdr lie within the file, and so does every
// segment's content. A segment that runs past the end would be mapped all the same and fault
// (SIGBUS) when the loader touches it.
template <class Ehdr, class Phdr> const char *CheckSegments(int Fd, std::uint64_t FileSize) {
    Ehdr Header;
    if (FileSize < sizeof Header || !ReadAt(Fd, &Header, sizeof Header, 0)) {
        return "its ELF header is cut off";
    }
    if (Header.e_type != ET_DYN) {
        return "it is not a shared module";
    }
    if (Header.e_phentsize != sizeof(Phdr) || Header.e_phnum == 0) {
        return "its ELF program headers are missing or malformed";
    }
    const std::uint64_t TableEnd =
        static_cast<std::uint64_t>(Header.e_phoff) + std::uint64_t{Header.e_phnum} * sizeof(Phdr);
    if (Header.e_phoff > FileSize || TableEnd > FileSize) {
        return "its ELF program headers lie beyond the end of the file (a cut-off copy?)";
    }
    std::vector<Phdr> Segments(Header.e_phnum);
    if (!ReadAt(Fd, Segments.data(), Segments.size() * sizeof(Phdr), Header.e_phoff)) {
        return "its ELF program headers cannot be read";
    }
    for (const Phdr &Segment : Segments) {
        const std::uint64_t Offset = Segment.p_offset;
        const std::uint64_t Size = Segment.p_filesz;
        if (Segment.p_type != PT_NULL && (Offset > FileSize || Size > FileSize - Offset)) {
            return "a segment lies beyond the end of the file (a cut-off copy?)";
        }
    }
    return nullptr;
}

// Why the file cannot be handed to the dynamic loader safely, or nothing when it can: it must
// be a regular file (a FIFO or a device is never read) holding a shared module of this
// machine's ELF class whose segments all lie within it.
std::string CheckModuleFile(const std::string &Path) {
    struct stat Info;
    if (stat(Path.c_str(), &Info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(Info.st_mode)) {
        return S_ISDIR(Info.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
    }
    // Non-blocking, so that a FIFO put there since the check above is not waited on.
    const FileDescriptor File(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (File.Get() < 0) {
        return std::strerror(errno);
    }
    if (fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
        return "it is not a regular file";
    }
    const std::uint64_t Size = static_cast<std::uint64_t>(Info.st_size);
    unsigned char Ident[EI_NIDENT] = {};
    if (Size < EI_NIDENT || !ReadAt(File.Get(), Ident, EI_NIDENT, 0) ||
        std::memcmp(Ident, ELFMAG, SELFMAG) != 0) {
        return Size == 0 ? "the file is empty" : "it is not an ELF file";
    }
    const char *Problem = nullptr;
    if (Ident[EI_CLASS] == ELFCLASS64 && sizeof(void *) == 8) {
        Problem = CheckSegments<Elf64_Ehdr, Elf64_Phdr>(File.Get(), Size);
    } else if (Ident[EI_CLASS] == ELFCLASS32 && sizeof(void *) == 4) {
        Problem = CheckSegments<Elf32_Ehdr, Elf32_Phdr>(File.Get(), Size);
    } else {
        Problem = "it is an ELF file of another word size";
    }
    return Problem != nullptr ? Problem : "";
}

// The entry is a function in the module's symbol table, not data that happens to bear its name.
bool IsFunction(void *Symbol) {
    Dl_info Info;
    void *Extra = nullptr;
    if (dladdr1(Symbol, &Info, &Extra, RTLD_DL_SYMENT) == 0 || Extra == nullptr) {
        return false;
    }
    const auto *Entry = static_cast<const ElfW(Sym) *>(Extra);
    return ELF64_ST_TYPE(Entry->st_info) == STT_FUNC ||
           ELF64_ST_TYPE(Entry->st_info) == STT_GNU_IFUNC;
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
    if (const std::string Problem = CheckModuleFile(HostFile->string()); !Problem.empty()) {
        Why = DosFile + " does not load: " + Problem;
        return GraphInvalidDriver;
    }
    ModuleHandle Module(dlopen(HostFile->c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!Module) {
        const char *Error = dlerror();
        Why = DosFile + " does not load: " + (Error != nullptr ? Error : "unknown error");
        return GraphInvalidDriver;
    }
    void *Symbol = dlsym(Module.get(), CUBE3D_DRIVER_ENTRY);
    if (Symbol == nullptr || !IsFunction(Symbol)) {
        Why =
            DosFile + " is not a cube3d display driver: it has no function " + CUBE3D_DRIVER_ENTRY;
        return GraphInvalidDriver;
    }
    const Cube3dDriver *Table = reinterpret_cast<Cube3dDriverEntry>(Symbol)();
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
    std::vector<std::string> RefusedSettings;
    std::int16_t Code = GraphNotDetected;
    bool Known = Named.empty();
    for (const Adapter &A : Adapters) {
        if (Named.empty() ? !A.Detected : A.Name != Named) {
            continue;
        }
        Known = true;
        if (const char *NotThere = A.NotAdvertised(); Named.empty() && NotThere != nullptr) {
            Reasons.push_back(std::string(A.Name) + ": " + NotThere);
            continue;
        }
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
            // A setting that kept an earlier adapter from opening is said all the same.
            for (const std::string &Refused : RefusedSettings) {
                std::fprintf(stderr, "cube3d: %s; %s opened instead\n", Refused.c_str(),
                             std::string(A.Name).c_str());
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
    if (!Known) {
        std::string Choices;
        for (const Adapter &A : Adapters) {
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
        return static_cast<char>(keys::Esc);
    }
    if (Key == CUBE3D_KEY_FAILED) {
        DeviceLost(K);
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
