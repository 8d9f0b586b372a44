// What the kernel asks of the operating system it runs on. Each host folder,
// platform/host/<host>/, answers it for one kind of system and says in its opening comment what
// it stands in for; CMake builds the one the target runs. Everything else in platform/ is the
// same on every host.
#pragma once

#include "platform/driver.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A driver module loaded into the process, unloaded when it goes.
struct Module {
    std::unique_ptr<void, void (*)(void *)> Handle{nullptr, nullptr};
    Cube3dDriverEntry Entry = nullptr;
};

// Loads File as a driver module and finds its entry function, CUBE3D_DRIVER_ENTRY. Gives
// nothing, with Why, when the file is no module of this host or cannot be loaded safely
// ("does not load: <reason>") or has no such function ("is not a cube3d display driver: ...").
std::optional<Module> LoadModule(const std::filesystem::path &File, std::string &Why);

// Whether the Size bytes at Address lie within the loaded module's own image, as the table its
// entry hands out must: a pointer anywhere else is never read.
bool InModule(const Module &Loaded, const void *Address, std::size_t Size);

// Loads File into the process as LoadModule does and holds it there; nothing when it does not
// load (the LoadModule that follows says why) or where the host loads nothing ahead. What it
// returns is only held, never used as a driver: a later LoadModule of the same path checks and
// loads whatever file is there then, and when that is the same file it finds the module and its
// libraries already in the process instead of waiting for them.
std::optional<Module> LoadModuleAhead(const std::filesystem::path &File);

// The folder that holds the program file.
std::filesystem::path ProgramFolder();

// Whether standard output is the console itself, rather than a file or a pipe.
bool OutputIsConsole();

// Clears the console's screen. Called only when standard output is the console.
void ClearConsole();

// Writes a text held in code page 866 to standard output in the form the console shows.
// Returns 0, or the system's error number when it could not be written.
int WriteConsoleText(std::string_view Cp866Text);

// The error number to say for a write to standard output that failed with Error (errno as the
// C library set it, just now): EPIPE when the reader of a pipe has gone, whatever number the
// library gave that (the Windows one takes it for EINVAL); otherwise Error.
int OutputWriteError(int Error);

// Where a read of the console or of a driver's keys may not wait inside itself (a web page, whose
// program must give the page back while it waits, and whose drivers cannot be suspended), these
// wait first, without using the processor, and return once the read will not have to wait;
// elsewhere they return at once and the read waits as it always does.
// AwaitConsoleInput comes before each read of standard input; AwaitKey before the open driver's
// read_key, with its key_pending.
void AwaitConsoleInput();
void AwaitKey(int (*KeyPending)());

// Hands one line of the program's trace (CUBE3D_TRACE) to what shows it beside the screen: in a
// web page the page's trace(line), when the page has one; elsewhere nothing.
void PassTraceLine(std::string_view Line);

// The host's words for one of its error numbers.
std::string ErrorText(int Error);

// 0 when the host's system takes the path for a file's or a folder's; otherwise why not, as one
// of the host's error numbers (on Windows: the path names a device).
int PathError(const std::string &Path);

// The names in a folder, "." and ".." left out: 0, or the host's error number.
int FolderNames(const std::string &Path, std::vector<std::string> &Names);

// Calls Handler first when the run is ended from outside (on POSIX SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl+C, Ctrl+Break and closing the console), then whatever was to happen before.
// Handler does only what a signal handler may.
void CatchEnding(void (*Handler)());

// Puts back what was there before CatchEnding.
void ReleaseEnding();

} // namespace host
