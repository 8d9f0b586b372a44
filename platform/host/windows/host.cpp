// The Windows host's program folder and text console, and how a Windows process starts and
// ends. A console shows UTF-16 written with WriteConsoleW (what stdio writes is taken in the
// console's code page, which shows no Cyrillic in most of them); standard output sent to a file
// or a pipe gets UTF-8.
#include "platform/host.h"

#include "platform/cp866.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HANDLE Output() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The last of the console's handlers: Ctrl+C, Ctrl+Break and closing the console end the
// process with STATUS_CONTROL_C_EXIT, as Windows' own handler does (wine's ends it with 0, as
// if the run had ended as asked). The recorder's and the drivers' handlers come before it.
BOOL WINAPI EndedFromOutside(DWORD Event) {
    if (Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT || Event == CTRL_CLOSE_EVENT) {
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }
    return FALSE;
}

// Whether the process has no standard input to read: it was started without one (no handle,
// as Windows starts a program whose standard input was closed), or the handle is one of no file
// that can be read, not even nothing of it (ERROR_INVALID_FUNCTION, which the C library makes
// "Invalid argument"): wine gives a closed descriptor 0 that way, as the current folder, which
// it opens at the lowest free descriptor. A read of no bytes moves nothing in a file.
bool InputIsClosed() {
    const HANDLE Input = GetStdHandle(STD_INPUT_HANDLE);
    if (Input == nullptr || Input == INVALID_HANDLE_VALUE) {
        return true;
    }
    if (GetFileType(Input) != FILE_TYPE_DISK) {
        return false;
    }
    char Nothing = 0;
    DWORD Read = 0;
    return ReadFile(Input, &Nothing, 0, &Read, nullptr) == 0 &&
           GetLastError() == ERROR_INVALID_FUNCTION;
}

// Before main: standard input is read as the bytes the keys are, as on every host (in text
// mode Windows would take Ctrl+Z for the end of input and make one key of CR LF), and the
// handler above goes in first, so that it runs last. A standard input that is closed is closed
// for the C library too, so that its reads fail as on every host: "Bad file descriptor".
bool StartProcess() {
    if (InputIsClosed()) {
        _close(_fileno(stdin));
        SetStdHandle(STD_INPUT_HANDLE, nullptr);
    }
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleCtrlHandler(EndedFromOutside, TRUE);
    return true;
}

[[maybe_unused]] const bool Started = StartProcess();

} // namespace

namespace host {

std::filesystem::path ProgramFolder() {
    std::wstring Name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length =
            GetModuleFileNameW(nullptr, Name.data(), static_cast<DWORD>(Name.size()));
        if (Length == 0) {
            std::error_code Error;
            return std::filesystem::current_path(Error);
        }
        if (Length < Name.size()) {
            Name.resize(Length);
            return std::filesystem::path(Name).parent_path();
        }
        Name.resize(Name.size() * 2);
    }
}

bool OutputIsConsole() {
    DWORD Mode = 0;
    return GetConsoleMode(Output(), &Mode) != 0;
}

void ClearConsole() {
    std::fflush(stdout);
    CONSOLE_SCREEN_BUFFER_INFO Info;
    if (GetConsoleScreenBufferInfo(Output(), &Info) == 0) {
        return;
    }
    const DWORD Cells = static_cast<DWORD>(Info.dwSize.X) * static_cast<DWORD>(Info.dwSize.Y);
    DWORD Written = 0;
    FillConsoleOutputCharacterW(Output(), L' ', Cells, {0, 0}, &Written);
    FillConsoleOutputAttribute(Output(), Info.wAttributes, Cells, {0, 0}, &Written);
    SetConsoleCursorPosition(Output(), {0, 0});
}

int WriteConsoleText(std::string_view Cp866Text) {
    if (!OutputIsConsole()) {
        const std::string Text = Cp866ToUtf8(Cp866Text);
        errno = 0;
        if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size()) {
            return errno != 0 ? errno : EIO;
        }
        return 0;
    }
    // What stdio holds goes first, so that the text keeps its place.
    std::fflush(stdout);
    std::wstring Text;
    for (const char C : Cp866Text) {
        Text += static_cast<wchar_t>(Cp866ToUnicode(static_cast<unsigned char>(C)));
    }
    DWORD Written = 0;
    if (WriteConsoleW(Output(), Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr) ==
            0 ||
        Written != Text.size()) {
        return EIO;
    }
    return 0;
}

int OutputWriteError(int Error) {
    // The system's own error is kept beside errno. A pipe whose reader has gone is "being
    // closed" on Windows (ERROR_NO_DATA), not connected under wine, or broken.
    const unsigned long System = _doserrno;
    if ((Error == EINVAL || Error == EPIPE) &&
        (System == ERROR_NO_DATA || System == ERROR_PIPE_NOT_CONNECTED ||
         System == ERROR_BROKEN_PIPE)) {
        return EPIPE;
    }
    return Error;
}

} // namespace host
