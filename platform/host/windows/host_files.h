// Files on a Windows host: handles, names in UTF-8 made UTF-16 for the system, the system's own
// error numbers (GetLastError), see platform/files.h. A folder is held open while it is in
// use, without letting it be deleted or renamed, so that a name in it keeps meaning that
// folder however the path to it changes meanwhile; a file is made new with CREATE_NEW (which
// never follows a link, as a name a link holds is taken) and named with MoveFileExW, which
// replaces nothing unless asked.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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

// The system's sentence, without its full stop and line end, and the number.
inline std::string ErrorText(int Error) {
    if (Error == 0) {
        return "the system gave no reason";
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
    int Close() {
        return Held_.Close();
    }

  private:
    Handle Held_;
};

class Folder {
  public:
    // Open to make files in: a folder this run may not add files to is refused here.
    static Folder Open(const std::string &Path, int &Error) {
        Folder Opened;
        const std::wstring Name = Wide(Path);
        Opened.Held_ = Handle(CreateFileW(Name.c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!Opened.Held_.IsOpen()) {
            Error = LastError();
            return Opened;
        }
        // The names in it are looked up from where it is now, whatever becomes the current
        // folder later.
        Opened.Prefix_.resize(MAX_PATH);
        for (;;) {
            const DWORD Length =
                GetFullPathNameW(Name.c_str(), static_cast<DWORD>(Opened.Prefix_.size()),
                                 Opened.Prefix_.data(), nullptr);
            if (Length == 0) {
                Error = LastError();
                return Folder();
            }
            const bool Fits = Length < Opened.Prefix_.size();
            Opened.Prefix_.resize(Fits ? Length : Length + 1);
            if (Fits) {
                break;
            }
        }
        Error = 0;
        if (!Opened.Prefix_.empty() && Opened.Prefix_.back() != L'\\' &&
            Opened.Prefix_.back() != L'/') {
            Opened.Prefix_ += L'\\';
        }
        return Opened;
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
    int NameWithoutReplacing(const std::string &From, const std::string &To) const {
        return MoveFileExW(In(From).c_str(), In(To).c_str(), 0) != 0 ? 0 : LastError();
    }
    int Remove(const std::string &Name) const {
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
