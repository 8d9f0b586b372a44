// Files on a Windows host: handles, names in UTF-8 made UTF-16 for the system, the system's own
// error numbers (GetLastError), see platform/files.h. A folder is held open while it is in
// use, without letting it be deleted or renamed, so that a name in it keeps meaning that
// folder however the path to it changes meanwhile; a file is made new with CREATE_NEW (which
// never follows a link, as a name a link holds is taken) and named with MoveFileExW, which
// replaces nothing unless asked. Every path goes to the system through WidePath, the one place
// where a device's name is refused and a path too long for the system's plain form is given in
// its long form. A claimed file is held open without sharing its writing, which no other open
// for writing gets past while it is open, and which ends with the run however it ends.
#pragma once

#include "platform/device_names.h"
#include "platform/files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace files {

inline std::wstring Wide(const std::string &Utf8) {
    const int Length = static_cast<int>(Utf8.size());
    const int Size = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Length, nullptr, 0);
    std::wstring Out(static_cast<std::size_t>(Size > 0 ? Size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Length, Out.data(), Size);
    return Out;
}

inline std::string Utf8(const std::wstring &Text) {
    const int Length = static_cast<int>(Text.size());
    const int Size =
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), Length, nullptr, 0, nullptr, nullptr);
    std::string Out(static_cast<std::size_t>(Size > 0 ? Size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), Length, Out.data(), Size, nullptr, nullptr);
    return Out;
}

// This host's own error numbers, beside the system's: bit 29 is the one Windows leaves to
// programs.
constexpr int ErrorIsDevice = 0x20000001;

// The full form of a path (from the current folder, . and .. gone, / made \), or nothing and
// the error.
inline std::wstring FullPath(const std::wstring &Name, int &Error) {
    std::wstring Full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length =
            GetFullPathNameW(Name.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
        if (Length == 0) {
            Error = static_cast<int>(GetLastError());
            return {};
        }
        const bool Fits = Length < Full.size();
        Full.resize(Fits ? Length : Length + 1);
        if (Fits) {
            Error = 0;
            return Full;
        }
    }
}

// A full path in the form that has no length limit and that the system takes as it stands:
// \\?\C:\... for a drive's, \\?\UNC\server\share\... for a share's.
inline std::wstring LongForm(const std::wstring &Full) {
    if (Full.rfind(L"\\\\?\\", 0) == 0) {
        return Full;
    }
    if (Full.rfind(L"\\\\.\\", 0) == 0) {
        return L"\\\\?\\" + Full.substr(4);
    }
    if (Full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + Full.substr(2);
    }
    return L"\\\\?\\" + Full;
}

// The path (UTF-8) in UTF-16 as the system is given it, or nothing and why (Error): the name of
// a device (see device_names.h) is refused before the system sees it, since opening it would
// open the device, whatever folder it is said to be in. A path whose full form is longer than
// the plain form allows (MAX_PATH, less room for a file's name in a folder) is given in its
// long form.
inline std::wstring WidePath(const std::string &Path, int &Error) {
    if (IsDeviceName(Path)) {
        Error = ErrorIsDevice;
        return {};
    }
    Error = 0;
    std::wstring Name = Wide(Path);
    if (Name.empty() || Name.rfind(L"\\\\?\\", 0) == 0) {
        return Name;
    }
    // A short name may still be long in full: a relative one in a deep current folder.
    constexpr std::size_t RoomForAName = 12;
    std::wstring Full = FullPath(Name, Error);
    if (Error != 0 || Full.size() + RoomForAName < MAX_PATH) {
        return Error != 0 ? std::wstring() : Name;
    }
    return LongForm(Full);
}

// Whether the system would take the path (UTF-8) for a file or a folder of that name: 0, or why
// not.
inline int PathError(const std::string &Path) {
    int Error = 0;
    WidePath(Path, Error);
    return Error;
}

// The system's sentence, without its full stop and line end, and the number.
inline std::string ErrorText(int Error) {
    if (Error == 0) {
        return "the system gave no reason";
    }
    if (Error == ErrorIsDevice) {
        return "it is a device";
    }
    wchar_t *Text = nullptr;
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(Error), 0, reinterpret_cast<wchar_t *>(&Text), 0, nullptr);
    const std::unique_ptr<wchar_t, decltype(&LocalFree)> Owned(Text, &LocalFree);
    if (Length == 0) {
        return "error " + std::to_string(Error);
    }
    std::string Message = Utf8(std::wstring(Text, Length));
    while (!Message.empty() && (Message.back() == '\n' || Message.back() == '\r' ||
                                Message.back() == ' ' || Message.back() == '.')) {
        Message.pop_back();
    }
    return Message + " (error " + std::to_string(Error) + ")";
}

inline int LastError() {
    return static_cast<int>(GetLastError());
}

// The names in a folder (UTF-8), "." and ".." left out: 0, or the error.
inline int FolderNames(const std::string &Path, std::vector<std::string> &Names) {
    int Error = 0;
    const std::wstring Name = WidePath(Path, Error);
    if (Error != 0) {
        return Error;
    }
    // The pattern is in the long form, since the folder's path with \* may be too long for the
    // plain one.
    std::wstring Pattern = LongForm(FullPath(Name, Error));
    if (Error != 0) {
        return Error;
    }
    Pattern += Pattern.back() == L'\\' ? L"*" : L"\\*";
    WIN32_FIND_DATAW Found{};
    const HANDLE Search = FindFirstFileExW(Pattern.c_str(), FindExInfoBasic, &Found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (Search == INVALID_HANDLE_VALUE) {
        // Only a drive's top folder has no "." to find.
        Error = LastError();
        return Error == ERROR_FILE_NOT_FOUND ? 0 : Error;
    }
    do {
        const std::wstring Entry = Found.cFileName;
        if (Entry != L"." && Entry != L"..") {
            Names.push_back(Utf8(Entry));
        }
    } while (FindNextFileW(Search, &Found) != 0);
    Error = LastError();
    FindClose(Search);
    return Error == ERROR_NO_MORE_FILES ? 0 : Error;
}

constexpr char Separators[] = "/\\";
constexpr int Busy = ERROR_SHARING_VIOLATION;

// A handle, closed with the object.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE Held) : Held_(Held) {}
    ~Handle() {
        if (IsOpen()) {
            CloseHandle(Held_);
        }
    }
    Handle(Handle &&Other) noexcept : Held_(std::exchange(Other.Held_, INVALID_HANDLE_VALUE)) {}
    Handle &operator=(Handle &&Other) noexcept {
        if (this != &Other) {
            Handle Gone(std::exchange(Held_, std::exchange(Other.Held_, INVALID_HANDLE_VALUE)));
        }
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE Get() const {
        return Held_;
    }
    bool IsOpen() const {
        return Held_ != INVALID_HANDLE_VALUE && Held_ != nullptr;
    }
    // Closes it; 0, or the error.
    int Close() {
        if (!IsOpen()) {
            return 0;
        }
        return CloseHandle(std::exchange(Held_, INVALID_HANDLE_VALUE)) != 0 ? 0 : LastError();
    }

  private:
    HANDLE Held_ = INVALID_HANDLE_VALUE;
};

// Writes all Size bytes to the file, at Offset or, when Offset is negative, where it stands; 0, or
// the error (a write that takes nothing is a full disk). Only what a handler of a run ended from
// outside may call.
inline int WriteAll(HANDLE File, const void *Data, std::size_t Size, long long Offset = -1) {
    const auto *Bytes = static_cast<const char *>(Data);
    while (Size > 0) {
        const DWORD Chunk = Size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(Size);
        OVERLAPPED At{};
        At.Offset = static_cast<DWORD>(Offset);
        At.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(Offset) >> 32);
        DWORD Written = 0;
        if (WriteFile(File, Bytes, Chunk, &Written, Offset < 0 ? nullptr : &At) == 0) {
            return LastError();
        }
        if (Written == 0) {
            return ERROR_DISK_FULL;
        }
        Bytes += Written;
        Size -= Written;
        if (Offset >= 0) {
            Offset += Written;
        }
    }
    return 0;
}

class File {
  public:
    File() = default;
    explicit File(Handle Held) : Held_(std::move(Held)) {}
    bool IsOpen() const {
        return Held_.IsOpen();
    }
    int Write(const void *Data, std::size_t Size) {
        return WriteAll(Held_.Get(), Data, Size);
    }
    int WriteAt(const void *Data, std::size_t Size, std::uint64_t Offset) {
        return WriteAll(Held_.Get(), Data, Size, static_cast<long long>(Offset));
    }
    int Truncate(std::uint64_t Size) {
        LARGE_INTEGER To{};
        To.QuadPart = static_cast<LONGLONG>(Size);
        if (SetFilePointerEx(Held_.Get(), To, nullptr, FILE_BEGIN) == 0 ||
            SetEndOfFile(Held_.Get()) == 0) {
            return LastError();
        }
        return 0;
    }
    // The permissions of a file it replaces are those of its folder.
    int TakePermissions(const Entry & /*From*/) {
        return 0;
    }
    int Close() {
        return Held_.Close();
    }

  private:
    friend class Folder;
    Handle Held_;
};

class Folder {
  public:
    // Open to make files in: a folder this run may not add files to is refused here.
    static Folder Open(const std::string &Path, int &Error) {
        Folder Opened;
        const std::wstring Name = WidePath(Path, Error);
        if (Error != 0) {
            return Opened;
        }
        Opened.Held_ = Handle(CreateFileW(Name.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!Opened.Held_.IsOpen()) {
            Error = LastError();
            return Opened;
        }
        // Opened so, a file would be opened too.
        BY_HANDLE_FILE_INFORMATION Info{};
        if (GetFileInformationByHandle(Opened.Held_.Get(), &Info) == 0 ||
            (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            Error = ERROR_DIRECTORY;
            return Folder();
        }
        // The names in it are looked up from where it is now, whatever becomes the current
        // folder later, and in the long form, so that a long name in it is no matter.
        const std::wstring Full = FullPath(Name, Error);
        if (Error != 0) {
            return Folder();
        }
        Opened.Prefix_ = LongForm(Full);
        if (Opened.Prefix_.back() != L'\\') {
            Opened.Prefix_ += L'\\';
        }
        return Opened;
    }
    // Open to look names up in: a folder is opened to add files to (FILE_ADD_FILE) or not at
    // all, so that one this run may not add files to is refused here already.
    static Folder Find(const std::string &Path, int &Error) {
        return Open(Path, Error);
    }
    int MayAdd() const {
        return 0;
    }
    bool IsOpen() const {
        return Held_.IsOpen();
    }
    File Create(const std::string &Name, int &Error) const {
        Handle Made(CreateFileW(In(Name).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        Error = Made.IsOpen() ? 0 : LastError();
        return File(std::move(Made));
    }
    // A link (a reparse point) is looked at itself, not followed.
    Entry Look(const std::string &Name, int &Error) const {
        Entry Found;
        const std::wstring Path = In(Name);
        const DWORD Attributes = GetFileAttributesW(Path.c_str());
        Error = 0;
        if (Attributes == INVALID_FILE_ATTRIBUTES) {
            Error = LastError();
            if (Error == ERROR_FILE_NOT_FOUND) {
                Error = 0;
            }
            return Found;
        }
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            Found.What = Kind::Folder;
            return Found;
        }
        if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            Found.What = Kind::Link;
            return Found;
        }
        const Handle Opened(CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
        if (!Opened.IsOpen()) {
            Error = LastError();
            return Found;
        }
        Found.What = GetFileType(Opened.Get()) == FILE_TYPE_DISK ? Kind::Regular : Kind::Device;
        if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            Found.NotWritable = "Permission denied: the file is read-only";
        }
        return Found;
    }
    // A file left by a run that ended is taken over, emptied; one that another run holds open is
    // refused by the system, with Busy.
    File Claim(const std::string &Name, int &Error) const {
        File Made = Create(Name, Error);
        if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS) {
            return Made;
        }
        File Left(
            Handle(CreateFileW(In(Name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
        if (!Left.IsOpen()) {
            Error = LastError();
            return Left;
        }
        BY_HANDLE_FILE_INFORMATION Info{};
        if (GetFileType(Left.Held_.Get()) != FILE_TYPE_DISK ||
            GetFileInformationByHandle(Left.Held_.Get(), &Info) == 0 ||
            (Info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0) {
            Error = ERROR_FILE_EXISTS;
            return File();
        }
        Error = Left.Truncate(0);
        return Error == 0 ? std::move(Left) : File();
    }
    // Opening it to write is refused while a claim holds it.
    bool InUse(const std::string &Name) const {
        const Handle Opened(CreateFileW(In(Name).c_str(), FILE_WRITE_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
        return !Opened.IsOpen() && GetLastError() == ERROR_SHARING_VIOLATION;
    }
    int NameWithoutReplacing(const std::string &From, const std::string &To) const {
        return MoveFileExW(In(From).c_str(), In(To).c_str(), 0) != 0 ? 0 : LastError();
    }
    int Replace(const std::string &From, const std::string &To) const {
        return MoveFileExW(In(From).c_str(), In(To).c_str(), MOVEFILE_REPLACE_EXISTING) != 0
                   ? 0
                   : LastError();
    }
    int Remove(const char *Name) const {
        return DeleteFileW(In(Name).c_str()) != 0 ? 0 : LastError();
    }

  private:
    std::wstring In(const std::string &Name) const {
        return Prefix_ + Wide(Name);
    }

    Handle Held_;
    std::wstring Prefix_;
};

} // namespace files
