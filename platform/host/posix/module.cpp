// Driver modules on a POSIX host are ELF shared objects, loaded with dlopen. The file is
// checked before the dynamic loader sees it, since the loader maps whatever it is given and a
// FIFO, or a copy cut off part-way, would hang or crash the run instead of failing to load.
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host/dlopen.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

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

// The ELF header of the program itself, which the linker puts there under this name: its
// machine is the one a module must be built for.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the linker's name.
extern "C" const ElfW(Ehdr) __ehdr_start;

// The program headers of an ELF file of class Ehdr/Phdr lie within the file, and so does every
// segment's content. A segment that runs past the end would be mapped all the same and fault
// (SIGBUS) when the loader touches it.
template <class Ehdr, class Phdr> const char *CheckSegments(int Fd, std::uint64_t FileSize) {
    Ehdr Header;
    if (FileSize < sizeof Header || !ReadAt(Fd, &Header, sizeof Header, 0)) {
        return "its ELF header is cut off";
    }
    // The dynamic loader refuses another processor's module as a file it cannot find.
    if (Header.e_machine != __ehdr_start.e_machine) {
        return "it is a shared module for another kind of processor";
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
        return files::NotRegular(files::KindOf(Info.st_mode));
    }
    // Non-blocking, so that a FIFO put there since the check above is not waited on.
    const files::Descriptor File(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (File.Get() < 0) {
        return std::strerror(errno);
    }
    if (fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
        return files::NotRegular(files::KindOf(Info.st_mode));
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
// Only glibc's dladdr1 hands over the symbol's entry; elsewhere the entry is only known to lie in
// a loaded module.
bool IsFunction(void *Symbol) {
    Dl_info Info;
#ifdef __GLIBC__
    void *Extra = nullptr;
    if (dladdr1(Symbol, &Info, &Extra, RTLD_DL_SYMENT) == 0 || Extra == nullptr) {
        return false;
    }
    const auto *Entry = static_cast<const ElfW(Sym) *>(Extra);
    return ELF64_ST_TYPE(Entry->st_info) == STT_FUNC ||
           ELF64_ST_TYPE(Entry->st_info) == STT_GNU_IFUNC;
#else
    return dladdr(Symbol, &Info) != 0;
#endif
}

} // namespace

namespace host {

std::optional<Module> LoadModule(const std::filesystem::path &File, std::string &Why) {
    if (const std::string Problem = CheckModuleFile(File.string()); !Problem.empty()) {
        Why = "does not load: " + Problem;
        return std::nullopt;
    }
    return OpenWithDlopen(File, IsFunction, Why);
}

std::optional<Module> LoadModuleAhead(const std::filesystem::path &File) {
    if (!CheckModuleFile(File.string()).empty()) {
        return std::nullopt;
    }
    // The dynamic loader takes a module loaded under the same name for the file without looking
    // at it. Under another name of the same file, the LoadModule that follows finds this module
    // by the file itself (its device and inode), and a file put there since is loaded anew.
    std::string Why;
    return OpenWithDlopen(File.parent_path() / "." / File.filename(), IsFunction, Why);
}

// The dynamic loader knows which module each address of a loaded segment is in: the first and
// the last byte must be in the module whose entry was called.
bool InModule(const Module &Loaded, const void *Address, std::size_t Size) {
    const auto First = reinterpret_cast<std::uintptr_t>(Address);
    if (Size == 0 || First > UINTPTR_MAX - (Size - 1)) {
        return false;
    }
    Dl_info Entry{};
    Dl_info Start{};
    Dl_info End{};
    return dladdr(reinterpret_cast<const void *>(Loaded.Entry), &Entry) != 0 &&
           dladdr(Address, &Start) != 0 &&
           dladdr(reinterpret_cast<const void *>(First + (Size - 1)), &End) != 0 &&
           Start.dli_fbase == Entry.dli_fbase && End.dli_fbase == Entry.dli_fbase;
}

} // namespace host
