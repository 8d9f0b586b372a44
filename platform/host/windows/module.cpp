// Driver modules on a Windows host are 64-bit DLLs, loaded with LoadLibraryExW. The file is
// checked first, as on every host: a DLL cut off part-way, or one built for another machine,
// is refused with the reason instead of whatever the loader would make of it.
#include "platform/files.h"
#include "platform/host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstring>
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

std::uint32_t Little(const unsigned char *Bytes, int Count) {
    std::uint32_t Value = 0;
    for (int I = Count - 1; I >= 0; --I) {
        Value = Value << 8 | Bytes[I];
    }
    return Value;
}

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
    unsigned char Dos[64] = {};
    if (Size < sizeof Dos || !ReadAt(File.Get(), Dos, sizeof Dos, 0) || Dos[0] != 'M' ||
        Dos[1] != 'Z') {
        return "it is not a Windows DLL";
    }
    const std::uint64_t Pe = Little(Dos + 0x3C, 4);
    unsigned char Header[24] = {};
    if (Pe + sizeof Header > Size || !ReadAt(File.Get(), Header, sizeof Header, Pe) ||
        std::memcmp(Header, "PE\0\0", 4) != 0) {
        return "it is not a Windows DLL (its PE header is missing or cut off)";
    }
    if (Little(Header + 4, 2) != IMAGE_FILE_MACHINE_AMD64) {
        return "it is a DLL for another kind of processor";
    }
    if ((Little(Header + 22, 2) & IMAGE_FILE_DLL) == 0) {
        return "it is not a DLL";
    }
    const std::uint32_t Sections = Little(Header + 6, 2);
    const std::uint64_t Table = Pe + sizeof Header + Little(Header + 20, 2);
    std::vector<unsigned char> Entries(std::size_t{Sections} * 40);
    if (Table + Entries.size() > Size ||
        !ReadAt(File.Get(), Entries.data(), Entries.size(), Table)) {
        return "its section table lies beyond the end of the file (a cut-off copy?)";
    }
    for (std::uint32_t I = 0; I < Sections; ++I) {
        const unsigned char *Entry = &Entries[std::size_t{I} * 40];
        const std::uint64_t RawSize = Little(Entry + 16, 4);
        const std::uint64_t RawOffset = Little(Entry + 20, 4);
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
