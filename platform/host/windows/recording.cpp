// The recording's file on a Windows host, and what ends a run from outside (Ctrl+C, Ctrl+Break,
// closing the console). The rules are those of every host: the name given is a regular file to
// replace or a name nothing has, never a link, a device or a folder, which are left as they are;
// the recording is made under a hidden name beside it (CREATE_NEW, so the name is this run's
// alone) and takes the name given with its first picture (MoveFileExW, replacing only a file
// that was there at open). Error numbers are the system's (GetLastError).
#include "platform/files.h"
#include "platform/host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>

namespace {

struct HandleCloser {
    void operator()(HANDLE Handle) const {
        CloseHandle(Handle);
    }
};

class WindowsRecordingFile final : public host::RecordingFile {
  public:
    ~WindowsRecordingFile() override {
        Close();
    }

    bool Begin(const std::string &Path, std::string &Why) {
        const std::size_t Slash = Path.find_last_of("/\\");
        const std::wstring FolderName =
            Slash == std::string::npos ? L"." : files::Wide(Path.substr(0, Slash + 1));
        Name_ = files::Wide(Slash == std::string::npos ? Path : Path.substr(Slash + 1));
        Folder_ = FolderName;
        if (!Folder_.empty() && Folder_.back() != L'\\' && Folder_.back() != L'/') {
            Folder_ += L'\\';
        }
        const DWORD Attributes = GetFileAttributesW(FolderName.c_str());
        if (Attributes == INVALID_FILE_ATTRIBUTES) {
            Why = host::ErrorText(static_cast<int>(GetLastError()));
            return false;
        }
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            Why = "the folder it is in is not a folder";
            return false;
        }
        if (Name_.empty()) {
            Why = "it is a directory, not a regular file";
            return false;
        }
        bool Replaces = false;
        return MayTake(Replaces, Why);
    }

    std::string Create() override {
        std::string Why;
        return CreateHidden(Why) ? "" : Why;
    }

    int WriteAt(const std::uint8_t *Data, std::size_t Size, std::uint64_t Offset) override {
        while (Size > 0) {
            OVERLAPPED At{};
            At.Offset = static_cast<DWORD>(Offset);
            At.OffsetHigh = static_cast<DWORD>(Offset >> 32);
            const DWORD Chunk = Size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(Size);
            DWORD Written = 0;
            if (WriteFile(File_.get(), Data, Chunk, &Written, &At) == 0) {
                return static_cast<int>(GetLastError());
            }
            if (Written == 0) {
                return ERROR_DISK_FULL;
            }
            Data += Written;
            Size -= Written;
            Offset += Written;
        }
        return 0;
    }

    int Truncate(std::uint64_t Size) override {
        LARGE_INTEGER To{};
        To.QuadPart = static_cast<LONGLONG>(Size);
        if (SetFilePointerEx(File_.get(), To, nullptr, FILE_BEGIN) == 0 ||
            SetEndOfFile(File_.get()) == 0) {
            return static_cast<int>(GetLastError());
        }
        return 0;
    }

    std::string TakeName() override {
        bool Replaces = false;
        std::string Why;
        if (!MayTake(Replaces, Why)) {
            return Why;
        }
        const std::wstring To = Folder_ + Name_;
        if (MoveFileExW(Hidden_.c_str(), To.c_str(), Replaces ? MOVEFILE_REPLACE_EXISTING : 0) ==
            0) {
            return host::ErrorText(static_cast<int>(GetLastError()));
        }
        HiddenNow_ = nullptr;
        Hidden_.clear();
        return "";
    }

    void RemoveIfHidden() override {
        if (const wchar_t *Left = HiddenNow_.exchange(nullptr); Left != nullptr) {
            DeleteFileW(Left);
        }
    }

    int Close() override {
        RemoveIfHidden();
        Hidden_.clear();
        if (!File_) {
            return 0;
        }
        const int Result = CloseHandle(File_.release()) != 0 ? 0 : static_cast<int>(GetLastError());
        return Result;
    }

  private:
    // Whether the recording may take its name: nothing has it, or a regular file on a disk that
    // may be written (Replaces). A link (a reparse point) is refused rather than followed.
    bool MayTake(bool &Replaces, std::string &Why) const {
        const std::wstring Path = Folder_ + Name_;
        const DWORD Attributes = GetFileAttributesW(Path.c_str());
        if (Attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD Error = GetLastError();
            if (Error == ERROR_FILE_NOT_FOUND) {
                Replaces = false;
                return true;
            }
            Why = host::ErrorText(static_cast<int>(Error));
            return false;
        }
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            Why = "it is a directory, not a regular file";
            return false;
        }
        if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            Why = "it is a symbolic link, not a regular file";
            return false;
        }
        if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            Why = "Permission denied: the file is read-only";
            return false;
        }
        HANDLE Opened = CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (Opened == INVALID_HANDLE_VALUE) {
            Why = host::ErrorText(static_cast<int>(GetLastError()));
            return false;
        }
        const std::unique_ptr<void, HandleCloser> Existing(Opened);
        if (GetFileType(Existing.get()) != FILE_TYPE_DISK) {
            Why = "it is a device, not a regular file";
            return false;
        }
        Replaces = true;
        return true;
    }

    bool CreateHidden(std::string &Why) {
        static const wchar_t Letters[] =
            L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        // Only to make a clash unlikely: CREATE_NEW is what keeps the name this run's own.
        std::mt19937_64 Random(static_cast<std::uint64_t>(
                                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
                               GetCurrentProcessId());
        const std::wstring Start = Folder_ + L"." + Name_.substr(0, 200) + L".";
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            std::wstring Candidate = Start;
            for (int I = 0; I < 6; ++I) {
                Candidate += Letters[Random() % (sizeof Letters / sizeof Letters[0] - 1)];
            }
            HANDLE Made =
                CreateFileW(Candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (Made != INVALID_HANDLE_VALUE) {
                File_.reset(Made);
                Hidden_ = Candidate;
                HiddenNow_ = Hidden_.c_str();
                return true;
            }
            const DWORD Error = GetLastError();
            if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS) {
                Why = host::ErrorText(static_cast<int>(Error));
                return false;
            }
        }
        Why = "no hidden name beside it is free";
        return false;
    }

    std::unique_ptr<void, HandleCloser> File_;
    std::wstring Folder_;
    std::wstring Name_;
    std::wstring Hidden_;
    std::atomic<const wchar_t *> HiddenNow_{nullptr};
};

void (*EndingHandler)() = nullptr;

// Runs in a thread of its own, made by the system; FALSE lets the next handler (in the end the
// system's own, which ends the process) do what it would have done.
BOOL WINAPI OnConsoleEvent(DWORD Event) {
    if (Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT || Event == CTRL_CLOSE_EVENT) {
        if (EndingHandler != nullptr) {
            EndingHandler();
        }
    }
    return FALSE;
}

} // namespace

namespace host {

std::string ErrorText(int Error) {
    return files::ErrorText(Error);
}

std::unique_ptr<RecordingFile> RecordingFileFor(const std::string &Path, std::string &Why) {
    auto Recording = std::make_unique<WindowsRecordingFile>();
    if (!Recording->Begin(Path, Why)) {
        return nullptr;
    }
    return Recording;
}

void CatchEnding(void (*Handler)()) {
    EndingHandler = Handler;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReleaseEnding() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    EndingHandler = nullptr;
}

} // namespace host
