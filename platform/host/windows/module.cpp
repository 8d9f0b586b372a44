// Driver modules on a Windows host are 64-bit DLLs, loaded with LoadLibraryExW. The file is
// checked first, as on every host: a DLL cut off part-way, or one built for another machine,
// is refused with the reason instead of whatever the loader would make of it.
#include "platform/files.h"
#include "platform/host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

bool ReadAt(HANDLE File, void *Buffer, std::size_t Size, std::uint64_t Offset) {
    auto *Bytes = static_cast<char *>(Buffer);
    while (Size > 0) {
        OVERLAPPED At{};
        At.Offset = static_cast<DWORD>(Offset);
        At.OffsetHigh = static_cast<DWORD>(Offset >> 32);
        DWORD Read = 0;
        const DWORD Chunk = Size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(Size);
        if (ReadFile(File, Bytes, Chunk, &Read, &At) == 0 || Read == 0) {
            return false;
        }
        Bytes += Read;
        Size -= Read;
        Offset += Read;
    }
    return true;
}

// The file's headers as <winnt.h> lays them out, read as they are on disk: the DOS header, the
// PE signature and file header (the NT headers up to the optional header, whose size the file
// header gives) and the section table.
static_assert(sizeof(IMAGE_DOS_HEADER) == 64, "the DOS header is 64 bytes");
constexpr std::size_t PeHeadBytes = offsetof(IMAGE_NT_HEADERS64, OptionalHeader);
static_assert(PeHeadBytes == 24, "the PE signature and file header are 24 bytes");
static_assert(sizeof(IMAGE_SECTION_HEADER) == IMAGE_SIZEOF_SECTION_HEADER,
              "a section header is 40 bytes");

// Why the file cannot be handed to the loader safely, or nothing when it can: it must be a
// file on a disk holding a DLL for x86-64 whose sections all lie within it.
std::string CheckModuleFile(const std::wstring &Path) {
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES) {
        return host::ErrorText(static_cast<int>(GetLastError()));
    }
    if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return files::NotRegular(files::Kind::Folder);
    }
    const files::Handle File(CreateFileW(Path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!File.IsOpen()) {
        return host::ErrorText(static_cast<int>(GetLastError()));
    }
    if (GetFileType(File.Get()) != FILE_TYPE_DISK) {
        return files::NotRegular(files::Kind::Device);
    }
    LARGE_INTEGER Length{};
    if (GetFileSizeEx(File.Get(), &Length) == 0) {
        return host::ErrorText(static_cast<int>(GetLastError()));
    }
    const auto Size = static_cast<std::uint64_t>(Length.QuadPart);
    if (Size == 0) {
        return "the file is empty";
    }
    IMAGE_DOS_HEADER Dos{};
    if (Size < sizeof Dos || !ReadAt(File.Get(), &Dos, sizeof Dos, 0) ||
        Dos.e_magic != IMAGE_DOS_SIGNATURE) {
        return "it is not a Windows DLL";
    }
    // e_lfanew is read as the unsigned offset it stands for.
    const std::uint64_t Pe = static_cast<std::uint32_t>(Dos.e_lfanew);
    IMAGE_NT_HEADERS64 Headers{};
    if (Pe + PeHeadBytes > Size || !ReadAt(File.Get(), &Headers, PeHeadBytes, Pe) ||
        Headers.Signature != IMAGE_NT_SIGNATURE) {
        return "it is not a Windows DLL (its PE header is missing or cut off)";
    }
    if (Headers.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64) {
        return "it is a DLL for another kind of processor";
    }
    if ((Headers.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0) {
        return "it is not a DLL";
    }
    const std::size_t Sections = Headers.FileHeader.NumberOfSections;
    const std::uint64_t Table = Pe + PeHeadBytes + Headers.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> Entries(Sections);
    const std::size_t TableBytes = Sections * sizeof(IMAGE_SECTION_HEADER);
    if (Table + TableBytes > Size || !ReadAt(File.Get(), Entries.data(), TableBytes, Table)) {
        return "its section table lies beyond the end of the file (a cut-off copy?)";
    }
    for (const IMAGE_SECTION_HEADER &Entry : Entries) {
        const std::uint64_t RawSize = Entry.SizeOfRawData;
        const std::uint64_t RawOffset = Entry.PointerToRawData;
        if (RawSize != 0 && (RawOffset > Size || RawSize > Size - RawOffset)) {
            return "a section lies beyond the end of the file (a cut-off copy?)";
        }
    }
    return "";
}

// The entry is code in the module, not data that happens to bear its name.
bool IsFunction(FARPROC Symbol) {
    MEMORY_BASIC_INFORMATION Info{};
    if (VirtualQuery(reinterpret_cast<const void *>(Symbol), &Info, sizeof Info) == 0) {
        return false;
    }
    const DWORD Executable =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (Info.Protect & Executable) != 0;
}

void Unload(void *Handle) {
    FreeLibrary(static_cast<HMODULE>(Handle));
}

} // namespace

namespace host {

std::optional<Module> LoadModule(const std::filesystem::path &Path, std::string &Why) {
    // The file's name as the system is given it: a device's name refused, a long path in its
    // long form.
    int NameError = 0;
    const std::wstring File = files::WidePath(Path.u8string(), NameError);
    if (NameError != 0) {
        Why = "does not load: " + host::ErrorText(NameError);
        return std::nullopt;
    }
    if (const std::string Problem = CheckModuleFile(File); !Problem.empty()) {
        Why = "does not load: " + Problem;
        return std::nullopt;
    }
    // A DLL that does not load is said here, never in a message box of the system's.
    DWORD Before = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &Before);
    Module Loaded;
    Loaded.Handle = {LoadLibraryExW(File.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), Unload};
    const DWORD Error = GetLastError();
    SetThreadErrorMode(Before, nullptr);
    if (!Loaded.Handle) {
        Why = "does not load: " + host::ErrorText(static_cast<int>(Error));
        return std::nullopt;
    }
    const FARPROC Symbol =
        GetProcAddress(static_cast<HMODULE>(Loaded.Handle.get()), CUBE3D_DRIVER_ENTRY);
    if (Symbol == nullptr || !IsFunction(Symbol)) {
        Why = std::string("is not a cube3d display driver: it has no function ") +
              CUBE3D_DRIVER_ENTRY;
        return std::nullopt;
    }
    Loaded.Entry = reinterpret_cast<Cube3dDriverEntry>(reinterpret_cast<void (*)()>(Symbol));
    return Loaded;
}

// Nothing is loaded ahead: the loader knows a DLL by its full path, whatever other name it is
// given, so a file put in the place of one loaded ahead would be taken for it.
std::optional<Module> LoadModuleAhead(const std::filesystem::path &) {
    return std::nullopt;
}

// A DLL's image lies at its handle, SizeOfImage bytes long, as its own headers in memory say.
bool InModule(const Module &Loaded, const void *Address, std::size_t Size) {
    const auto *Base = static_cast<const unsigned char *>(Loaded.Handle.get());
    const auto *Dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(Base);
    const auto *Headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(Base + Dos->e_lfanew);
    const auto Start = reinterpret_cast<std::uintptr_t>(Base);
    const std::uintptr_t End = Start + Headers->OptionalHeader.SizeOfImage;
    const auto At = reinterpret_cast<std::uintptr_t>(Address);
    return At >= Start && At < End && Size <= End - At;
}

} // namespace host
